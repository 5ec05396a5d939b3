/*
 * Builds the main window with its three pages of controls, its timers, serial link and shell
 * process, and connects their signals to the handler methods. The page controls are children of
 * one content widget, laid over an empty tab panel; m_pages records which page each belongs to,
 * and showPage() switches their visibility. Construction makes the controls, registers the window
 * as status view and then runs the Open handlers; instance() calls Event_Open() after that. The
 * destructor takes back the hooks that would otherwise call into a dead window.
 */
#include "ui/main/Window1.h"

#include "core/App.h"
#include "core/LinkGuard.h"
#include "core/MenuBar1.h"
#include "platform/EdgeLocks.h"
#include "platform/SerialLink.h"
#include "platform/SingleInstance.h"
#include "ui/dialogs/MainWindowHooks.h"
#include "ui/main/JobScope.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

namespace {

platform::SingleInstance<Window1> g_window1;

// Set from the end of the constructor to the end of Event_Open(), and null otherwise. In between,
// instance() and existing() answer from here, because g_window1 has not yet been given the
// pointer.
Window1* g_underConstruction = nullptr;

// Starts from the application's font, so the family follows the desktop. The size is in pixels,
// like the fixed control geometry, and so does not grow with the screen's dots per inch.
QFont pixelFont(int pixels, bool bold = false)
{
    QFont f = QApplication::font();
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

}  // namespace

Window1& Window1::instance()
{
    // A use of the getter inside the window's own opening gets the window
    // being built, not a second one.
    if (g_underConstruction)
        return *g_underConstruction;
    // The window is opened inside the callback, before get() receives the pointer it returns; this
    // is why the check above has to come first.
    return g_window1.get([] {
        auto* w = new Window1();
        g_underConstruction = w;
        w->Event_Open();
        g_underConstruction = nullptr;
        return w;
    });
}

Window1* Window1::existing() { return g_underConstruction ? g_underConstruction : g_window1.existing(); }

Window1::Window1()
{
    setObjectName("Window1");
    setMenuBar(MenuBar1::build(this));
    setWindowTitle("Tarnwell QM27DT Utility");
    m_content = new QWidget(this);
    m_content->setObjectName("Window1Content");
    setCentralWidget(m_content);
    m_content->setMinimumSize(kDesignWidth, kDesignHeight + 20);
    m_content->resize(kDesignWidth, kDesignHeight);
    // The menu bar takes its height out of the window, not out of the central widget, so its
    // height is added to leave the content its design size.
    resize(kDesignWidth, kDesignHeight + menuBar()->sizeHint().height());
    CreateControls();
    // Registered between the two steps on purpose: the fields exist by now, and the Open handlers
    // below run with the status view already in place.
    Globals::setStatusView(this);
    // The controls' Open handlers, in creation order.
    DisplayStatus_Open();
    SerialPortMenu_Open();
    PortCheck_Open();
    PortField_Open();
    StatusField_Open();
    StaticText19_Open();
    TesterField_Open();
    // Set last, so that a link released while the Open handlers run does not yet reach
    // linkReturned(). The hook holds a bare pointer to this window and is cleared in the
    // destructor.
    LinkGuard::setReleasedHook([this] { linkReturned(); });
}

Window1::~Window1()
{
    // A job still pending ends with the window; nothing may call back into it then.
    JobScope::setEndedHook(nullptr);
    LinkGuard::setReleasedHook(nullptr);
    // The test leaves the status view alone if another object has registered itself since.
    if (Globals::statusView() == this)
        Globals::setStatusView(nullptr);
    dialogs::clearMainWindowHooks(this);
}

int Window1::Top() const { return geometry().top(); }
int Window1::Left() const { return geometry().left(); }

void Window1::CreateControls()
{
    using platform::locksFrom;
    // The positions and sizes below are given for a content area of this size, which is passed
    // along with each control's locked edges.
    const QSize design(kDesignWidth, kDesignHeight);
    auto place = [&](QWidget* w, const char* name, int page, int x, int y, int width, int height, const char* locks) {
        w->setObjectName(name);
        w->setGeometry(x, y, width, height);
        // Page -1 stands for controls outside the pages, such as the tab panel; they are not
        // recorded, so showPage() never touches them.
        if (page >= 0)
            m_pages[page].append(w);
        if (platform::Locks l = locksFrom(locks); l != platform::Locks())
            platform::lockEdges(w, l, design);
        return w;
    };
    auto label = [&](const char* name, int page, int x, int y, int w, int h, const QString& text, const char* locks) {
        auto* l = new QLabel(text, m_content);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        place(l, name, page, x, y, w, h, locks);
        return l;
    };
    auto heading = [&](const char* name, int x, int y, int w, int h, const QString& text) {
        QLabel* l = label(name, 1, x, y, w, h, text, "");
        l->setFont(pixelFont(12));
        l->setWordWrap(true);
        l->setStyleSheet("color: #0046D7;");
        return l;
    };
    auto button = [&](const char* name, int page, int x, int y, int w, int h, const QString& text, const char* locks) {
        auto* b = new QPushButton(text, m_content);
        b->setAutoDefault(false);
        b->setDefault(false);
        // Return presses the focused button (Window1::eventFilter), as Space does.
        b->installEventFilter(this);
        place(b, name, page, x, y, w, h, locks);
        return b;
    };
    auto group = [&](const char* name, int x, int y, int w, int h, const char* locks) {
        auto* g = new QGroupBox(m_content);
        g->setFont(pixelFont(12));
        place(g, name, 1, x, y, w, h, locks);
        return g;
    };

    // On the window itself.
    DisplayStatus = label("DisplayStatus", -1, 8, 549, 549, 18, "Ready", "B");
    DisplayStatus->setFont(pixelFont(11));
    // On no page, so a page change does not bring it back.
    DisplayStatus->setVisible(false);
    // Made before the page controls: later siblings are stacked above earlier ones, so the
    // controls lie on top of the panel. Created after them, it would cover them.
    TabPanel1 = new QTabWidget(m_content);
    place(TabPanel1, "TabPanel1", -1, 8, -3, 583, 540, "LTRB");
    TabPanel1->setFont(pixelFont(12));
    TabPanel1->setDocumentMode(false);
    // The panel's own pages stay empty and supply only the tabs and the frame. Their order fixes
    // the page numbers 0, 1 and 2 used for m_pages and in showPage().
    for (const char* tab : {"Port", "Firmware", "Command Tester"})
        TabPanel1->addTab(new QWidget(), tab);
    // The panel's change signal is connected further down, so this does not run showPage() yet.
    TabPanel1->setCurrentIndex(0);

    // Page "Port".
    StaticText18 = label("StaticText18", 0, 89, 87, 311, 20, "Choose Serial Port connected to QM27DT:", "");
    SerialPortMenu = new QComboBox(m_content);
    place(SerialPortMenu, "SerialPortMenu", 0, 89, 119, 182, 20, "");
    PortCheck = new QCheckBox(m_content);
    place(PortCheck, "PortCheck", 0, 88, 167, 19, 20, "");
    PortField = new QLineEdit("/dev/ttyUSB0", m_content);
    place(PortField, "PortField", 0, 112, 166, 117, 20, "");
    RefreshPortButton = button("RefreshPortButton", 0, 296, 120, 160, 20, "Refresh Port List", "");
    TestCommunicationsButton = button("TestCommunicationsButton", 0, 296, 166, 160, 20, "Test Communications", "LT");
    Label1 = label("Label1", 0, 49, 260, 500, 103,
                   "You must use a Serial Data cable that plugs directly into the QM27DT Internal 2-meter "
                   "Module.\r\rQM27DT firmware cannot be loaded through the TZ5 RS-232 connector.",
                   "LT");
    // QLabel breaks lines on "\n" only; show the two carriage returns as one empty line.
    Label1->setText(Label1->text().replace("\r", "\n"));
    Label1->setWordWrap(true);

    // Page "Firmware".
    StaticText1 = heading("StaticText1", 37, 30, 149, 20, "Folder Location");
    // On this page each group box is made before the controls inside it. Siblings made later lie
    // on top; a box added after its controls would cover them and take their clicks.
    GroupBox2 = group("GroupBox2", 27, 46, 546, 78, "LR");
    DefaultButton = button("DefaultButton", 1, 380, 57, 80, 20, "Default", "LT");
    BrowseButton = button("BrowseButton", 1, 482, 57, 80, 20, "Browse...", "LT");
    FolderPath = new QLineEdit(m_content);
    place(FolderPath, "FolderPath", 1, 35, 89, 525, 22, "LR");
    FolderPath->setToolTip("Local folder for firmware files");
    StaticText21 = label("StaticText21", 1, 37, 66, 213, 20, "Local folder for firmware files:", "");
    StaticText21->setFont(pixelFont(12));
    StaticText22 = heading("StaticText22", 37, 133, 149, 20, "Check for New Files");
    Firmwareversionstext = heading("Firmwareversionstext", 37, 209, 117, 20, "Firmware Versions");
    CheckNewFilesGroup = group("CheckNewFilesGroup", 27, 149, 546, 51, "LR");
    GetRevButton = button("GetRevButton", 1, 35, 165, 192, 20, "Check Versions Now", "LT");
    GetRevButton->setToolTip("Check versions now");
    CopyNewFilesButton = button("CopyNewFilesButton", 1, 352, 165, 210, 20, "Copy New Files from Tarnwell", "LT");
    DownloadGroup = group("DownloadGroup", 27, 225, 546, 59, "LR");
    MCUinstalledText = label("MCUinstalledText", 1, 68, 257, 66, 20, "??.??", "");
    MCUinstalledText->setFont(pixelFont(12));
    MCUinstalledText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    StaticText6 = label("StaticText6", 1, 188, 235, 70, 20, "Available", "");
    StaticText6->setFont(pixelFont(12));
    MCUavailableText = label("MCUavailableText", 1, 193, 257, 55, 20, "missing", "");
    MCUavailableText->setFont(pixelFont(12));
    SendQM27DTButton = button("SendQM27DTButton", 1, 352, 245, 210, 20, "Send Firmware to QM27DT", "LT");
    StaticText5 = label("StaticText5", 1, 42, 235, 123, 20, "Installed in QM27DT", "");
    StaticText5->setFont(pixelFont(12));
    StaticText23 = heading("StaticText23", 37, 289, 82, 20, "Activity Log");
    GroupBox1 = group("GroupBox1", 27, 306, 546, 222, "LTRB");
    StatusField = new QTextEdit(m_content);
    place(StatusField, "StatusField", 1, 34, 315, 532, 205, "LTRB");
    StatusField->setReadOnly(true);
    StatusField->setAcceptRichText(false);
    StatusField->setFont(pixelFont(12));
    // Without wrapping, a long entry stays on one row and is read with the horizontal bar.
    StatusField->setLineWrapMode(QTextEdit::NoWrap);
    StatusField->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Holds only until the constructor calls StatusField_Open(), which turns the vertical bar off.
    StatusField->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    StatusField->setTabChangesFocus(false);

    // Page "Command Tester".
    StaticText19 = label("StaticText19", 2, 24, 37, 447, 20, "Enter QM27DT command followed by Return or Enter:", "");
    TesterTermField = new QTextEdit(m_content);
    place(TesterTermField, "TesterTermField", 2, 15, 233, 568, 287, "LTRB");
    TesterTermField->setReadOnly(true);
    TesterTermField->setAcceptRichText(false);
    TesterTermField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TesterTermField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TesterTermField->setTabChangesFocus(true);
    TesterField = new QLineEdit(m_content);
    place(TesterField, "TesterField", 2, 15, 61, 568, 25, "LR");
    EditMacrosButton = button("EditMacrosButton", 2, 391, 29, 90, 20, "Edit Macros", "LT");
    ClearTextButton = button("ClearTextButton", 2, 493, 29, 90, 20, "Clear", "LT");
    static constexpr int kColumns[] = {22, 164, 305, 446};
    static constexpr int kRows[] = {98, 130, 162, 194};
    for (int i = 0; i < 16; ++i) {
        // Kept in a variable so that the pointer from constData() stays valid during the call.
        // Names count from 0 and captions from 1: for i = 6 the column is 6 % 4 = 2 (x 305), the
        // row 6 / 4 = 1 (y 130), the name ends in 6 and the caption is "Macro 7".
        const QByteArray name = "CommandMacroButton" + QByteArray::number(i);
        CommandMacroButton[i] = button(name.constData(), 2, kColumns[i % 4], kRows[i / 4], 130, 20,
                                       "Macro " + QString::number(i + 1), "LT");
    }

    // Keyboard focus order within each page.
    auto chain = [](std::initializer_list<QWidget*> ws) {
        // setTabOrder() links two widgets at a time, so each one is tied to its predecessor; the
        // first only starts the chain.
        QWidget* prev = nullptr;
        for (QWidget* w : ws) {
            if (prev)
                QWidget::setTabOrder(prev, w);
            prev = w;
        }
    };
    // A screen reader names each text area by what a sighted user reads beside
    // it; the terminal has no label of its own, its page's tab names it.
    FolderPath->setAccessibleName(StaticText21->text());
    // These names are copied once; a label whose text is changed later would need its field's name
    // set again.
    StatusField->setAccessibleName(StaticText23->text());
    TesterField->setAccessibleName(StaticText19->text());
    TesterTermField->setAccessibleName(TabPanel1->tabText(2));

    // The check box and the path field of this page are left out, as they are never visible.
    chain({SerialPortMenu, RefreshPortButton, TestCommunicationsButton});
    chain({DefaultButton, BrowseButton, FolderPath, GetRevButton, CopyNewFilesButton, SendQM27DTButton, StatusField});
    // TesterField is the last link of the chain made next, so the sixteen macro buttons follow it
    // and the terminal comes at the end.
    QWidget* prev = TesterField;
    chain({EditMacrosButton, ClearTextButton, TesterField});
    for (QPushButton* b : CommandMacroButton) {
        QWidget::setTabOrder(prev, b);
        prev = b;
    }
    QWidget::setTabOrder(prev, TesterTermField);

    // Non-visual controls.
    auto timer = [this](const char* name) {
        // Each timer fires once, 250 ms after it is started, and starting it again while it waits
        // begins the wait afresh. None is started here.
        auto* t = new QTimer(this);
        t->setObjectName(name);
        t->setSingleShot(true);
        t->setInterval(250);
        return t;
    };
    QM27DTVersionsTimer = timer("QM27DTVersionsTimer");
    MyShell = new QProcess(this);
    MyShell->setObjectName("MyShell");
    FTPTimer = timer("FTPTimer");
    SendAllTimer = timer("SendAllTimer");
    killTimer = timer("killTimer");
    licenseTimer = timer("licenseTimer");
    Serial1 = new platform::SerialLink(this);
    Serial1->setObjectName("Serial1");
    Serial1->setBaud(12);

    // Handlers.
    connect(TabPanel1, &QTabWidget::currentChanged, this, [this](int page) {
        // The new page's controls are shown first, so TabPanel1_Change() runs with them visible; a
        // hidden widget could not take the focus.
        showPage(page);
        TabPanel1_Change();
    });
    connect(SerialPortMenu, &QComboBox::currentIndexChanged, this, [this] {
        // The closed list shows only the start of a long path.
        SerialPortMenu->setToolTip(SerialPortMenu->currentText());
        SerialPortMenu_Change();
    });
    // Unlike the signal above, which also fires when code changes the current row, activated comes
    // only from the user's choice, even if the same row is picked again.
    connect(SerialPortMenu, &QComboBox::activated, this, [this](int row) { SerialPortMenu_Activated(row); });
    // clicked, unlike toggled, stays silent when code sets the box, so the handler answers the
    // user only.
    connect(PortCheck, &QCheckBox::clicked, this, [this] { PortCheck_Action(); });
    connect(PortField, &QLineEdit::textChanged, this, [this] { PortField_TextChange(); });
    // editingFinished comes on Return as well as on loss of focus, so the handler can run while
    // the field still has the focus.
    connect(PortField, &QLineEdit::editingFinished, this, [this] { PortField_LostFocus(); });
    connect(RefreshPortButton, &QPushButton::clicked, this, [this] { RefreshPortButton_Action(); });
    connect(TestCommunicationsButton, &QPushButton::clicked, this, [this] { TestCommunicationsButton_Action(); });
    connect(DefaultButton, &QPushButton::clicked, this, [this] { DefaultButton_Action(); });
    connect(BrowseButton, &QPushButton::clicked, this, [this] { BrowseButton_Action(); });
    connect(GetRevButton, &QPushButton::clicked, this, [this] { GetRevButton_Action(); });
    connect(CopyNewFilesButton, &QPushButton::clicked, this, [this] { CopyNewFilesButton_Action(); });
    connect(SendQM27DTButton, &QPushButton::clicked, this, [this] { SendQM27DTButton_Action(); });
    connect(EditMacrosButton, &QPushButton::clicked, this, [this] { EditMacrosButton_Action(); });
    connect(ClearTextButton, &QPushButton::clicked, this, [this] { ClearTextButton_Action(); });
    for (int i = 0; i < 16; ++i)
        connect(CommandMacroButton[i], &QPushButton::clicked, this, [this, i] { CommandMacroButton_Action(i); });
    connect(QM27DTVersionsTimer, &QTimer::timeout, this, [this] { QM27DTVersionsTimer_Action(); });
    connect(FTPTimer, &QTimer::timeout, this, [this] { FTPTimer_Action(); });
    connect(SendAllTimer, &QTimer::timeout, this, [this] { SendAllTimer_Action(); });
    connect(killTimer, &QTimer::timeout, this, [this] { killTimer_Action(); });
    connect(licenseTimer, &QTimer::timeout, this, [this] { licenseTimer_Action(); });
    // finished also comes after a crash, but not when the program could not be started;
    // MyShell_Completed() does not run in that case.
    connect(MyShell, &QProcess::finished, this, [this] { MyShell_Completed(); });
    connect(MyShell, &QProcess::readyReadStandardOutput, this, [this] { MyShell_DataAvailable(); });
    connect(Serial1, &platform::SerialLink::DataAvailable, this, [this] { Serial1_DataAvailable(); });
    // A QTextEdit receives keys itself but mouse events through its viewport, so the filter is
    // installed on both.
    for (QObject* o :
         {static_cast<QObject*>(FolderPath), static_cast<QObject*>(TesterField), static_cast<QObject*>(StatusField),
          static_cast<QObject*>(TesterTermField), static_cast<QObject*>(StatusField->viewport()),
          static_cast<QObject*>(TesterTermField->viewport())})
        o->installEventFilter(this);

    // Ctrl+Tab and Ctrl+Shift+Tab go round the pages from wherever the focus is.
    // Shift turns Tab into Backtab on X11 and Wayland, and their key maps then
    // offer the shortcut Ctrl+Shift+Tab or Ctrl+Backtab, never Ctrl+Shift+Backtab;
    // Qt also tries a Shift+Backtab press as Shift+Tab, so this one form serves
    // every way the key can arrive.
    auto turnPage = [this](int step) { TabPanel1->setCurrentIndex((TabPanel1->currentIndex() + step + 3) % 3); };
    auto* nextPage = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(nextPage, &QShortcut::activated, this, [turnPage] { turnPage(1); });
    auto* previousPage = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), this);
    // Adding 3 before the remainder keeps a step back from page 0 from going negative: (0 - 1 + 3)
    // % 3 = 2. Forward from page 2 gives (2 + 1 + 3) % 3 = 0.
    connect(previousPage, &QShortcut::activated, this, [turnPage] { turnPage(-1); });

    // Called directly because page 0 is already current: no change signal will come to hide the
    // controls of the other two pages.
    showPage(0);
}

// Sets the visibility of each recorded control outright, so one that a handler has hidden on its
// own account reappears when its page is next shown. A control missing from m_pages would stay
// visible on every page.
void Window1::showPage(int page)
{
    for (int p = 0; p < 3; ++p)
        for (QWidget* w : m_pages[p])
            if (w != PortCheck && w != PortField)  // created invisible; nothing shows them
                w->setVisible(p == page);
    // Skipping these two in the loop is not enough: a child widget appears together with its
    // parent unless it has been hidden explicitly.
    PortCheck->setVisible(false);
    PortField->setVisible(false);
}

int Window1::pageOf(const QWidget* control) const
{
    // The cast only matches the list's element type; the control is not changed. A null pointer or
    // a control on no page, such as the tab panel, falls through to -1.
    for (int p = 0; p < 3; ++p)
        if (m_pages[p].contains(const_cast<QWidget*>(control)))
            return p;
    return -1;
}

// Hiding the bar does not stop the scrolling: the wheel, the keys and code can still move the view
// up and down.
void Window1::StatusField_Open()
{
    // The log keeps its horizontal bar; the newest line is kept in view by
    // the status routine instead of a vertical bar.
    StatusField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void Window1::releaseInstance() { g_window1.release(); }
