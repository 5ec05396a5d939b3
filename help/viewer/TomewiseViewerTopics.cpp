// The help window's contents and topics: the start checks, opening a page,
// a chosen row or a followed link, and the contents list with its reveal of
// the page shown.
#include "help/engine/HelpRouting.h"
#include "help/engine/HelpSearch.h"
#include "help/engine/TomewiseEngine.h"
#include "help/viewer/HelpCanvas.h"
#include "help/viewer/HtmlView.h"
#include "help/viewer/RowList.h"
#include "help/viewer/TomewiseViewer.h"
#include "platform/Effects.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>

namespace {

const QString kRequestedFile = QStringLiteral(
    "The requested file is either invalid or could not be found or there is not enough memory to open it.");

// A path that leads out of the help folder is refused aloud; one that names
// nothing there is passed over quietly.
bool usableHelpPath(const help::ResolvedPath& r)
{
    if (r.status == help::ResolvedPath::Status::Refused)
        TomewiseGlobals::TWError(kRequestedFile);
    return r.status == help::ResolvedPath::Status::Ok;
}

}  // namespace

// One wording for the two places that turn a link down, openElsewhere and followLink; both put it
// on the status line instead of raising a box.
QString TomewiseViewer::refusedLinkText(const QString& href) { return "This link is not opened: " + href; }

// --- start ------------------------------------------------------------------

void TomewiseViewer::CustomizeHelp()
{
    // Cleared first, because the checks below and LoadTOC only set it: without this a second run
    // would keep the error of the first.
    m_StartError = false;
    if (!TomewiseGlobals::TWViewerStatus(HelpView->IsAvailable())) {
        TomewiseGlobals::TWError("The WebKit library required by the HTML Help Viewer is not installed.");
        m_StartError = true;
        return;
    }
    const QFileInfo folder(HelpFolder);
    if (HelpFolder.isEmpty() || !folder.isDir()) {
        // fileName() is the last part of the path, so a missing Resources/Manual is reported as
        // "Manual"; an unset folder is reported under the name Help.
        const QString name = HelpFolder.isEmpty() ? QStringLiteral("Help") : folder.fileName();
        TomewiseGlobals::TWError("The \"" + name +
                                 "\" folder is missing! It belongs in the Resources folder beside the "
                                 "application's bin folder: " +
                                 (HelpFolder.isEmpty() ? QStringLiteral("Resources/Help") : HelpFolder));
        m_StartError = true;
        return;
    }
    HelpView->setHelpFolder(HelpFolder);
    // On the main screen.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The frame's rectangle is centred, not the client area's, because move() places a window
        // by its frame. With no primary screen the window stays where it is.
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
    // A failure in here sets m_StartError but does not stop the start: the index is listed all the
    // same.
    LoadTOC();
    ListIndex();
}

void TomewiseViewer::OpenPage(const QString& page)
{
    // The page is loaded with addHistory false and gets its history entry here instead, without
    // the repainting of the history buttons that a chosen topic brings with it.
    TabSelected(0);
    if (page.isEmpty()) {
        homePageFallback();
        return;
    }
    ListTOC(page);
    LoadHelpFile(page, false, false, QString());
    // Must follow LoadHelpFile, which drops whatever action was waiting: set before it, the
    // history entry of a page still being checked would be lost.
    afterShown(page, [this, page] { AddToHistory(page); });
}

void TomewiseViewer::homePageFallback()
{
    // With no home page the list is still filled, but nothing is loaded and nothing enters the
    // history.
    if (HomePage.isEmpty()) {
        ListTOC(HelpFolder);
        return;
    }
    ListTOC(HomePage);
    LoadHelpFile(HomePage, false, false, QString());
    // The lambda takes its own copy of HomePage, since it may run only after a check has ended,
    // when the member could hold another page.
    afterShown(HomePage, [this, page = HomePage] { AddToHistory(page); });
}

// --- topics -----------------------------------------------------------------

void TomewiseViewer::GetSelectedTopic(int row, int listNumber)
{
    // List 1 is the index, 2 the search results; any other number means the contents list.
    RowList* list = listNumber == 1 ? IndexList : listNumber == 2 ? SearchList : HelpList;
    if (list->List(list->ListIndex()).isEmpty())
        return;
    QString source, searchText;
    if (listNumber == 2) {
        // Search rows keep their source in column 1 and the words to highlight in column 2. The
        // other two lists keep the row's kind in column 2 and the source in column 3.
        source = list->Cell(row, 1);
        searchText = list->Cell(row, 2);
    } else {
        // A chapter row of the contents stops here, so clicking one loads nothing.
        if (list->Cell(row, 2) != (listNumber == 1 ? QLatin1String("topic") : QLatin1String("page")))
            return;
        source = list->Cell(row, 3);
    }
    // Asked before the source is resolved, because an outside address or a script is not a path in
    // the help folder and would fail as one.
    if (openElsewhere(help::classifySource(source), source))
        return;
    const help::ResolvedPath r = help::resolveHelpPath(HelpFolder, source);
    if (!usableHelpPath(r))
        return;
    // Only the other two lists move the contents to the page. After a click in the contents
    // themselves, ListTOC would delete the rows the user has just opened.
    if (listNumber == 1 || listNumber == 2)
        ListTOC(r.path);
    LoadHelpFile(r.path, true, listNumber == 2, searchText);
}

void TomewiseViewer::LoadHelpFile(const QString& file, bool addHistory, bool highlight, const QString& searchText)
{
    if (file.isEmpty())
        return;
    // Checked here as well, though GetSelectedTopic has resolved its path already: OpenPage and
    // homePageFallback pass their page on unchecked.
    if (!usableHelpPath(help::checkInsideFolder(HelpFolder, file)))
        return;
    const help::FileKind kind = help::fileKind(file);
    if (kind == help::FileKind::None)
        return;
    // An action still waiting for an earlier page must not run once this one is loading. A file
    // turned away above leaves that action in place.
    m_afterShown = {};
    // Set before LoadPage, since HelpView_DocumentComplete reads it: true marks the load as the
    // viewer's own, so that the page is not entered a second time as a followed link.
    IsTWLink = true;
    // Marked text is made only for a page opened from the search, with both settings on. When it
    // comes back empty, the plain file is loaded, so a failed highlight does not keep the page
    // from opening.
    const QString marked = kind == help::FileKind::Page && highlight && UseFullTextSearch && ShowSearchHighlights
                               ? SearchHighlight(searchText, file)
                               : QString();
    if (!marked.isEmpty())
        HelpView->LoadPage(marked, file);
    else
        HelpView->LoadPage(file);
    // A page the view refused gets no history entry; one being checked
    // gets it when it is shown.
    if ((kind == help::FileKind::Text || kind == help::FileKind::Page) && addHistory)
        afterShown(file, [this, file] {
            AddToHistory(file);
            IsBackHistory = true;
            PaintBack();
            PaintHistory();
        });
}

void TomewiseViewer::afterShown(const QString& file, std::function<void()> then)
{
    // There are three outcomes: a page already shown gets the action at once, a page being checked
    // keeps it for HelpView_DocumentComplete, and for any other page it is dropped. There is one
    // slot, so a new waiting action replaces the one before it.
    if (HelpView->shown(file))
        then();
    else if (HelpView->checking(file))
        m_afterShown = {file, std::move(then)};
}

void TomewiseViewer::HelpView_CheckStarted(const QString& file)
{
    // Stays set until HelpView_DocumentComplete takes it back, which learns from it that the page
    // was checked first.
    m_layingOutSaid = true;
    StatusLabel->setText("Laying out " + QFileInfo(file).fileName() + " ...");
}

void TomewiseViewer::HelpView_LayoutChecked(bool taken, const QString& kept, const QString& why)
{
    // What was kept in words that fit the narrowest status line; the whole
    // sentence is its tool tip, and what a screen reader reads with it.
    const QString sentence = taken ? QString() : kept + ", because " + why + ".";
    // Kept and why must come without a full stop: "Kept A" and "B" give the sentence "Kept A,
    // because B." and the status line "Kept A." A page that was taken empties both the tool tip
    // and the description.
    StatusLabel->setToolTip(sentence);
    StatusLabel->setAccessibleDescription(sentence);
    // When the page was taken, only a line written by this check or an earlier one is cleared; any
    // other note on the status line stays.
    if (!taken)
        StatusLabel->setText(kept + ".");
    else if (StatusLabel->text().startsWith(QLatin1String("Laying out ")) ||
             StatusLabel->text().startsWith(QLatin1String("Kept ")))
        StatusLabel->clear();
}

// True tells the view that the link has been dealt with and must not be loaded; false leaves the
// loading to the view or to followLink.
bool TomewiseViewer::HelpView_CancelLoad(const QString& href) { return openElsewhere(help::classifyLink(href), href); }

bool TomewiseViewer::openElsewhere(help::LinkKind kind, const QString& target)
{
    switch (kind) {
    case help::LinkKind::External:
        platform::OpenWithDesktop(QUrl(target));
        return true;
    case help::LinkKind::Script:
        if (TomewiseGlobals::Tomewise)
            TomewiseGlobals::Tomewise->RunScript(help::scriptText(target));
        // Handled even when there is no Tomewise object to run it, so a script link is never tried
        // as a page.
        return true;
    case help::LinkKind::Refused:
        StatusLabel->setText(refusedLinkText(target));
        return true;
    case help::LinkKind::Load:
        return false;
    }
    // A value outside the enumeration counts as handled, so nothing is loaded for it.
    return true;
}

bool TomewiseViewer::openElsewhere(help::SourceKind kind, const QString& source)
{
    // A list's source goes where a page's link of the same kind goes; an
    // anchor goes nowhere.
    switch (kind) {
    case help::SourceKind::Anchor:
        return true;
    case help::SourceKind::External:
        return openElsewhere(help::LinkKind::External, source);
    case help::SourceKind::Script:
        return openElsewhere(help::LinkKind::Script, source);
    case help::SourceKind::Refused:
        return openElsewhere(help::LinkKind::Refused, source);
    case help::SourceKind::HelpPath:
        // The one kind left to the caller, which resolves it inside the help folder and loads it.
        return false;
    }
    return true;
}

void TomewiseViewer::followLink(const QString& href)
{
    if (HelpView_CancelLoad(href))
        return;
    // An anchor in the page shown needs no load and makes no history entry: "#a%20b" scrolls to
    // the anchor "a b".
    if (href.startsWith('#')) {
        HelpView->scrollToAnchor(QUrl::fromPercentEncoding(href.mid(1).toUtf8()));
        return;
    }
    // Relative links resolve against the page shown; file URLs are taken as they are.
    const QUrl base =
        QUrl::fromLocalFile(HelpView->currentFile().isEmpty() ? HelpFolder + "/" : HelpView->currentFile());
    // From /h/a/one.html the link "../two.html#x" becomes /h/two.html with the fragment x. With no
    // page shown the base is the help folder with a slash at its end; without that slash the
    // folder's own name would be replaced by the link.
    const QUrl target = base.resolved(QUrl(href));
    const QString path = target.isLocalFile() ? target.toLocalFile() : QString();
    m_afterShown = {};
    const help::ResolvedPath r = path.isEmpty() ? help::ResolvedPath{help::ResolvedPath::Status::Refused, {}}
                                                : help::checkInsideFolder(HelpFolder, path);
    // A target that is not a local file has an empty path and was marked Refused above, so it ends
    // here too. A path inside the folder that merely names no file is not stopped here but left to
    // the view.
    if (r.status == help::ResolvedPath::Status::Refused || help::fileKind(path) == help::FileKind::None) {
        StatusLabel->setText(refusedLinkText(href));
        return;
    }
    // A link is not a load of the viewer's own: the page gets its history
    // entry when it is shown, also after a check.
    IsTWLink = false;
    HelpView->LoadPage(path);
    // The scroll waits through afterShown, because a page still being checked has no layout on
    // screen to scroll in.
    if (r.status == help::ResolvedPath::Status::Ok && target.hasFragment())
        afterShown(path,
                   [this, fragment = target.fragment(QUrl::FullyDecoded)] { HelpView->scrollToAnchor(fragment); });
}

void TomewiseViewer::HelpView_DocumentComplete(const QUrl& url)
{
    // A page shown at once ends what the status line said of the one before
    // it; a page checked first, shown or refused, ends the line that said it
    // was being laid out, but not what was said since (a search's note).
    const bool checked = std::exchange(m_layingOutSaid, false);
    if (StatusLabel->text().startsWith(QLatin1String("Laying out ")) || (!checked && !url.isEmpty()))
        StatusLabel->clear();
    if (m_afterShown.then) {
        // The slot is emptied before the action runs, so the action runs once and may itself leave
        // a new one waiting. If another page is the one shown, the action is dropped.
        const AfterShown after = std::exchange(m_afterShown, {});
        if (url.isLocalFile() && HelpView->shown(after.file))
            after.then();
    }
    // Reached for a page that LoadHelpFile did not start, such as a followed link: its history
    // entry is made here and the contents list is moved to it.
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
    // Back to false after each completion, so the next page counts as a followed link unless
    // LoadHelpFile says otherwise.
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
        // A link to a help page and a refused link both leave the line empty.
        StatusLabel->clear();
        break;
    }
}

void TomewiseViewer::HelpView_Error(int code, const QString& message)
{
    // The check has ended: the line that said so goes before the box waits on the user.
    if (StatusLabel->text().startsWith(QLatin1String("Laying out ")))
        StatusLabel->clear();
    TomewiseGlobals::TWViewerError(code, message);
}

// --- contents ---------------------------------------------------------------

void TomewiseViewer::LoadTOC()
{
    const QString file = QDir(HelpFolder).filePath("twtoc.xml");
    // A contents file that leads out of the help folder is not read.
    const help::ResolvedPath where = help::checkInsideFolder(HelpFolder, file);
    // Starts as Missing, so a path that is not Ok is reported in the same words as a file that is
    // not there.
    help::HelpContents::Load result = help::HelpContents::Load::Missing;
    if (where.status == help::ResolvedPath::Status::Ok)
        result = tocxml.loadFile(where.path);
    if (result == help::HelpContents::Load::Ok)
        return;
    TomewiseGlobals::TWError(result == help::HelpContents::Load::Invalid ? help::kTocInvalidText
                                                                         : help::kTocMissingText);
    m_StartError = true;
}

void TomewiseViewer::ListTOC(const QString& page)
{
    // The list is rebuilt from the top level on each call, which closes the chapters opened
    // before; SelectListTopic then opens those that lead to the page.
    HelpList->DeleteAllRows();
    HelpList->setColumnCount(1);
    if (!tocxml.isLoaded())
        return;
    addContentsRows(tocxml.topLevel());
    SelectListTopic(page);
}

int TomewiseViewer::ListTOCFolder(pugi::xml_node chapter, const QString& path, int)
{
    return addContentsRows(tocxml.children(chapter, path));
}

int TomewiseViewer::addContentsRows(const QList<help::HelpContents::Entry>& entries)
{
    QList<QTreeWidgetItem*> rows;
    rows.reserve(entries.size());
    for (const help::HelpContents::Entry& e : entries) {
        // A row holds the name in column 0, the position path in 1, the kind in 2 and, for pages
        // alone, the source in 3. GetSelectedTopic and the expand and collapse handlers read these
        // columns.
        QTreeWidgetItem* item = RowList::newRow(e.name, e.chapter);
        rows << item;
        item->setIcon(0, rowIcon(e.chapter ? IconCategory : IconPage));
        RowList::setItemCell(item, 1, e.positionPath);
        if (e.chapter) {
            // The tag is the bare address of the chapter's XML node, which HelpList_ExpandRow
            // turns back into a node. It holds only while tocxml keeps the document it was read
            // from.
            RowList::setItemTag(item, 1, QVariant::fromValue(quintptr(e.node.internal_object())));
            RowList::setItemCell(item, 2, "chapter");
        } else {
            RowList::setItemCell(item, 2, "page");
            RowList::setItemCell(item, 3, e.source);
        }
    }
    HelpList->addRows(rows);
    return int(entries.size());
}

// Icons are found by the picture's cache key, which copies of one QImage share, so the white
// keying is done once for each picture. A picture that is changed gets a new key and so a new
// icon.
QIcon TomewiseViewer::rowIcon(const QImage& picture)
{
    // Row pictures are white-keyed; the icon made from one is shared by every row.
    static QHash<qint64, QIcon> icons;
    if (picture.isNull())
        return {};
    auto it = icons.find(picture.cacheKey());
    if (it == icons.end())
        it = icons.insert(picture.cacheKey(), QIcon(whiteKeyed(picture)));
    return *it;
}

void TomewiseViewer::HelpList_ExpandRow(int row)
{
    QTreeWidgetItem* item = HelpList->itemAtRow(row);
    if (!item || RowList::itemCell(item, 2) != QLatin1String("chapter"))
        return;
    // Set before the tag is looked at, so a chapter without a node still shows the open picture.
    item->setIcon(0, rowIcon(IconCategoryOpen));
    const QVariant tag = RowList::itemTag(item, 1);
    if (!tag.isValid())
        return;
    const pugi::xml_node chapter(reinterpret_cast<pugi::xml_node_struct*>(tag.value<quintptr>()));
    // The number of rows added is left in RowsAdded for SelectListDig, which works out from it
    // where the chapter's rows end.
    RowsAdded = ListTOCFolder(chapter, RowList::itemCell(item, 1), row);
}

void TomewiseViewer::HelpList_CollapseRow(int row)
{
    // Only chapters change their picture.
    QTreeWidgetItem* item = HelpList->itemAtRow(row);
    if (item && RowList::itemCell(item, 2) == QLatin1String("chapter"))
        item->setIcon(0, rowIcon(IconCategory));
}

void TomewiseViewer::HelpList_DoubleClick()
{
    const int row = HelpList->ListIndex();
    if (HelpList->Cell(row, 2) != QLatin1String("chapter"))
        return;
    HelpList->setExpanded(row, !HelpList->Expanded(row));
}

void TomewiseViewer::HelpList_CellClick(int row) { GetSelectedTopic(row, 0); }

void TomewiseViewer::SelectListTopic(const QString& page)
{
    FirstRow = 0;
    // FirstRow and RowsAdded are the first and last row SelectListDig looks through, both
    // included: five top-level rows give 0 to 4. Here RowsAdded is a row number, while
    // HelpList_ExpandRow leaves a count in it.
    RowsAdded = FirstRow + HelpList->ListCount() - 1;
    const QString relative = help::relativeHelpPath(HelpFolder, page);
    if (relative.isEmpty())
        return;
    // The names must be taken in order, because each chapter found narrows the rows in which the
    // next name is sought.
    for (const QString& name : tocxml.revealPath(relative))
        SelectListDig(name);
}

void TomewiseViewer::SelectListDig(const QString& name)
{
    QString sought = name;
    // A slash inside a name arrives as %2f, so "Input%2FOutput" is compared with the row text as
    // "Input/Output".
    sought.replace(QLatin1String("%2f"), QLatin1String("/"), Qt::CaseInsensitive);
    for (int i = FirstRow; i <= RowsAdded; ++i) {
        if (HelpList->List(i).compare(sought, Qt::CaseInsensitive) != 0)
            continue;
        const QString kind = HelpList->Cell(i, 2);
        if (kind == QLatin1String("chapter")) {
            HelpList->setExpanded(i, true);
            FirstRow = i + 1;
            // Opening the chapter has put its number of rows into RowsAdded. A chapter at row 2
            // with three rows gives FirstRow 3 and RowsAdded 3 + 2 = 5, so the next name is sought
            // in rows 3 to 5.
            RowsAdded = RowsAdded + i;
            return;
        }
        if (kind == QLatin1String("page")) {
            HelpList->setListIndex(i);
            return;
        }
    }
}
