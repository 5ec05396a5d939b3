// The help window's splitter between the lists and the page, and the list
// tools below the lists: step to a row, the lists' text size and font,
// collapse and expand every chapter.
#include "help/engine/HelpListTools.h"
#include "help/engine/HelpPictures.h"
#include "help/engine/HelpSplitter.h"
#include "help/viewer/HelpCanvas.h"
#include "help/viewer/HtmlView.h"
#include "help/viewer/RowList.h"
#include "help/viewer/TomewiseViewer.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// Page children stand in window coordinates less the page panel's corner.
constexpr int kPageLeft = -1;
constexpr int kPageTop = 44;

}  // namespace

// Stores callbacks that use the viewer and its buttons later, so those must exist by now and
// outlast the callbacks.
void TomewiseViewer::installSplitterAndTools()
{
    // The pointer shape: the pointer shape follows the grabbing zone.
    m_content->setMouseTracking(true);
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
        // Each paint callback takes copies, as the table does not outlive this method; the icon
        // itself is looked up by name at each paint.
        HelpCanvas* b = t.button;
        const char* icon = t.icon;
        const bool left = t.left;
        b->onPaint = [this, b, icon, left](QPainter& p) { paintListTool(p, b, help::byName(icon), left); };
    }
    BtnUp->onPress([this] { stepListRow(true); });
    BtnDown->onPress([this] { stepListRow(false); });
    BtnSmaller->onPress([this] { BtnSmaller_MouseDown(); });
    BtnLarger->onPress([this] { BtnLarger_MouseDown(); });
    BtnCollapse->onPress([this] { setAllChapters(false); });
    BtnExpand->onPress([this] { setAllChapters(true); });
}

// --- splitter ---------------------------------------------------------------

bool TomewiseViewer::IsCursorGrabbing(int x, int y) const
{
    // The pointer is tested in m_content's coordinates, which is why the list's top is shifted by
    // the page panel's while HelpView's x goes in unchanged.
    return help::IsCursorGrabbing(HelpList->width(), kPageTop + HelpList->y(), HelpView->x(), m_content->height(), x,
                                  y);
}

// The navigation bar's left edge is an input and is never moved here, only its width is, so
// repeated calls during a drag start from the same edge.
void TomewiseViewer::placeSplit(int p)
{
    const help::SplitGeometry g = help::splitPlacement(p, m_content->width(), TopNavBar->x());
    auto setWidth = [](QWidget* w, int width) { w->resize(width, w->height()); };
    auto setLeft = [](QWidget* w, int left) { w->move(left, w->y()); };
    setWidth(HelpList, g.listWidth);
    setWidth(SearchField, g.searchFieldWidth);
    // A computed left of 200 puts the button at 201 inside the page panel.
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

bool TomewiseViewer::splitterEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        // The drag goes on wherever the pointer is; the zone is tested at the press and not again
        // until the release.
        if (m_dragging) {
            if (const auto p = help::dragSplit(at.x(), m_content->width()))
                placeSplit(*p);
        } else {
            m_content->setCursor(IsCursorGrabbing(at.x(), at.y()) ? Qt::SizeHorCursor : Qt::ArrowCursor);
        }
        return false;
    }
    case QEvent::MouseButtonPress: {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        // A press outside the zone stores false, which also ends a drag whose release never
        // arrived, and the event is left to others.
        m_dragging = IsCursorGrabbing(at.x(), at.y());
        return m_dragging;
    }
    case QEvent::MouseButtonRelease:
        // A release that ends no drag is not claimed, so ordinary clicks pass through.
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
    // The face is filled first because icon and edges are drawn over it.
    p.fillRect(0, 0, w, h, lessBright(lightBevelColour(), 20));
    if (!icon.isNull())
        p.drawImage(QPoint(1, 1), icon, QRect(0, 0, 15, 16));
    const QColor outer = darkBevelColour();
    // The two halves differ at the joint: the right one draws the dark line at its x 0 and an edge
    // at w - 1, the left one leaves its right side open. Swapping the flag in the tools table
    // would double or lose the dividing line.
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
    // The current size is read back from the status label, so that label has to stay among the
    // widgets SetFontSize changes.
    if (const auto size = help::smallerTextSize(StatusLabel->font().pixelSize()))
        SetFontSize(*size);
}

void TomewiseViewer::BtnLarger_MouseDown()
{
    if (const auto size = help::largerTextSize(StatusLabel->font().pixelSize()))
        SetFontSize(*size);
}

void TomewiseViewer::stepListRow(bool up)
{
    const int page = HelpTabs->currentIndex();
    RowList* list = page == 1 ? IndexList : page == 2 ? SearchList : HelpList;
    // No target leaves selection and page untouched.
    const auto target = help::stepRow(list->ListCount(), list->ListIndex(), up);
    if (!target)
        return;
    // The index and search lists open their topic on the change of selection.
    list->setListIndex(*target);
    // Only the contents list needs this call; the row is read back from the list after the
    // selection is set.
    if (list == HelpList)
        GetSelectedTopic(HelpList->ListIndex(), 0);
}

void TomewiseViewer::setAllChapters(bool open)
{
    if (HelpTabs->currentIndex() != 0)
        return;
    // Every folder row of the contents is a chapter.
    if (!open) {
        // Closing needs no walk over the rows, so it is done in one call and the loop below only
        // ever opens.
        HelpList->collapseAllRows();
        return;
    }
    // The count is read again after each chapter: opening one lists its rows
    // next, so nested chapters open in turn.
    const RowList::LayoutOnce once(*HelpList);
    // The LayoutOnce object above has a name so that it lives until the method returns and spans
    // the whole loop; an unnamed one would end before the first chapter opens.
    int last = HelpList->ListCount() - 1;
    for (int row = 0; row <= last; ++row) {
        // Rows of other kinds are passed over. A chapter inside an opened one comes up later in
        // the same walk, because last grows with the list.
        if (HelpList->Cell(row, 2) != QLatin1String("chapter"))
            continue;
        HelpList->setExpanded(row, true);
        last = HelpList->ListCount() - 1;
    }
}

void TomewiseViewer::SetFontName(const QString& name)
{
    // Compares whole family names without regard to case, so "arial" finds "Arial".
    auto installed = [](const QString& family) {
        for (const QString& f : QFontDatabase::families())
            if (f.compare(family, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // Takes the first that is installed: the name asked for, then AltFont. If neither is, the
    // application's own family is used, so there is a family to set in any case.
    const QString family = installed(name) ? name : installed(AltFont) ? AltFont : QApplication::font().family();
    for (QWidget* w :
         std::initializer_list<QWidget*>{SearchField, HelpList, SearchList, IndexField, IndexList, StatusLabel}) {
        // Changing a copy of the widget's own font replaces the family alone and keeps the size
        // set by SetFontSize.
        QFont f = w->font();
        f.setFamily(family);
        w->setFont(f);
    }
}

void TomewiseViewer::SetFontSize(int size)
{
    // A size out of range is not moved to the nearest limit: 8 and 17 both become 11, while 9 and
    // 16 are kept.
    if (size < 9 || size > 16)
        size = 11;
    // The same six widgets as in SetFontName; a widget added to one list belongs in the other, or
    // its family and size drift apart from the rest.
    for (QWidget* w :
         std::initializer_list<QWidget*>{SearchField, HelpList, SearchList, IndexField, IndexList, StatusLabel}) {
        QFont f = w->font();
        f.setPixelSize(size);
        w->setFont(f);
    }
}
