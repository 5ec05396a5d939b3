// The help window's Index and Search pages: the index list and its
// type-ahead, the full-text search with its results and highlighting, a
// search the engine starts, and the credits.
#include "help/engine/HelpIndex.h"
#include "help/engine/HelpRouting.h"
#include "help/engine/HelpSearch.h"
#include "help/engine/TomewiseEngine.h"
#include "help/viewer/HtmlView.h"
#include "help/viewer/RowList.h"
#include "help/viewer/TomewiseViewer.h"
#include "platform/Effects.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

const QString kCreditsHeadline = QStringLiteral("Tomewise 4.0");
const QString kCreditsText = QStringLiteral("The help viewer of the QM27DT Utility.");

// Only Return starts a search: the field's own returnPressed also comes for
// the keypad's Enter, which must not. The key still reaches the field.
class ReturnStartsSearch : public QObject {
public:
    // The viewer is also the filter's QObject parent and destroys it, since installEventFilter
    // takes no ownership.
    explicit ReturnStartsSearch(TomewiseViewer* viewer) : QObject(viewer), m_viewer(viewer) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return)
            m_viewer->StartSearch();
        return false;
    }

private:
    TomewiseViewer* m_viewer;
};

}  // namespace

// Needs the lists, fields and button to exist already. It must run only once: a second call would
// connect the signals again, and one click on SearchBtn would then search twice.
void TomewiseViewer::installIndexAndSearch()
{
    connect(IndexField, &QLineEdit::textChanged, this, &TomewiseViewer::IndexField_TextChange);
    connect(IndexList, &RowList::change, this, &TomewiseViewer::IndexList_Change);
    connect(SearchList, &RowList::change, this, &TomewiseViewer::SearchList_Change);
    // Activating a row takes the same path as a change of row, with the same list number: 1 for
    // the index, 2 for the search results.
    connect(IndexList, &RowList::rowActivated, this, [this](int row) { GetSelectedTopic(row, 1); });
    connect(SearchList, &RowList::rowActivated, this, [this](int row) { GetSelectedTopic(row, 2); });
    // Flat lists: no room for branches on their left.
    IndexList->setRootIsDecorated(false);
    SearchList->setRootIsDecorated(false);
    connect(SearchBtn, &QToolButton::clicked, this, &TomewiseViewer::StartSearch);
    SearchField->installEventFilter(new ReturnStartsSearch(this));
}

// Searches like StartSearch, but then opens the first hit itself. Old results and status text go
// first, so no early return leaves them standing.
void TomewiseViewer::OpenSearch(const QString& text)
{
    TabSelected(2);
    SearchList->DeleteAllRows();
    StatusLabel->clear();
    auto noMatches = [this] {
        homePageFallback();
        platform::Beep();
        StatusLabel->setText(help::kNoMatchesText);
    };
    // Only blank text is singled out here. Text that StartSearch would answer with the credits is
    // searched for like any other.
    if (help::classifySearchText(text) == help::SearchRequest::Blank) {
        SearchField->clear();
        noMatches();
        return;
    }
    SearchField->setText(text);
    const QString stopped = SearchTOC(text);
    if (SearchList->ListCount() == 0) {
        noMatches();
        // A search that stopped early has not looked everywhere, so its own notice replaces the
        // plain no-match text.
        if (!stopped.isEmpty())
            StatusLabel->setText(stopped);
        return;
    }
    // Row 0 exists because the count was checked above; its cell 1 holds the source that SearchTOC
    // stored there.
    const QString source = SearchList->Cell(0, 1);
    const help::SourceKind kind = help::classifySource(source);
    // Only a help path is resolved against HelpFolder. For other kinds the default ResolvedPath
    // must not have the status Ok, or the test below would not send them to openElsewhere.
    const help::ResolvedPath r =
        kind == help::SourceKind::HelpPath ? help::resolveHelpPath(HelpFolder, source) : help::ResolvedPath{};
    if (r.status != help::ResolvedPath::Status::Ok) {
        homePageFallback();
        openElsewhere(kind, source);
        return;
    }
    ListTOC(r.path);
    LoadHelpFile(r.path, false, true, text);
    // The load is told not to add to the history; the page goes in only once the view shows it, so
    // one that never appears leaves no entry. The lambda keeps its own copy of the path because it
    // may run after this method has returned.
    afterShown(r.path, [this, page = r.path] { AddToHistory(page); });
    if (!stopped.isEmpty())
        StatusLabel->setText(stopped);
}

// --- index ------------------------------------------------------------------

void TomewiseViewer::ListIndex()
{
    // Rows and type-ahead are emptied together, so a failed read below cannot leave the type-ahead
    // pointing at rows that are gone.
    IndexList->DeleteAllRows();
    // Only the name has a column; the position, kind and source go into cells 1 to 3 beyond it.
    IndexList->setColumnCount(1);
    m_indexTypeAhead = {};
    // An index file that leads out of the help folder is not read.
    const help::ResolvedPath where =
        help::checkInsideFolder(HelpFolder, QDir(HelpFolder).filePath(help::kIndexFileName));
    // A path that fails the check is reported as a missing index. readIndexFile takes a folder, so
    // the file name is cut off the checked path.
    const help::IndexFile index = where.status == help::ResolvedPath::Status::Ok
                                      ? help::readIndexFile(QFileInfo(where.path).path())
                                      : help::IndexFile{help::IndexFile::Status::Missing, {}, help::kIndexMissingText};
    if (index.status != help::IndexFile::Status::Ok) {
        TomewiseGlobals::TWError(index.error);
        // The engine can read this through StartError().
        m_StartError = true;
        return;
    }
    // Gets one name per row in the same order, because the type-ahead's answer is used directly as
    // a row number.
    QStringList names;
    names.reserve(index.topics.size());
    QList<QTreeWidgetItem*> topics;
    topics.reserve(index.topics.size());
    for (const help::IndexTopic& t : index.topics) {
        QTreeWidgetItem* item = RowList::newRow(t.name, false);
        RowList::setItemCell(item, 1, t.position);
        RowList::setItemCell(item, 2, t.kind);
        RowList::setItemCell(item, 3, t.source);
        topics << item;
        names << t.name;
    }
    // In one step: a screen reader's bridge told of each topic in turn costs
    // about a millisecond a topic.
    IndexList->addRows(topics);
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

void TomewiseViewer::IndexList_Change() { GetSelectedTopic(IndexList->ListIndex(), 1); }

// --- search -----------------------------------------------------------------

void TomewiseViewer::StartSearch()
{
    // Cleared before the text is classified, so a blank or credits request also leaves the list
    // empty.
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
    const QString stopped = SearchTOC(text);
    if (SearchList->ListCount() == 0)
        platform::Beep();
    // The notice of an early stop comes before the no-match text, even when the list is empty.
    if (!stopped.isEmpty())
        StatusLabel->setText(stopped);
    else if (SearchList->ListCount() == 0)
        StatusLabel->setText(help::kNoMatchesText);
    // Typing replaces the text searched for.
    SearchField->setFocus(Qt::OtherFocusReason);
    // Selects from 0 over the whole length, so a five-letter word gets a selection of 5;
    // setSelection takes int, hence the cast.
    SearchField->setSelection(0, int(text.size()));
}

// Appends its rows without clearing SearchList, so both callers empty the list first and then read
// its count to learn whether anything was found.
QString TomewiseViewer::SearchTOC(const QString& text)
{
    // The qualifier picks the engine's function over this method of the same name. Without loaded
    // contents it gets a null document.
    const help::SearchOutcome outcome =
        help::SearchTOC(tocxml.isLoaded() ? &tocxml.document() : nullptr, HelpFolder, text, UseFullTextSearch);
    // An error is reported but does not end the method: hits that came with it are still listed.
    if (!outcome.error.isEmpty())
        TomewiseGlobals::TWError(outcome.error);
    QList<QTreeWidgetItem*> rows;
    rows.reserve(outcome.hits.size());
    for (const help::SearchHit& hit : outcome.hits) {
        QTreeWidgetItem* item = RowList::newRow(hit.name, false);
        item->setIcon(0, rowIcon(IconPage));
        // Cell 1 must stay the source, since OpenSearch reads it from there to open the first hit.
        RowList::setItemCell(item, 1, hit.source);
        RowList::setItemCell(item, 2, hit.text);
        rows << item;
    }
    SearchList->addRows(rows);
    return outcome.stopped ? help::searchStoppedText(outcome.bytesRead, !outcome.hits.isEmpty()) : QString();
}

QString TomewiseViewer::SearchHighlight(const QString& text, const QString& file)
{
    return help::SearchHighlight(HelpFolder, text, file);
}

void TomewiseViewer::ShowCredits()
{
    // No address is handed to the system from here: the dialog only credits.
    platform::Beep();
    platform::effects().questionBox(kCreditsHeadline + "\n\n" + kCreditsText);
}

void TomewiseViewer::SearchList_Change() { GetSelectedTopic(SearchList->ListIndex(), 2); }
