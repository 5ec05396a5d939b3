// The help window's life cycle, layout and colours: the controls placed in
// fixed coordinates with their edge locks, the tab buttons, the shades drawn
// from the system's bevel colours, and the frame kept for the engine.
#include "help/viewer/TomewiseViewer.h"

#include "core/MenuBar1.h"
#include "help/engine/HelpPictures.h"
#include "help/engine/HelpSplitter.h"
#include "help/engine/TomewiseEngine.h"
#include "help/viewer/HelpCanvas.h"
#include "help/viewer/HtmlView.h"
#include "help/viewer/RowList.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// Page children stand in window coordinates less the page panel's corner,
// the navigation buttons less the bar's.
constexpr QPoint kWindowOrigin(0, 0);
// HelpTabs is placed at this same corner, so the two must change together. SearchField, given as
// 5, 44, lands at 6, 0 inside its page.
constexpr QPoint kPageOrigin(-1, 44);
// The corner at which TopNavBar is placed; BtnBack, given as 117, 5, lands at 9, 1 inside the bar.
constexpr QPoint kNavBarOrigin(108, 4);

// One set of bevel colours is shared by the viewer windows. The two colours below count only while
// this is true.
bool g_customBevel = false;
QColor g_lightBevel;
QColor g_darkBevel;

}  // namespace

// --- life cycle -------------------------------------------------------------

void TomewiseViewer::registerWithEngine()
{
    help::setViewerMaker([]() -> HelpViewer* { return new TomewiseViewer; });
}

// Layout goes first because it makes m_content, the parent of the controls. The shades come last,
// in time for the paint handlers, which read them when a control is drawn and not when the handler
// is set.
TomewiseViewer::TomewiseViewer()
{
    Layout();
    CreateControls();
    Event_Open();
    // Key presses go to whichever child has the focus, so the filter sits on the application to
    // see them.
    qApp->installEventFilter(this);
}

TomewiseViewer::~TomewiseViewer()
{
    // qApp is null when the application object has gone before the window.
    if (qApp)
        qApp->removeEventFilter(this);
}

void TomewiseViewer::Layout()
{
    // Closing the window also deletes it, so a pointer kept to it must not be used after the
    // close.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("TomewiseViewer");
    setWindowTitle("Help");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setMenuBar(MenuBar1::build(this));
    m_content = new QWidget(this);
    m_content->setObjectName("HelpContent");
    m_content->setMinimumSize(kMinWidth, kMinHeight);
    m_content->setMaximumSize(32000, 32000);
    m_content->resize(kFormWidth, kFormHeight);
    m_content->installEventFilter(this);
    setCentralWidget(m_content);
    // kFormHeight is the height of the content alone, so the menu bar's height is added; the bar
    // must be built by now.
    resize(kFormWidth, kFormHeight + menuBar()->sizeHint().height());
}

// Takes a position in window coordinates and subtracts the parent's corner, given as origin. A
// control with locks is noted in m_locked, which contentResized walks; one without keeps its
// geometry when the window is resized. The list holds plain pointers, so a placed control must
// live as long as the window.
template <class W>
W* TomewiseViewer::place(W* w, const char* name, int left, int top, int width, int height, const char* locks,
                         QPoint origin)
{
    w->setObjectName(name);
    w->setGeometry(left - origin.x(), top - origin.y(), width, height);
    const platform::Locks l = platform::locksFrom(locks);
    if (l != platform::Locks())
        m_locked.push_back({w, l});
    return w;
}

void TomewiseViewer::CreateControls()
{
    QWidget* c = m_content;
    // A null tip leaves a canvas with neither a tip nor an accessible name, as for the parts that
    // are mere background or handle.
    auto canvas = [this](QWidget* parent, const char* name, int x, int y, int w, int h, const char* locks,
                         QPoint origin, const char* tip) {
        auto* cv = place(new HelpCanvas(parent), name, x, y, w, h, locks, origin);
        if (tip) {
            // A screen reader names a drawn button by what its tip says.
            cv->setToolTip(QString::fromUtf8(tip));
            cv->setAccessibleName(cv->toolTip());
        }
        return cv;
    };
    QFont text = QApplication::font();
    // The size is in pixels, like the fixed heights of the fields it is used in, so it does not
    // grow with the screen's resolution setting.
    text.setPixelSize(11);

    TopNavSpacer = canvas(c, "TopNavSpacer", 0, 0, 240, 4, "", kWindowOrigin, nullptr);
    TopNavBar = canvas(c, "TopNavBar", 108, 4, 132, 32, "LT", kWindowOrigin, nullptr);
    BtnBack = canvas(TopNavBar, "BtnBack", 117, 5, 21, 27, "LT", kNavBarOrigin, "Go Back in the History");
    BtnNext = canvas(TopNavBar, "BtnNext", 138, 5, 21, 27, "LT", kNavBarOrigin, "Go Forward in the History");
    BtnHome = canvas(TopNavBar, "BtnHome", 175, 5, 27, 27, "LT", kNavBarOrigin, "Go to the Home Page");
    BtnPrint = canvas(TopNavBar, "BtnPrint", 203, 5, 27, 27, "LT", kNavBarOrigin, "Print the Selected Page");
    BtnPrint->setVisible(false);
    BtnPrint->setEnabled(false);
    BtnHistory = canvas(TopNavBar, "BtnHistory", 159, 18, 15, 14, "LT", kNavBarOrigin, "History List");

    // Locked left, top and bottom, the panel grows in height with the window but keeps its width.
    HelpTabs = place(new QStackedWidget(c), "HelpTabs", -1, 44, 232, 331, "LTB", kWindowOrigin);
    // The page numbers are the tab numbers used by installTabs and TabSelected: 0 contents, 1
    // index, 2 search. The pages are made without a parent; addWidget hands them to the stack,
    // which then owns them.
    for (int i = 0; i < 3; ++i) {
        m_pages[i] = new QWidget;
        m_pages[i]->setObjectName(QStringLiteral("HelpTabsPage%1").arg(i));
        HelpTabs->addWidget(m_pages[i]);
    }
    HelpTabs->setCurrentIndex(0);
    // The pages fill the panel before their children are placed in them.
    for (QWidget* page : m_pages)
        page->setGeometry(0, 0, 232, 331);

    auto field = [&](int page, const char* name, int x, int y, int w, int h) {
        auto* f = place(new QLineEdit(m_pages[page]), name, x, y, w, h, "LT", kPageOrigin);
        f->setFont(text);
        f->setAttribute(Qt::WA_MacShowFocusRect, false);
        return f;
    };
    // The lists are locked to the bottom as the panel is, so both grow by the same amount: with
    // the window 100 taller, the panel goes from 331 to 431 and HelpList from 326 to 426.
    auto list = [&](int page, const char* name, int x, int y, int w, int h) {
        auto* l = place(new RowList(m_pages[page]), name, x, y, w, h, "LTB", kPageOrigin);
        l->setFont(text);
        return l;
    };
    SearchField = field(2, "SearchField", 5, 44, 190, 22);
    HelpList = list(0, "HelpList", -1, 44, 231, 326);
    SearchList = list(2, "SearchList", -1, 72, 231, 298);
    SearchBtn = place(new QToolButton(m_pages[2]), "SearchBtn", 200, 44, 30, 22, "", kPageOrigin);
    SearchBtn->setToolTip("Find");
    SearchBtn->setAccessibleName(SearchBtn->toolTip());
    // Without focus of its own, the button leaves the typing position in SearchField when it is
    // clicked.
    SearchBtn->setFocusPolicy(Qt::NoFocus);
    SearchBtn->setToolButtonStyle(Qt::ToolButtonIconOnly);
    IndexField = field(1, "IndexField", 5, 44, 225, 22);
    IndexList = list(1, "IndexList", -1, 72, 231, 298);
    // A screen reader names the fields and lists after the tab a sighted user
    // reads above them, apart from the tab buttons' own names.
    const struct {
        QWidget* widget;
        const char* name;
        const char* description;
    } names[] = {
        {HelpList, "Contents list", "The chapters and pages of the help"},
        {IndexField, "Find in index", "Type the start of a topic to find it in the index list"},
        {IndexList, "Index list", "The topics of the index"},
        {SearchField, "Search for", "Type a word or phrase, then press Return or Find"},
        {SearchList, "Search results", "The pages found"},
    };
    for (const auto& n : names) {
        n.widget->setAccessibleName(n.name);
        n.widget->setAccessibleDescription(n.description);
    }

    // The top of 200 is a starting value, since Resized centres the grabber on the content's
    // height.
    VertGrabber = canvas(c, "VertGrabber", 233, 200, 3, 24, "L", kWindowOrigin, nullptr);
    StatusLabel = place(new QLabel(c), "StatusLabel", 243, 375, 442, 20, "LRB", kWindowOrigin);
    StatusLabel->setFont(text);
    // Left to itself, a label would read text that looks like markup as markup; here it is shown
    // as it stands.
    StatusLabel->setTextFormat(Qt::PlainText);
    StatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette grey = StatusLabel->palette();
    grey.setColor(QPalette::WindowText, QColor(0x66, 0x66, 0x66));
    StatusLabel->setPalette(grey);
    HelpView = place(new HtmlView(c), "HelpView", 240, 0, 460, 370, "LTRB", kWindowOrigin);

    // Neighbouring tab buttons overlap by one pixel so that they share a border: Contents covers
    // columns 0 to 36 and Index starts at 36. Search ends at 108, the column where TopNavBar
    // starts.
    BtnContents = canvas(c, "BtnContents", 0, 4, 37, 32, "LT", kWindowOrigin, "Contents");
    BtnIndex = canvas(c, "BtnIndex", 36, 4, 37, 32, "LT", kWindowOrigin, "Index");
    BtnSearch = canvas(c, "BtnSearch", 72, 4, 37, 32, "LT", kWindowOrigin, "Search");
    BtnSmaller = canvas(c, "BtnSmaller", 53, 376, 16, 18, "LB", kWindowOrigin, "Make List Text Smaller");
    BtnLarger = canvas(c, "BtnLarger", 69, 376, 17, 18, "LB", kWindowOrigin, "Make List Text Bigger");
    BtnUp = canvas(c, "BtnUp", 10, 376, 16, 18, "LB", kWindowOrigin, "Select the Previous Topic");
    BtnDown = canvas(c, "BtnDown", 26, 376, 17, 18, "LB", kWindowOrigin, "Select the Next Topic");
    BtnCollapse = canvas(c, "BtnCollapse", 96, 376, 16, 18, "LB", kWindowOrigin, "Collapse Contents List");
    BtnExpand = canvas(c, "BtnExpand", 112, 376, 17, 18, "LB", kWindowOrigin, "Expand Contents List");

    // The bevel colour is asked for at each painting, whereas DarkShade, used for the lines, is a
    // stored value that Event_Open works out.
    TopNavSpacer->onPaint = [this](QPainter& p) { p.fillRect(TopNavSpacer->rect(), darkBevelColour()); };
    TopNavBar->onPaint = [this](QPainter& p) {
        p.fillRect(TopNavBar->rect(), darkBevelColour());
        p.setPen(DarkShade);
        p.drawLine(0, 0, 0, TopNavBar->height() - 1);
        p.drawLine(0, TopNavBar->height() - 1, TopNavBar->width() - 1, TopNavBar->height() - 1);
    };
    // The install steps and connections come after the controls exist, because they use the
    // pointers set above.
    installTabs();
    installNavigationBar();
    installIndexAndSearch();
    installSplitterAndTools();
    connect(HelpList, &RowList::cellClick, this, &TomewiseViewer::HelpList_CellClick);
    // Return on the selected row takes the same path as a click, so the handler must not count on
    // the mouse.
    connect(HelpList, &RowList::rowActivated, this, &TomewiseViewer::HelpList_CellClick);
    connect(HelpList, &RowList::doubleClick, this, &TomewiseViewer::HelpList_DoubleClick);
    connect(HelpList, &RowList::expandRow, this, &TomewiseViewer::HelpList_ExpandRow);
    connect(HelpList, &RowList::collapseRow, this, &TomewiseViewer::HelpList_CollapseRow);
    connect(HelpView, &HtmlView::linkRequested, this, &TomewiseViewer::followLink);
    connect(HelpView, &HtmlView::documentComplete, this, &TomewiseViewer::HelpView_DocumentComplete);
    connect(HelpView, &HtmlView::statusChanged, this, &TomewiseViewer::HelpView_StatusChanged);
    connect(HelpView, &HtmlView::error, this, &TomewiseViewer::HelpView_Error);
    connect(HelpView, &HtmlView::checkStarted, this, &TomewiseViewer::HelpView_CheckStarted);
    connect(HelpView, &HtmlView::layoutChecked, this, &TomewiseViewer::HelpView_LayoutChecked);
    // The page check starts with the window, so that its first page waits on no cold start.
    HelpView->warmCheck();
}

// Takes the shades from the bevel colours in force at this moment. A later setBevelColours does
// not change them by itself.
void TomewiseViewer::Event_Open()
{
    HistoryNum = 0;
    IsTWLink = false;
    LightShade = lightShadeOf(lightBevelColour());
    DarkShade = darkShadeOf(darkBevelColour());
}

void TomewiseViewer::takeSettings(const HelpSettings& s)
{
    UseFullTextSearch = s.UseFullTextSearch;
    ShowSearchHighlights = s.ShowSearchHighlights;
    ShowPrintButton = s.ShowPrintButton;
    UseVirtualVolume = s.UseVirtualVolume;
    IconCategory = s.IconCategory;
    IconCategoryOpen = s.IconCategoryOpen;
    IconPage = s.IconPage;
    FontName = s.FontName;
    AltFont = s.AltFont;
    FontSize = s.FontSize;
    // Empty print settings mean none were given, so the present ones stay. The other settings are
    // copied even when empty.
    if (!s.PrintSettings.isEmpty())
        PrintSettings = s.PrintSettings;
    HelpFolder = s.HelpFolder;
    HomePage = s.HomePage;
}

void TomewiseViewer::setTitle(const QString& title) { setWindowTitle(title); }

// show alone would leave a window that is already open behind the others, hence the raise and the
// activation.
void TomewiseViewer::Show()
{
    show();
    raise();
    activateWindow();
}

void TomewiseViewer::Close() { close(); }

int TomewiseViewer::Left() const { return geometry().left(); }
int TomewiseViewer::Top() const { return geometry().top(); }
// Width and Height measure the content without the menu bar, while Left and Top are those of the
// window inside its frame. setFrame takes the same four values back.
int TomewiseViewer::Width() const { return m_content->width(); }
int TomewiseViewer::Height() const { return m_content->height(); }

// The top comes before the left here, the reverse of setGeometry. The height is the content's, so
// the menu bar's is added: 400 with a bar of 22 makes a window 422 high.
void TomewiseViewer::setFrame(int top, int left, int width, int height)
{
    const int bar = menuBar() ? menuBar()->sizeHint().height() : 0;
    setGeometry(left, top, width, height + bar);
}

void TomewiseViewer::storeFrame()
{
    TomewiseGlobals::TWHelpLeft = Left();
    TomewiseGlobals::TWHelpTop = Top();
    TomewiseGlobals::TWHelpWidth = Width();
    TomewiseGlobals::TWHelpHeight = Height();
}

void TomewiseViewer::closeEvent(QCloseEvent* event)
{
    event->accept();
    // A second close event is accepted but does nothing more, so the engine is told of the closing
    // once.
    if (m_closedOnce)
        return;
    // Set before the steps below, so that a close asked for while they run returns early, and
    // Ctrl+W is ignored from here on.
    m_closedOnce = true;
    // The page check ends with the window.
    HelpView->endChecks();
    m_afterShown = {};
    // The frame is stored before TWClosed, so the globals already hold the final place and size
    // when the engine hears of the closing.
    storeFrame();
    TomewiseGlobals::TWClosed();
}

bool TomewiseViewer::event(QEvent* e)
{
    // The frame is also stored whenever the window loses activation, so the globals follow a move
    // or resize without waiting for the close.
    if (e->type() == QEvent::WindowDeactivate)
        storeFrame();
    return QMainWindow::event(e);
}

// Sees the events of the whole application as well as those of m_content, hence the tests on
// watched. Returning true stops an event, which happens here only when the splitter has used it.
bool TomewiseViewer::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_content && splitterEvent(e))
        return true;
    if (watched == m_content && e->type() == QEvent::Resize) {
        const auto* r = static_cast<QResizeEvent*>(e);
        contentResized(m_contentSize, r->size());
        // An event for m_content can pass here twice, through the application's filter and through
        // its own. Storing the size makes the second pass find no difference, so the controls are
        // not shifted twice.
        m_contentSize = r->size();
        Resized();
        return false;
    }
    // Keys pressed in other windows, dialogs included, pass here too and must not close this one.
    if (e->type() == QEvent::KeyPress && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
        // Ctrl+W closes, with or without Shift; the key is never reported as handled.
        const auto* k = static_cast<QKeyEvent*>(e);
        // A key its widget ignores goes on to the parent and passes here again; m_closedOnce keeps
        // that from closing twice.
        if (k->key() == Qt::Key_W && (k->modifiers() & Qt::ControlModifier) && !m_closedOnce)
            close();
    }
    return false;
}

void TomewiseViewer::contentResized(QSize from, QSize to)
{
    // Each lock keeps the control's present distance to its edges, so a split
    // made with the splitter survives a resize.
    const int dw = to.width() - from.width();
    const int dh = to.height() - from.height();
    if (dw == 0 && dh == 0)
        return;
    // Locks on both opposite edges stretch a control, on the right or bottom alone move it, and on
    // the left or top alone leave it. StatusLabel has LRB: with the window 100 wider and 50
    // taller, its width goes from 442 to 542 and its top from 375 to 425, while its height stays
    // 20.
    for (const Locked& l : m_locked) {
        QRect g = l.widget->geometry();
        const bool left = l.locks & platform::Lock::Left, right = l.locks & platform::Lock::Right;
        const bool top = l.locks & platform::Lock::Top, bottom = l.locks & platform::Lock::Bottom;
        if (left && right)
            g.setWidth(g.width() + dw);
        else if (right)
            g.moveLeft(g.left() + dw);
        if (top && bottom)
            g.setHeight(g.height() + dh);
        else if (bottom)
            g.moveTop(g.top() + dh);
        l.widget->setGeometry(g);
    }
}

// Runs after contentResized and sets the grabber's top to half the content's height: 200 for a
// height of 400. The column is left to the splitter.
void TomewiseViewer::Resized()
{
    QRect g = VertGrabber->geometry();
    g.moveTop(m_content->height() / 2);
    VertGrabber->setGeometry(g);
}

// --- shade colours ----------------------------------------------------------

QColor TomewiseViewer::lightShadeOf(const QColor& b)
{
    // Channels below 50 stop at 0.
    return lessBright(b, 50);
}

// Darkens the three channels together or not at all, so the hue is not shifted by one of them
// stopping at 0. 100, 100, 100 gives 60, 60, 60, but 200, 30, 200 comes back as it is because
// green is below 40.
QColor TomewiseViewer::darkShadeOf(const QColor& b)
{
    if (b.red() >= 40 && b.green() >= 40 && b.blue() >= 40)
        return QColor(b.red() - 40, b.green() - 40, b.blue() - 40);
    return QColor(b.red(), b.green(), b.blue());
}

void TomewiseViewer::setBevelColours(const QColor& light, const QColor& dark)
{
    // Both colours must be valid to count. Passing one invalid colour turns the pair off and
    // brings back the system's palette.
    g_customBevel = light.isValid() && dark.isValid();
    g_lightBevel = light;
    g_darkBevel = dark;
}

QColor TomewiseViewer::lightBevelColour()
{
    return g_customBevel ? g_lightBevel : QApplication::palette().color(QPalette::Light);
}

QColor TomewiseViewer::darkBevelColour()
{
    return g_customBevel ? g_darkBevel : QApplication::palette().color(QPalette::Dark);
}

// Stops each channel at 0 on its own: 200, 30, 200 less 50 gives 150, 0, 150. Transparency is not
// carried over.
QColor TomewiseViewer::lessBright(const QColor& c, int by)
{
    auto less = [by](int value) { return std::max(0, value - by); };
    return QColor(less(c.red()), less(c.green()), less(c.blue()));
}

// --- tab buttons ------------------------------------------------------------

void TomewiseViewer::installTabs()
{
    // The picture comes as a function, asked at each painting, because takeSettings can replace
    // IconCategory after the buttons are set up. The handler copies what it needs, since it
    // outlives this call.
    auto tab = [this](HelpCanvas* cv, int page, std::function<QImage()> icon, const char* mask) {
        cv->onPaint = [this, cv, page, icon, mask](QPainter& p) {
            const bool selected = HelpTabs->currentIndex() == page;
            // The selected tab takes the window's colour and goes without a bottom line, so it
            // looks joined to the panel below.
            p.fillRect(cv->rect(), selected ? palette().window().color() : LightShade);
            p.setPen(DarkShade);
            // The last column and row inside the button: 36 and 31 for one of 37 by 32.
            const int w = cv->width() - 1, h = cv->height() - 1;
            p.drawLine(0, 0, w, 0);
            p.drawLine(w, 0, w, h);
            // The first tab stands at the window's left edge and needs no line there.
            if (page != 0)
                p.drawLine(0, 0, 0, h);
            if (!selected)
                p.drawLine(0, h, w, h);
            const QImage pic = icon();
            p.drawImage(QPoint(10, 8), masked(pic, help::byName(mask), pic.size()));
        };
        cv->onPress([this, page] { TabSelected(page); });
    };
    tab(
        BtnContents, 0, [this] { return IconCategory; }, "contentsmask");
    tab(
        BtnIndex, 1, [] { return help::navindex(); }, "navindexmask");
    tab(
        BtnSearch, 2, [] { return help::navsearch(); }, "navsearchmask");
    // Connected after the first page was chosen, so the handler runs for later changes only.
    // Choosing the tab that is already current sends no signal.
    connect(HelpTabs, &QStackedWidget::currentChanged, this, &TomewiseViewer::HelpTabs_Change);
}

void TomewiseViewer::TabSelected(int tab)
{
    if (tab < 0 || tab > 2)
        return;
    HelpTabs->setCurrentIndex(tab);
    if (tab == 0) {
        BtnCollapse->setVisible(true);
        BtnCollapse->setEnabled(true);
        BtnExpand->setVisible(true);
        BtnExpand->setEnabled(true);
    } else {
        // Collapse and Expand act on the contents list, so they are disabled and hidden while
        // another tab is shown.
        BtnCollapse->setEnabled(false);
        BtnCollapse->setVisible(false);
        BtnExpand->setEnabled(false);
        BtnExpand->setVisible(false);
    }
    if (tab == 2)
        SearchField->setFocus(Qt::OtherFocusReason);
    // The buttons look up the current page as they paint, so they must be redrawn after it
    // changes: one loses the selected look and another gains it.
    BtnContents->update();
    BtnIndex->update();
    BtnSearch->update();
}

void TomewiseViewer::HelpTabs_Change()
{
    // The status text belonged to what was shown before the change, so it is not carried over to
    // the new tab.
    StatusLabel->clear();
    HelpTabs->update();
}

void TomewiseViewer::ConfigureGraphics()
{
    // The picture is prepared once and kept in the paint handler by copy, so later paintings do
    // not fetch it again. A missing picture draws nothing.
    const QPixmap grabber = whiteKeyed(help::grabber());
    VertGrabber->onPaint = [grabber](QPainter& p) {
        if (!grabber.isNull())
            p.drawPixmap(0, 0, grabber);
    };
    VertGrabber->update();
    // SearchBtn shows an icon and no text, so it stays blank until this has run.
    SearchBtn->setIcon(QIcon(whiteKeyed(help::navfind())));
}
