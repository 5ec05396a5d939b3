#include "help/viewer/TomewiseViewer.h"

#include "core/MenuBar1.h"
#include "help/engine/HelpPictures.h"
#include "help/engine/HelpRouting.h"
#include "help/engine/TomewiseEngine.h"
#include "help/viewer/HelpCanvas.h"
#include "help/viewer/HtmlView.h"
#include "help/viewer/RowList.h"
#include "platform/Effects.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>

namespace {

const QString kMissingToc = QStringLiteral(
    "Tomewise cannot read the twtoc.xml file. Please make sure that it is located in the help folder and that it "
    "is compatible with Tomewise.");
const QString kInvalidToc = QStringLiteral(
    "Tomewise cannot read the twtoc.xml file. Please make sure that it is a valid XML file that is compatible with "
    "Tomewise's TOC format.");
const QString kRequestedFile = QStringLiteral(
    "The requested file is either invalid or could not be found or there is not enough memory to open it.");
const QString kNoMatches = QStringLiteral("Sorry, No Matches Were Found.");

// Page children stand in window coordinates less the page panel's corner,
// the navigation buttons less the bar's.
constexpr QPoint kWindowOrigin(0, 0);
constexpr QPoint kPageOrigin(-1, 44);
constexpr QPoint kNavBarOrigin(108, 4);

bool g_customBevel = false;
QColor g_lightBevel;
QColor g_darkBevel;

bool isBlankSearch(const QString& t) { return t.isEmpty() || t == " " || t == "  "; }

// A path that leads out of the help folder is refused aloud; one that names
// nothing there is passed over quietly.
bool usableHelpPath(const help::ResolvedPath& r)
{
    if (r.status == help::ResolvedPath::Status::Refused)
        TomewiseGlobals::TWError(kRequestedFile);
    return r.status == help::ResolvedPath::Status::Ok;
}

int channelLess(int value, int by) { return std::max(0, value - by); }

void showRowPicture(QTreeWidgetItem* item, const QImage& picture)
{
    if (!item)
        return;
    // Row pictures are white-keyed; the icon made from one is shared by every row.
    static QHash<qint64, QIcon> icons;
    if (picture.isNull()) {
        item->setIcon(0, QIcon());
        return;
    }
    auto it = icons.find(picture.cacheKey());
    if (it == icons.end())
        it = icons.insert(picture.cacheKey(), QIcon(whiteKeyed(picture)));
    item->setIcon(0, *it);
}

}  // namespace

// --- life cycle -------------------------------------------------------------

void TomewiseViewer::registerWithEngine()
{
    help::setViewerMaker([]() -> HelpViewer* { return new TomewiseViewer; });
}

TomewiseViewer::TomewiseViewer()
{
    Layout();
    CreateControls();
    Event_Open();
    qApp->installEventFilter(this);
}

TomewiseViewer::~TomewiseViewer()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void TomewiseViewer::Layout()
{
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
    resize(kFormWidth, kFormHeight + menuBar()->sizeHint().height());
}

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
    auto canvas = [this](QWidget* parent, const char* name, int x, int y, int w, int h, const char* locks,
                         QPoint origin, const char* tip) {
        auto* cv = place(new HelpCanvas(parent), name, x, y, w, h, locks, origin);
        if (tip)
            cv->setToolTip(QString::fromUtf8(tip));
        return cv;
    };
    QFont text = QApplication::font();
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

    HelpTabs = place(new QStackedWidget(c), "HelpTabs", -1, 44, 232, 331, "LTB", kWindowOrigin);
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
    SearchBtn->setFocusPolicy(Qt::NoFocus);
    SearchBtn->setToolButtonStyle(Qt::ToolButtonIconOnly);
    IndexField = field(1, "IndexField", 5, 44, 225, 22);
    IndexList = list(1, "IndexList", -1, 72, 231, 298);

    VertGrabber = canvas(c, "VertGrabber", 233, 200, 3, 24, "L", kWindowOrigin, nullptr);
    StatusLabel = place(new QLabel(c), "StatusLabel", 243, 375, 442, 20, "LRB", kWindowOrigin);
    StatusLabel->setFont(text);
    StatusLabel->setTextFormat(Qt::PlainText);
    StatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette grey = StatusLabel->palette();
    grey.setColor(QPalette::WindowText, QColor(0x66, 0x66, 0x66));
    StatusLabel->setPalette(grey);
    HelpView = place(new HtmlView(c), "HelpView", 240, 0, 460, 370, "LTRB", kWindowOrigin);

    BtnContents = canvas(c, "BtnContents", 0, 4, 37, 32, "LT", kWindowOrigin, "Contents");
    BtnIndex = canvas(c, "BtnIndex", 36, 4, 37, 32, "LT", kWindowOrigin, "Index");
    BtnSearch = canvas(c, "BtnSearch", 72, 4, 37, 32, "LT", kWindowOrigin, "Search");
    BtnSmaller = canvas(c, "BtnSmaller", 53, 376, 16, 18, "LB", kWindowOrigin, "Make List Text Smaller");
    BtnLarger = canvas(c, "BtnLarger", 69, 376, 17, 18, "LB", kWindowOrigin, "Make List Text Bigger");
    BtnUp = canvas(c, "BtnUp", 10, 376, 16, 18, "LB", kWindowOrigin, "Select the Previous Topic");
    BtnDown = canvas(c, "BtnDown", 26, 376, 17, 18, "LB", kWindowOrigin, "Select the Next Topic");
    BtnCollapse = canvas(c, "BtnCollapse", 96, 376, 16, 18, "LB", kWindowOrigin, "Collapse Contents List");
    BtnExpand = canvas(c, "BtnExpand", 112, 376, 17, 18, "LB", kWindowOrigin, "Expand Contents List");

    // The looks until the navigation bar, tabs and list tools are given their own.
    auto fill = [](HelpCanvas* cv) { cv->onPaint = [cv](QPainter& p) { p.fillRect(cv->rect(), darkBevelColour()); }; };
    fill(TopNavSpacer);
    TopNavBar->onPaint = [this](QPainter& p) {
        p.fillRect(TopNavBar->rect(), darkBevelColour());
        p.setPen(DarkShade);
        p.drawLine(0, 0, 0, TopNavBar->height() - 1);
        p.drawLine(0, TopNavBar->height() - 1, TopNavBar->width() - 1, TopNavBar->height() - 1);
    };
    auto navButton = [](HelpCanvas* cv, const char* plain, const char* mask, QPoint at) {
        cv->onPaint = [cv, plain, mask, at](QPainter& p) {
            p.fillRect(cv->rect(), darkBevelColour());
            const QImage icon = help::byName(plain);
            p.drawImage(at, masked(icon, help::byName(mask), icon.size()));
        };
    };
    navButton(BtnBack, "navback", "navbackmask", {2, 4});
    navButton(BtnNext, "navnext", "navnextmask", {4, 4});
    navButton(BtnHome, "navhome", "navhomemask", {4, 4});
    navButton(BtnPrint, "navprint", "navprintmask", {4, 4});
    navButton(BtnHistory, "navhistory", "navhistorymask", {3, 4});
    auto tab = [this](HelpCanvas* cv, int page, std::function<QImage()> icon, const char* mask) {
        cv->onPaint = [this, cv, page, icon, mask](QPainter& p) {
            const bool selected = HelpTabs->currentIndex() == page;
            p.fillRect(cv->rect(), selected ? palette().window().color() : LightShade);
            p.setPen(DarkShade);
            const int w = cv->width() - 1, h = cv->height() - 1;
            p.drawLine(0, 0, w, 0);
            p.drawLine(w, 0, w, h);
            if (page != 0)
                p.drawLine(0, 0, 0, h);
            if (!selected)
                p.drawLine(0, h, w, h);
            const QImage pic = icon();
            p.drawImage(QPoint(10, 8), masked(pic, help::byName(mask), pic.size()));
        };
    };
    tab(
        BtnContents, 0, [this] { return IconCategory; }, "contentsmask");
    tab(
        BtnIndex, 1, [] { return help::navindex(); }, "navindexmask");
    tab(
        BtnSearch, 2, [] { return help::navsearch(); }, "navsearchmask");
    auto tool = [this](HelpCanvas* cv, const char* picture) {
        cv->onPaint = [cv, picture](QPainter& p) {
            const QColor light = lightBevelColour();
            p.fillRect(cv->rect(), QColor(channelLess(light.red(), 20), channelLess(light.green(), 20),
                                          channelLess(light.blue(), 20)));
            p.setPen(darkBevelColour());
            p.drawRect(cv->rect().adjusted(0, 0, -1, -1));
            const QImage icon = help::byName(picture);
            if (!icon.isNull())
                p.drawImage(QPoint(1, 1), icon, QRect(0, 0, 15, 16));
        };
    };
    tool(BtnSmaller, "navtssmall");
    tool(BtnLarger, "navtslarge");
    tool(BtnUp, "navlstup");
    tool(BtnDown, "navlstdown");
    tool(BtnCollapse, "navlstcoll");
    tool(BtnExpand, "navlstexp");

    connect(HelpList, &RowList::cellClick, this, &TomewiseViewer::HelpList_CellClick);
    connect(HelpList, &RowList::doubleClick, this, &TomewiseViewer::HelpList_DoubleClick);
    connect(HelpList, &RowList::expandRow, this, &TomewiseViewer::HelpList_ExpandRow);
    connect(HelpList, &RowList::collapseRow, this, &TomewiseViewer::HelpList_CollapseRow);
    connect(HelpView, &HtmlView::linkRequested, this, &TomewiseViewer::followLink);
    connect(HelpView, &HtmlView::documentComplete, this, &TomewiseViewer::HelpView_DocumentComplete);
    connect(HelpView, &HtmlView::statusChanged, this, &TomewiseViewer::HelpView_StatusChanged);
    connect(HelpView, &HtmlView::error, this, &TomewiseViewer::HelpView_Error);
    installParts();
}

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
    if (!s.PrintSettings.isEmpty())
        PrintSettings = s.PrintSettings;
    HelpFolder = s.HelpFolder;
    HomePage = s.HomePage;
}

void TomewiseViewer::setTitle(const QString& title) { setWindowTitle(title); }

void TomewiseViewer::Show()
{
    show();
    raise();
    activateWindow();
}

void TomewiseViewer::Close() { close(); }

int TomewiseViewer::Left() const { return geometry().left(); }
int TomewiseViewer::Top() const { return geometry().top(); }
int TomewiseViewer::Width() const { return m_content->width(); }
int TomewiseViewer::Height() const { return m_content->height(); }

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
    if (m_closedOnce)
        return;
    m_closedOnce = true;
    storeFrame();
    TomewiseGlobals::TWClosed();
}

bool TomewiseViewer::event(QEvent* e)
{
    if (e->type() == QEvent::WindowDeactivate)
        storeFrame();
    return QMainWindow::event(e);
}

bool TomewiseViewer::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_content && splitterEvent(e))
        return true;
    if (watched == m_content && e->type() == QEvent::Resize) {
        const auto* r = static_cast<QResizeEvent*>(e);
        contentResized(m_contentSize, r->size());
        m_contentSize = r->size();
        Resized();
        return false;
    }
    if (e->type() == QEvent::KeyPress && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
        // Ctrl+W closes, with or without Shift; the key is never reported as handled.
        const auto* k = static_cast<QKeyEvent*>(e);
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
    return QColor(channelLess(b.red(), 50), channelLess(b.green(), 50), channelLess(b.blue(), 50));
}

QColor TomewiseViewer::darkShadeOf(const QColor& b)
{
    if (b.red() >= 40 && b.green() >= 40 && b.blue() >= 40)
        return QColor(b.red() - 40, b.green() - 40, b.blue() - 40);
    return QColor(b.red(), b.green(), b.blue());
}

void TomewiseViewer::setBevelColours(const QColor& light, const QColor& dark)
{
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

QString TomewiseViewer::refusedLinkText(const QString& href) { return "This link is not opened: " + href; }

// --- start ------------------------------------------------------------------

void TomewiseViewer::CustomizeHelp()
{
    m_StartError = false;
    if (!TomewiseGlobals::TWViewerStatus(HelpView->IsAvailable())) {
        TomewiseGlobals::TWError("The WebKit library required by the HTML Help Viewer is not installed.");
        m_StartError = true;
        return;
    }
    const QFileInfo folder(HelpFolder);
    if (HelpFolder.isEmpty() || !folder.isDir()) {
        const QString name = HelpFolder.isEmpty() ? QStringLiteral("Help") : folder.fileName();
        TomewiseGlobals::TWError("The \"" + name +
                                 "\" folder is missing! This folder must remain in the same directory as the "
                                 "application.");
        m_StartError = true;
        return;
    }
    HelpView->setHelpFolder(HelpFolder);
    // On the main screen.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect g = frameGeometry();
        g.moveCenter(screen->availableGeometry().center());
        move(g.topLeft());
    }
    SetFontName(FontName);
    SetFontSize(FontSize);
    ConfigureGraphics();
    if (ShowPrintButton) {
        BtnPrint->setVisible(true);
        BtnPrint->setEnabled(true);
    } else {
        BtnPrint->setEnabled(false);
        BtnPrint->setVisible(false);
    }
    LoadTOC();
    ListIndex();
}

void TomewiseViewer::OpenPage(const QString& page)
{
    TabSelected(0);
    if (page.isEmpty()) {
        homePageFallback();
        return;
    }
    AddToHistory(page);
    ListTOC(page);
    LoadHelpFile(page, false, false, QString());
}

void TomewiseViewer::OpenSearch(const QString& text)
{
    TabSelected(2);
    SearchList->DeleteAllRows();
    StatusLabel->clear();
    auto noMatches = [this] {
        homePageFallback();
        platform::Beep();
        StatusLabel->setText(kNoMatches);
    };
    if (isBlankSearch(text)) {
        SearchField->clear();
        noMatches();
        return;
    }
    SearchField->setText(text);
    SearchTOC(text);
    if (SearchList->ListCount() == 0) {
        noMatches();
        return;
    }
    const QString source = SearchList->Cell(0, 1);
    switch (help::classifySource(source)) {
    case help::SourceKind::Anchor:
    case help::SourceKind::Refused:
        homePageFallback();
        break;
    case help::SourceKind::External:
        homePageFallback();
        platform::effects().openWithDesktop(QUrl(source));
        break;
    case help::SourceKind::Script:
        homePageFallback();
        if (TomewiseGlobals::Tomewise)
            TomewiseGlobals::Tomewise->RunScript(help::scriptText(source));
        break;
    case help::SourceKind::HelpPath: {
        const help::ResolvedPath r = help::resolveHelpPath(HelpFolder, source);
        if (r.status != help::ResolvedPath::Status::Ok) {
            homePageFallback();
            break;
        }
        AddToHistory(r.path);
        ListTOC(r.path);
        LoadHelpFile(r.path, false, true, text);
        break;
    }
    }
}

void TomewiseViewer::homePageFallback()
{
    if (HomePage.isEmpty()) {
        ListTOC(HelpFolder);
        return;
    }
    AddToHistory(HomePage);
    ListTOC(HomePage);
    LoadHelpFile(HomePage, false, false, QString());
}

// --- topics -----------------------------------------------------------------

void TomewiseViewer::GetSelectedTopic(int row, int listNumber)
{
    RowList* list = listNumber == 1 ? IndexList : listNumber == 2 ? SearchList : HelpList;
    if (list->List(list->ListIndex()).isEmpty())
        return;
    QString source, searchText;
    if (listNumber == 2) {
        source = list->Cell(row, 1);
        searchText = list->Cell(row, 2);
    } else {
        if (list->Cell(row, 2) != (listNumber == 1 ? QLatin1String("topic") : QLatin1String("page")))
            return;
        source = list->Cell(row, 3);
    }
    switch (help::classifySource(source)) {
    case help::SourceKind::Anchor:
        return;
    case help::SourceKind::External:
        platform::effects().openWithDesktop(QUrl(source));
        return;
    case help::SourceKind::Script:
        if (TomewiseGlobals::Tomewise)
            TomewiseGlobals::Tomewise->RunScript(help::scriptText(source));
        return;
    case help::SourceKind::Refused:
        StatusLabel->setText(refusedLinkText(source));
        return;
    case help::SourceKind::HelpPath:
        break;
    }
    const help::ResolvedPath r = help::resolveHelpPath(HelpFolder, source);
    if (!usableHelpPath(r))
        return;
    if (listNumber == 1 || listNumber == 2)
        ListTOC(r.path);
    LoadHelpFile(r.path, true, listNumber == 2, searchText);
}

void TomewiseViewer::LoadHelpFile(const QString& file, bool addHistory, bool highlight, const QString& searchText)
{
    if (file.isEmpty())
        return;
    if (!usableHelpPath(help::checkInsideFolder(HelpFolder, file)))
        return;
    const help::FileKind kind = help::fileKind(file);
    if (kind == help::FileKind::None)
        return;
    if ((kind == help::FileKind::Text || kind == help::FileKind::Page) && addHistory) {
        AddToHistory(file);
        IsBackHistory = true;
        PaintBack();
        PaintHistory();
    }
    IsTWLink = true;
    if (kind == help::FileKind::Page && highlight && UseFullTextSearch && ShowSearchHighlights) {
        const QString marked = SearchHighlight(searchText, file);
        if (!marked.isEmpty()) {
            HelpView->LoadPage(marked, file);
            return;
        }
    }
    HelpView->LoadPage(file);
}

bool TomewiseViewer::HelpView_CancelLoad(const QString& href)
{
    switch (help::classifyLink(href)) {
    case help::LinkKind::External:
        platform::effects().openWithDesktop(QUrl(href));
        return true;
    case help::LinkKind::Script:
        if (TomewiseGlobals::Tomewise)
            TomewiseGlobals::Tomewise->RunScript(help::scriptText(href));
        return true;
    case help::LinkKind::Refused:
        StatusLabel->setText(refusedLinkText(href));
        return true;
    case help::LinkKind::Load:
        return false;
    }
    return true;
}

void TomewiseViewer::followLink(const QString& href)
{
    if (HelpView_CancelLoad(href))
        return;
    if (href.startsWith('#')) {
        HelpView->scrollToAnchor(QUrl::fromPercentEncoding(href.mid(1).toUtf8()));
        return;
    }
    // Relative links resolve against the page shown; file URLs are taken as they are.
    const QUrl base =
        QUrl::fromLocalFile(HelpView->currentFile().isEmpty() ? HelpFolder + "/" : HelpView->currentFile());
    const QUrl target = base.resolved(QUrl(href));
    const QString path = target.isLocalFile() ? target.toLocalFile() : QString();
    const help::ResolvedPath r = path.isEmpty() ? help::ResolvedPath{help::ResolvedPath::Status::Refused, {}}
                                                : help::checkInsideFolder(HelpFolder, path);
    if (r.status == help::ResolvedPath::Status::Refused || help::fileKind(path) == help::FileKind::None) {
        StatusLabel->setText(refusedLinkText(href));
        return;
    }
    HelpView->LoadPage(path);
    if (r.status == help::ResolvedPath::Status::Ok && target.hasFragment())
        HelpView->scrollToAnchor(target.fragment(QUrl::FullyDecoded));
}

void TomewiseViewer::HelpView_DocumentComplete(const QUrl& url)
{
    if (!IsTWLink && url.isLocalFile()) {
        const QString file = url.toLocalFile();
        const help::FileKind kind = help::fileKind(file);
        if (QFileInfo(file).isFile() && (kind == help::FileKind::Page || kind == help::FileKind::Text)) {
            AddToHistory(file);
            IsBackHistory = true;
            PaintBack();
            PaintHistory();
            ListTOC(file);
        }
    }
    IsTWLink = false;
}

void TomewiseViewer::HelpView_StatusChanged(const QString& href)
{
    switch (help::classifyLink(href)) {
    case help::LinkKind::External:
        StatusLabel->setText(href);
        break;
    case help::LinkKind::Script:
        StatusLabel->setText("Click to Run Script");
        break;
    default:
        StatusLabel->clear();
        break;
    }
}

void TomewiseViewer::HelpView_Error(int code, const QString& message) { TomewiseGlobals::TWViewerError(code, message); }

// --- contents ---------------------------------------------------------------

void TomewiseViewer::LoadTOC()
{
    const QString file = QDir(HelpFolder).filePath("twtoc.xml");
    // A contents file that leads out of the help folder is not read.
    const help::ResolvedPath where = help::checkInsideFolder(HelpFolder, file);
    help::HelpContents::Load result = help::HelpContents::Load::Missing;
    if (where.status == help::ResolvedPath::Status::Ok)
        result = tocxml.loadFile(where.path);
    if (result == help::HelpContents::Load::Ok)
        return;
    TomewiseGlobals::TWError(result == help::HelpContents::Load::Invalid ? kInvalidToc : kMissingToc);
    m_StartError = true;
}

void TomewiseViewer::ListTOC(const QString& page)
{
    HelpList->DeleteAllRows();
    HelpList->setColumnCount(1);
    if (!tocxml.isLoaded())
        return;
    for (const help::HelpContents::Entry& e : tocxml.topLevel()) {
        QTreeWidgetItem* item = e.chapter ? HelpList->AddFolder(e.name) : HelpList->AddRow(e.name);
        showRowPicture(item, e.chapter ? IconCategory : IconPage);
        RowList::setItemCell(item, 1, e.positionPath);
        if (e.chapter) {
            RowList::setItemTag(item, 1, QVariant::fromValue(quintptr(e.node.internal_object())));
            RowList::setItemCell(item, 2, "chapter");
        } else {
            RowList::setItemCell(item, 2, "page");
            RowList::setItemCell(item, 3, e.source);
        }
    }
    SelectListTopic(page);
}

int TomewiseViewer::ListTOCFolder(pugi::xml_node chapter, const QString& path, int)
{
    int added = 0;
    for (const help::HelpContents::Entry& e : tocxml.children(chapter, path)) {
        QTreeWidgetItem* item = e.chapter ? HelpList->AddFolder(e.name) : HelpList->AddRow(e.name);
        ++added;
        showRowPicture(item, e.chapter ? IconCategory : IconPage);
        RowList::setItemCell(item, 1, e.positionPath);
        if (e.chapter) {
            RowList::setItemTag(item, 1, QVariant::fromValue(quintptr(e.node.internal_object())));
            RowList::setItemCell(item, 2, "chapter");
        } else {
            RowList::setItemCell(item, 2, "page");
            RowList::setItemCell(item, 3, e.source);
        }
    }
    return added;
}

void TomewiseViewer::HelpList_ExpandRow(int row)
{
    QTreeWidgetItem* item = HelpList->itemAtRow(row);
    if (!item)
        return;
    showRowPicture(item, IconCategoryOpen);
    const QVariant tag = RowList::itemTag(item, 1);
    if (!tag.isValid())
        return;
    const pugi::xml_node chapter(reinterpret_cast<pugi::xml_node_struct*>(tag.value<quintptr>()));
    RowsAdded = ListTOCFolder(chapter, RowList::itemCell(item, 1), row);
}

void TomewiseViewer::HelpList_CollapseRow(int row) { showRowPicture(HelpList->itemAtRow(row), IconCategory); }

void TomewiseViewer::HelpList_DoubleClick()
{
    const int row = HelpList->ListIndex();
    if (row < 0)
        return;
    HelpList->setExpanded(row, !HelpList->Expanded(row));
}

void TomewiseViewer::HelpList_CellClick(int row) { GetSelectedTopic(row, 0); }

void TomewiseViewer::SelectListTopic(const QString& page)
{
    FirstRow = 0;
    RowsAdded = FirstRow + HelpList->ListCount() - 1;
    const QString relative = help::relativeHelpPath(HelpFolder, page);
    if (relative.isEmpty())
        return;
    for (const QString& name : tocxml.revealPath(relative))
        SelectListDig(name);
}

void TomewiseViewer::SelectListDig(const QString& name)
{
    QString sought = name;
    sought.replace(QLatin1String("%2f"), QLatin1String("/"), Qt::CaseInsensitive);
    for (int i = FirstRow; i <= RowsAdded; ++i) {
        if (HelpList->List(i).compare(sought, Qt::CaseInsensitive) != 0)
            continue;
        const QString kind = HelpList->Cell(i, 2);
        if (kind == QLatin1String("chapter")) {
            HelpList->setExpanded(i, true);
            FirstRow = i + 1;
            RowsAdded = RowsAdded + i;
            return;
        }
        if (kind == QLatin1String("page")) {
            HelpList->setListIndex(i);
            return;
        }
    }
}

// --- the parts the index, search, history, tabs and fonts fill in ----------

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
        BtnCollapse->setEnabled(false);
        BtnCollapse->setVisible(false);
        BtnExpand->setEnabled(false);
        BtnExpand->setVisible(false);
    }
    if (tab == 2)
        SearchField->setFocus(Qt::OtherFocusReason);
    BtnContents->update();
    BtnIndex->update();
    BtnSearch->update();
}

void TomewiseViewer::SetFontName(const QString& name)
{
    auto installed = [](const QString& family) {
        for (const QString& f : QFontDatabase::families())
            if (f.compare(family, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    const QString family = installed(name) ? name : installed(AltFont) ? AltFont : QApplication::font().family();
    for (QWidget* w :
         std::initializer_list<QWidget*>{SearchField, HelpList, SearchList, IndexField, IndexList, StatusLabel}) {
        QFont f = w->font();
        f.setFamily(family);
        w->setFont(f);
    }
}

void TomewiseViewer::SetFontSize(int size)
{
    if (size < 9 || size > 16)
        size = 11;
    for (QWidget* w :
         std::initializer_list<QWidget*>{SearchField, HelpList, SearchList, IndexField, IndexList, StatusLabel}) {
        QFont f = w->font();
        f.setPixelSize(size);
        w->setFont(f);
    }
}

void TomewiseViewer::ConfigureGraphics()
{
    const QPixmap grabber = whiteKeyed(help::grabber());
    VertGrabber->onPaint = [grabber](QPainter& p) {
        if (!grabber.isNull())
            p.drawPixmap(0, 0, grabber);
    };
    VertGrabber->update();
    SearchBtn->setIcon(QIcon(whiteKeyed(help::navfind())));
}
