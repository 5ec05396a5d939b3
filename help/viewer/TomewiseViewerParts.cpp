// The help window's index, search, page history, navigation bar, tab
// buttons, splitter and list tools.

#include "help/engine/HelpIndex.h"
#include "help/engine/HelpListTools.h"
#include "help/engine/HelpPictures.h"
#include "help/engine/HelpRouting.h"
#include "help/engine/HelpSearch.h"
#include "help/engine/HelpSplitter.h"
#include "help/engine/TomewiseEngine.h"
#include "help/viewer/HelpCanvas.h"
#include "help/viewer/HtmlView.h"
#include "help/viewer/RowList.h"
#include "help/viewer/TomewiseViewer.h"
#include "platform/Effects.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// Page children stand in window coordinates less the page panel's corner.
constexpr int kPageLeft = -1;
// A list standing at y 10 inside the page panel is at 54 in the window. With the left corner at
// -1, a window x of 200 becomes 201 inside the panel.
constexpr int kPageTop = 44;

const QString kCreditsHeadline = QStringLiteral("Tomewise 4.0");
const QString kCreditsText = QStringLiteral("The help viewer of the QM27DT Utility.");

// Only Return starts a search: the field's own returnPressed also comes for
// the keypad's Enter, which must not. The key still reaches the field.
class ReturnStartsSearch : public QObject {
public:
    // The viewer is also the QObject parent, so it deletes the filter with its other children and
    // the filter needs no owner of its own.
    explicit ReturnStartsSearch(TomewiseViewer* viewer) : QObject(viewer), m_viewer(viewer) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The type is tested first because the cast to QKeyEvent holds only for key events.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return)
            m_viewer->StartSearch();
        return false;
    }

private:
    TomewiseViewer* m_viewer;
};

// Stops at zero but has no upper limit, so the amount must not be negative: 200 less 20 gives 180,
// 10 less 20 gives 0.
int channelLess(int value, int by) { return std::max(0, value - by); }

// Makes each row picture's icon once and hands out the stored copy afterwards, so a long result
// list does not key out the white again for each row.
QIcon rowIcon(const QImage& picture)
{
    // The key is Qt's cache key, which changes when an image's pixels change. An altered picture
    // therefore gets a new entry, and old entries stay until the program ends.
    static QHash<qint64, QIcon> icons;
    // A null picture gives an empty icon and never enters the map.
    if (picture.isNull())
        return {};
    auto it = icons.find(picture.cacheKey());
    if (it == icons.end())
        it = icons.insert(picture.cacheKey(), QIcon(whiteKeyed(picture)));
    return *it;
}

}  // namespace

// Wires the widgets to their handlers, so the widgets must exist before it is called. Run it once:
// a second call would connect each signal again, and one search click would then start two
// searches.
void TomewiseViewer::installParts()
{
    // Navigation bar: each button's look follows the history's switches at
    // every paint, so no step can leave a button looking as it did before.
    for (HelpCanvas* b : {BtnBack, BtnNext, BtnHistory, BtnHome, BtnPrint}) {
        b->onPaint = [this, b](QPainter& p) { paintNavButton(p, b); };
        // The ring is offered only where a press can lead somewhere. Back without earlier pages
        // asks for no ring, History needs a page in either direction, and Home and Print ask for
        // it at any time.
        b->onEnter = [this, b] {
            const bool on = b == BtnBack      ? IsBackHistory
                            : b == BtnNext    ? IsNextHistory
                            : b == BtnHistory ? IsBackHistory || IsNextHistory
                                              : true;
            setRing(b, on);
        };
        b->onExit = [this, b] { setRing(b, false); };
    }
    BtnBack->onMouseDown = [this](QPoint) {
        BtnBack_MouseDown();
        return false;
    };
    BtnNext->onMouseDown = [this](QPoint) {
        BtnNext_MouseDown();
        return false;
    };
    BtnHome->onMouseDown = [this](QPoint) {
        BtnHome_MouseDown();
        return false;
    };
    BtnPrint->onMouseDown = [this](QPoint) {
        BtnPrint_MouseDown();
        return false;
    };
    BtnHistory->onMouseDown = [this](QPoint) {
        ShowTWHistoryMenu();
        return false;
    };

    // Tab buttons.
    const std::pair<HelpCanvas*, int> tabs[] = {{BtnContents, 0}, {BtnIndex, 1}, {BtnSearch, 2}};
    // The numbers are the page indexes of HelpTabs; stepListRow relies on the same order, with 1
    // for the index and 2 for the search.
    for (const auto& [button, page] : tabs) {
        // The page number is copied into a capture of its own because C++17 does not let a lambda
        // capture a structured binding by name.
        button->onMouseDown = [this, page = page](QPoint) {
            TabSelected(page);
            return false;
        };
    }
    connect(HelpTabs, &QStackedWidget::currentChanged, this, &TomewiseViewer::HelpTabs_Change);

    // Index and search.
    connect(IndexField, &QLineEdit::textChanged, this, &TomewiseViewer::IndexField_TextChange);
    connect(IndexList, &RowList::change, this, &TomewiseViewer::IndexList_Change);
    connect(SearchList, &RowList::change, this, &TomewiseViewer::SearchList_Change);
    connect(SearchBtn, &QToolButton::clicked, this, &TomewiseViewer::StartSearch);
    // The filter sees the field's keys before the field does, which is how Return can be told from
    // the keypad's Enter.
    SearchField->installEventFilter(new ReturnStartsSearch(this));

    // Splitter: the pointer shape follows the grabbing zone.
    m_content->setMouseTracking(true);
    // A widget with a cursor of its own no longer takes its parent's, so the grabber has to set
    // its shape itself besides what splitterEvent does for m_content.
    VertGrabber->onEnter = [this] { VertGrabber->setCursor(Qt::SizeHorCursor); };
    VertGrabber->onExit = [this] { VertGrabber->setCursor(Qt::ArrowCursor); };

    // List tools, drawn as three joined pairs.
    const struct {
        HelpCanvas* button;
        const char* icon;
        bool left;
    } tools[] = {{BtnUp, "navlstup", true},        {BtnDown, "navlstdown", false},    {BtnSmaller, "navtssmall", true},
                 {BtnLarger, "navtslarge", false}, {BtnCollapse, "navlstcoll", true}, {BtnExpand, "navlstexp", false}};
    for (const auto& t : tools) {
        // The row is copied into locals because the table is gone when the first paint comes. The
        // icon name may be kept as a bare pointer, since string literals last as long as the
        // program.
        HelpCanvas* b = t.button;
        const char* icon = t.icon;
        const bool left = t.left;
        b->onPaint = [this, b, icon, left](QPainter& p) { paintListTool(p, b, help::byName(icon), left); };
    }
    BtnUp->onMouseDown = [this](QPoint) {
        stepListRow(true);
        return false;
    };
    BtnDown->onMouseDown = [this](QPoint) {
        stepListRow(false);
        return false;
    };
    BtnSmaller->onMouseDown = [this](QPoint) {
        BtnSmaller_MouseDown();
        return false;
    };
    BtnLarger->onMouseDown = [this](QPoint) {
        BtnLarger_MouseDown();
        return false;
    };
    BtnCollapse->onMouseDown = [this](QPoint) {
        setAllChapters(false);
        return false;
    };
    BtnExpand->onMouseDown = [this](QPoint) {
        setAllChapters(true);
        return false;
    };
}

// --- navigation bar ---------------------------------------------------------

void TomewiseViewer::paintNavButton(QPainter& p, HelpCanvas* b)
{
    // What one button needs for a paint. The active name is null for Home and Print, which have a
    // single look, and the point is the picture's top left corner inside the button.
    struct Look {
        const char* plain;
        const char* active;
        const char* mask;
        QPoint at;
        bool on;
    };
    Look look{};
    if (b == BtnBack)
        look = {"navback", "navbackcr", "navbackmask", {2, 4}, IsBackHistory};
    else if (b == BtnNext)
        look = {"navnext", "navnextcr", "navnextmask", {4, 4}, IsNextHistory};
    else if (b == BtnHistory)
        look = {"navhistory", "navhistorycr", "navhistorymask", {3, 4}, IsBackHistory || IsNextHistory};
    else if (b == BtnHome)
        look = {"navhome", nullptr, "navhomemask", {4, 4}, false};
    else if (b == BtnPrint)
        look = {"navprint", nullptr, "navprintmask", {4, 4}, false};
    // Leaves before the background is filled, so a hidden print button draws neither picture nor
    // ring, even while the pointer is over it.
    if (b == BtnPrint && !ShowPrintButton)
        return;
    p.fillRect(b->rect(), darkBevelColour());
    // The plain picture sizes the drawing; the active one and the mask are cut to it.
    const QImage plain = help::byName(look.plain);
    // The active picture needs both the switch and a name. Home and Print fail on both counts and
    // keep the plain one.
    const QImage shown = look.on && look.active ? help::byName(look.active) : plain;
    if (!plain.isNull())
        p.drawImage(look.at, masked(shown, help::byName(look.mask), plain.size()));
    // Drawn last so that it lies over the picture. A one pixel pen draws a rectangle one pixel
    // wider and higher than its size, hence the -1: a button 24 wide gets its right edge at x 23,
    // still inside.
    if (m_ring == b) {
        p.setPen(LightShade);
        p.drawRect(b->rect().adjusted(0, 0, -1, -1));
    }
}

// One pointer holds the ring, so at most one button has it. Switching off clears it only if this
// button owns it; a late exit from Back cannot take the ring from Next. The button is repainted in
// either case, and the painter methods below count on that to show changed history switches.
void TomewiseViewer::setRing(HelpCanvas* button, bool on)
{
    if (on)
        m_ring = button;
    else if (m_ring == button)
        m_ring = nullptr;
    button->update();
}

// A painter run wipes the hover ring; it comes back at the next enter.
void TomewiseViewer::PaintBack() { setRing(BtnBack, false); }
void TomewiseViewer::PaintNext() { setRing(BtnNext, false); }
void TomewiseViewer::PaintHistory() { setRing(BtnHistory, false); }
void TomewiseViewer::PaintHome() { setRing(BtnHome, false); }
void TomewiseViewer::PaintPrint() { setRing(BtnPrint, false); }

void TomewiseViewer::BtnPrint_MouseDown()
{
    // Hiding the print button only stops its painting; the press handler stays installed, so the
    // switch is tested here too.
    if (ShowPrintButton)
        TomewiseGlobals::TWPrint();
}

// --- page history -----------------------------------------------------------

void TomewiseViewer::AddToHistory(const QString& page)
{
    // An empty path or a vanished file is passed over without a message.
    if (page.isEmpty() || !QFileInfo::exists(page))
        return;
    QString error;
    // Without a loaded contents document the title lookup gets a null pointer. If it finds no
    // title, its error text is shown and the page stays out of the history.
    const auto title = historyTitle(tocxml.isLoaded() ? &tocxml.document() : nullptr, HelpFolder, page, &error);
    if (!title) {
        TomewiseGlobals::TWError(error);
        return;
    }
    History.add(page, *title);
}

// Two kinds of nothing are told apart. No value from the history means no step was made and
// nothing changes; an empty path means a step was made without a page to show, so the buttons are
// repainted but nothing is loaded.
void TomewiseViewer::BtnBack_MouseDown()
{
    const auto target = History.back();
    if (!target)
        return;
    PaintNext();
    PaintBack();
    // Whether History is active can change with the step; its look follows.
    PaintHistory();
    if (!target->isEmpty()) {
        // The contents list is set to the page before the page is loaded, the same order as in the
        // next, home and history menu handlers.
        ListTOC(*target);
        // The second argument is false for both Back and Next, while Home and a choice from the
        // history menu pass true.
        LoadHelpFile(*target, false, false, QString());
    }
}

// Mirrors BtnBack_MouseDown. All three buttons are repainted because one step can switch either
// direction on or off, and History depends on both.
void TomewiseViewer::BtnNext_MouseDown()
{
    const auto target = History.next();
    if (!target)
        return;
    PaintBack();
    PaintNext();
    PaintHistory();
    if (!target->isEmpty()) {
        ListTOC(*target);
        LoadHelpFile(*target, false, false, QString());
    }
}

void TomewiseViewer::BtnHome_MouseDown()
{
    if (HomePage.isEmpty())
        return;
    ListTOC(HomePage);
    LoadHelpFile(HomePage, true, false, QString());
}

// Builds a new menu at each press, so titles and check marks come from the current entries. With
// no entries it returns before touching the menu of the last press.
void TomewiseViewer::ShowTWHistoryMenu()
{
    const QList<PageHistory::MenuEntry> entries = History.menuEntries();
    if (entries.isEmpty())
        return;
    // Deletion waits for the event loop, so a menu that is still closing or handling a choice is
    // not destroyed under its own call.
    if (m_historyMenu)
        m_historyMenu->deleteLater();
    m_historyMenu = new QMenu(this);
    m_historyMenu->setObjectName("TWHistoryMenu");
    for (const PageHistory::MenuEntry& e : entries) {
        QAction* action = m_historyMenu->addAction(e.title);
        action->setCheckable(true);
        action->setChecked(e.checked);
        // Title and path are copied into the handler because the entry list ends with this method,
        // long before the user chooses. Choosing also flips the check mark, which does not matter:
        // the next press builds the marks afresh.
        connect(action, &QAction::triggered, this, [this, title = e.title, file = e.file] {
            // A page deleted since it was visited is offered but opens nothing.
            if (QFileInfo::exists(file))
                LoadHistoryTopic(title, file);
        });
    }
    // popup returns at once instead of waiting for a choice, so the menu has to be held in a
    // member and not on the stack.
    m_historyMenu->popup(QCursor::pos());
}

// Only the path decides what opens; the title is not used. Whether the file still exists is tested
// by the menu's handler, not here.
void TomewiseViewer::LoadHistoryTopic(const QString&, const QString& page)
{
    if (page.isEmpty())
        return;
    ListTOC(page);
    LoadHelpFile(page, true, false, QString());
}

// --- tabs ---------------------------------------------------------------------

void TomewiseViewer::HelpTabs_Change()
{
    // Drops the message of the last search, such as the one for no matches, when another tab comes
    // up.
    StatusLabel->clear();
    HelpTabs->update();
}

// --- index ------------------------------------------------------------------

void TomewiseViewer::ListIndex()
{
    // Rows and type-ahead are emptied before anything is read. If the read fails, typing in the
    // index field then finds no row numbers left over from an earlier list.
    IndexList->DeleteAllRows();
    IndexList->setColumnCount(1);
    m_indexTypeAhead = {};
    // An index file that leads out of the help folder is not read.
    const help::ResolvedPath where =
        help::checkInsideFolder(HelpFolder, QDir(HelpFolder).filePath(help::kIndexFileName));
    // The reader takes a folder, so it gets the parent of the resolved path, not HelpFolder
    // itself. A path that fails the check becomes a Missing result and is reported with the
    // missing text through the same branch as a failed read.
    const help::IndexFile index = where.status == help::ResolvedPath::Status::Ok
                                      ? help::readIndexFile(QFileInfo(where.path).path())
                                      : help::IndexFile{help::IndexFile::Status::Missing, {}, help::kIndexMissingText};
    if (index.status != help::IndexFile::Status::Ok) {
        TomewiseGlobals::TWError(index.error);
        m_StartError = true;
        return;
    }
    // Names are collected in the order the rows are added, so a position in this list is also a
    // row number in IndexList. Sorting or skipping in only one of the two would scroll to the
    // wrong topic.
    QStringList names;
    names.reserve(index.topics.size());
    for (const help::IndexTopic& t : index.topics) {
        // With the column count at one, only the name is visible; position, kind and source travel
        // with the row in cells 1 to 3.
        QTreeWidgetItem* item = IndexList->AddRow(t.name);
        RowList::setItemCell(item, 1, t.position);
        RowList::setItemCell(item, 2, t.kind);
        RowList::setItemCell(item, 3, t.source);
        names << t.name;
    }
    m_indexTypeAhead = help::IndexTypeAhead(names);
}

void TomewiseViewer::IndexField_TextChange()
{
    // A negative row means there is nothing to scroll to, and the list stays where it is.
    const int row = m_indexTypeAhead.row(IndexField->text());
    // Scrolls only: the selection stays and nothing opens.
    if (row >= 0)
        IndexList->scrollToItem(IndexList->itemAtRow(row), QAbstractItemView::PositionAtTop);
}

// The second argument names the list the row belongs to: 0 contents, 1 index, 2 search, the same
// numbers as the tabs.
void TomewiseViewer::IndexList_Change() { GetSelectedTopic(IndexList->ListIndex(), 1); }

// --- search -----------------------------------------------------------------

void TomewiseViewer::StartSearch()
{
    // Results and status are cleared before the text is judged, so a blank or credits request also
    // leaves an empty list.
    SearchList->DeleteAllRows();
    StatusLabel->setText(QString());
    const QString text = SearchField->text();
    switch (help::classifySearchText(text)) {
    case help::SearchRequest::Blank:
        SearchList->setFocus(Qt::OtherFocusReason);
        TomewiseGlobals::TWError(help::kBlankSearchText);
        return;
    case help::SearchRequest::Credits:
        SearchList->setFocus(Qt::OtherFocusReason);
        ShowCredits();
        return;
    case help::SearchRequest::Search:
        break;
    }
    SearchTOC(text);
    // The list is also empty when SearchTOC reported an error without hits; the beep and the
    // status text then follow that error.
    if (SearchList->ListCount() == 0) {
        platform::Beep();
        StatusLabel->setText(help::kNoMatchesText);
    }
    // Typing replaces the text searched for.
    SearchField->setFocus(Qt::OtherFocusReason);
    SearchField->setSelection(0, int(text.size()));
}

void TomewiseViewer::SearchTOC(const QString& text)
{
    // A contents document that is not loaded goes in as null. The outcome can carry an error and
    // hits together, so the message does not stop the hits from being listed.
    const help::SearchOutcome outcome =
        help::SearchTOC(tocxml.isLoaded() ? &tocxml.document() : nullptr, HelpFolder, text, UseFullTextSearch);
    if (!outcome.error.isEmpty())
        TomewiseGlobals::TWError(outcome.error);
    for (const help::SearchHit& hit : outcome.hits) {
        QTreeWidgetItem* item = SearchList->AddRow(hit.name);
        item->setIcon(0, rowIcon(IconPage));
        RowList::setItemCell(item, 1, hit.source);
        RowList::setItemCell(item, 2, hit.text);
    }
}

QString TomewiseViewer::SearchHighlight(const QString& text, const QString& file)
{
    return help::SearchHighlight(text, file);
}

void TomewiseViewer::ShowCredits()
{
    // No address is handed to the system from here: the dialog only credits.
    platform::Beep();
    platform::MsgBox(kCreditsHeadline + "\n\n" + kCreditsText);
}

void TomewiseViewer::SearchList_Change() { GetSelectedTopic(SearchList->ListIndex(), 2); }

// --- splitter ---------------------------------------------------------------

bool TomewiseViewer::IsCursorGrabbing(int x, int y) const
{
    // HelpList's y counts from the page panel, so the panel's top is added to bring it into the
    // coordinates of the pointer.
    return help::IsCursorGrabbing(HelpList->width(), kPageTop + HelpList->y(), HelpView->x(), m_content->height(), x,
                                  y);
}

// Lays out both sides for one split position. Only left edges and widths change; tops and heights
// are read back from each widget and kept.
void TomewiseViewer::placeSplit(int p)
{
    const help::SplitGeometry g = help::splitPlacement(p, m_content->width(), TopNavBar->x());
    auto setWidth = [](QWidget* w, int width) { w->resize(width, w->height()); };
    auto setLeft = [](QWidget* w, int left) { w->move(left, w->y()); };
    setWidth(HelpList, g.listWidth);
    setWidth(SearchField, g.searchFieldWidth);
    // The computed left is a window coordinate while the button is a page child, so the panel's
    // corner is taken off.
    setLeft(SearchBtn, g.searchButtonLeft - kPageLeft);
    setWidth(SearchList, g.listWidth);
    setWidth(IndexList, g.listWidth);
    setWidth(IndexField, g.indexFieldWidth);
    setWidth(HelpTabs, g.tabsWidth);
    setLeft(VertGrabber, g.grabberLeft);
    HelpView->setGeometry(g.viewLeft, HelpView->y(), g.viewWidth, HelpView->height());
    setWidth(TopNavSpacer, g.spacerWidth);
    setWidth(TopNavBar, g.navBarWidth);
    StatusLabel->setGeometry(g.statusLeft, StatusLabel->y(), g.statusWidth, StatusLabel->height());
}

// Runs the drag through m_dragging: a press in the grabbing zone sets it, moves place the split
// while it is set, and the release clears it. True is returned only for that press and that
// release.
bool TomewiseViewer::splitterEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (m_dragging) {
            // No value means this pointer position gives no new split, and the layout stays as it
            // was.
            if (const auto p = help::dragSplit(at.x(), m_content->width()))
                placeSplit(*p);
        } else {
            // Skipped during a drag, so the pointer keeps its shape when it runs ahead of the
            // zone. Moves without a button held arrive only because mouse tracking is on.
            m_content->setCursor(IsCursorGrabbing(at.x(), at.y()) ? Qt::SizeHorCursor : Qt::ArrowCursor);
        }
        return false;
    }
    case QEvent::MouseButtonPress: {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        m_dragging = IsCursorGrabbing(at.x(), at.y());
        return m_dragging;
    }
    case QEvent::MouseButtonRelease:
        if (!m_dragging)
            return false;
        m_dragging = false;
        return true;
    default:
        return false;
    }
}

// --- list tools -------------------------------------------------------------

void TomewiseViewer::paintListTool(QPainter& p, HelpCanvas* b, const QImage& icon, bool leftOfPair)
{
    const int w = b->width(), h = b->height();
    const QColor light = lightBevelColour();
    // The face is the light bevel colour with 20 taken off each channel, so 230 becomes 210.
    p.fillRect(0, 0, w, h,
               QColor(channelLess(light.red(), 20), channelLess(light.green(), 20), channelLess(light.blue(), 20)));
    // Only the icon's first 15 by 16 pixels are drawn. Without an icon the button still gets its
    // face and edges.
    if (!icon.isNull())
        p.drawImage(QPoint(1, 1), icon, QRect(0, 0, 15, 16));
    const QColor outer = darkBevelColour();
    // The left half draws no right edge and runs its white line up to the joint; the right half
    // brings the dividing line and closes the pair. At a width of 20 the white top line ends at x
    // 19 on the left half but at 18 on the right one, before its edge. Later lines cover earlier
    // ones at the corners, so their order shows.
    if (leftOfPair) {
        p.setPen(outer);
        p.drawLine(0, 0, 0, h);
        p.drawLine(0, 0, w, 0);
        p.setPen(DarkShade);
        p.drawLine(0, h - 1, w, h - 1);
        p.setPen(Qt::white);
        p.drawLine(1, 1, 1, h - 2);
        p.drawLine(1, 1, w - 1, 1);
    } else {
        p.setPen(outer);
        p.drawLine(0, 0, w, 0);
        p.setPen(DarkShade);
        p.drawLine(0, 0, 0, h);
        p.drawLine(w - 1, 0, w - 1, h);
        p.drawLine(0, h - 1, w, h - 1);
        p.setPen(Qt::white);
        p.drawLine(1, 1, 1, h - 2);
        p.drawLine(1, 1, w - 2, 1);
    }
}

void TomewiseViewer::BtnSmaller_MouseDown()
{
    // The status label's size stands for the lists' size, since SetFontSize sets them together. No
    // value means there is no further step.
    if (const auto size = help::smallerTextSize(StatusLabel->font().pixelSize()))
        SetFontSize(*size);
}

void TomewiseViewer::BtnLarger_MouseDown()
{
    if (const auto size = help::largerTextSize(StatusLabel->font().pixelSize()))
        SetFontSize(*size);
}

// Works on the list of the current tab, with the contents list for any page other than 1 and 2.
void TomewiseViewer::stepListRow(bool up)
{
    const int page = HelpTabs->currentIndex();
    RowList* list = page == 1 ? IndexList : page == 2 ? SearchList : HelpList;
    const auto target = help::stepRow(list->ListCount(), list->ListIndex(), up);
    if (!target)
        return;
    // The index and search lists open their topic on the change of selection.
    list->setListIndex(*target);
    // The contents list does not open a topic when its selection is set here, so it is opened by
    // hand. Doing this for the other two would open their topic twice.
    if (list == HelpList)
        GetSelectedTopic(HelpList->ListIndex(), 0);
}

void TomewiseViewer::setAllChapters(bool open)
{
    if (HelpTabs->currentIndex() != 0)
        return;
    // The count is read again after each chapter: opening one lists its rows
    // next, so nested chapters open in turn; closing one drops its rows.
    int last = HelpList->ListCount() - 1;
    // Say chapter A holds chapter B and a page, and chapter C follows: two rows, last is 1.
    // Opening A makes four rows and last 3, so the loop meets B at row 1 and still reaches C.
    for (int row = 0; row <= last; ++row) {
        if (HelpList->Cell(row, 2) != QLatin1String("chapter"))
            continue;
        HelpList->setExpanded(row, open);
        last = HelpList->ListCount() - 1;
    }
}

QMenu* TomewiseViewer::TWHistoryMenu() const { return m_historyMenu; }
