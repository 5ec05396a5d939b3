// The rows and checks the tree download, deletion and upload share, and the
// walks' bounds.

#include "ftp/tree_ops/TreeWalkRows.h"

#include "ftp/core/FTPDataSocket.h"
#include "ftp/core/FTPListParser.h"
#include "ftp/core/FTPRowBuilders.h"
#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPStatusClass.h"
#include "ftp/core/FTPWire.h"

#include <QRegularExpression>

#include <utility>

using namespace ftp;

namespace {

TreeLimits g_limits;

// How much of an unreadable line its log line quotes.
constexpr qsizetype kQuotedLine = 200;

QString quoted(const QString& text)
{
    return text.size() > kQuotedLine ? printable(text.left(kQuotedLine)) + QStringLiteral("...") : printable(text);
}

// A listing line that holds no entry: blank, or the "total N" of ls.
bool holdsNoEntry(const QString& line)
{
    static const QRegularExpression total(QStringLiteral("^total\\s+\\d+\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return line.trimmed().isEmpty() || total.match(line).hasMatch();
}

}  // namespace

void setTreeLimits(const TreeLimits& limits) { g_limits = limits; }

namespace ftp {

const QString kDirectoryTransferComplete = QStringLiteral("Directory Transfer Complete.");
const QString kDirectoryDeleted = QStringLiteral("The directory has been deleted.");
const QString kListedPlainly = QStringLiteral(
    "The server refused \"LIST -a\", so its folders were listed plainly: names it hides from a "
    "plain listing may be missing.");

TreeWalk& walk(FTPSessionClass& s)
{
    if (auto* w = std::any_cast<TreeWalk>(&s.OperationState))
        return *w;
    s.OperationState = TreeWalk{};
    return *std::any_cast<TreeWalk>(&s.OperationState);
}

void beginWalk(FTPSessionClass& s)
{
    TreeWalk fresh;
    fresh.limits = g_limits;
    s.OperationState = fresh;
    s.DirectoryFileList.clear();
}

void note(FTPSessionClass& s, const QString& text)
{
    if (s.FTPStatusInstance)
        s.FTPStatusInstance->Status_FTP(text);
}

void skip(FTPSessionClass& s, const QString& text)
{
    ++walk(s).skipped;
    if (s.FTPStatusInstance)
        s.FTPStatusInstance->Skipped_FTP(text);
}

Next fail(const QString& text) { return Next::end(QStringLiteral("Error: ") + text); }

Finish succeedWith(const QString& text)
{
    return [text](FTPSessionClass&) { return Next::succeed(text); };
}

Next sendQuit(FTPSessionClass&)
{
    return Next::send(QStringLiteral("QUIT"), QStringLiteral("QUIT"), QStringLiteral("FTP Session Complete."));
}

Next finishWalk(FTPSessionClass& s, const QString& what, const Finish& done)
{
    const int skipped = walk(s).skipped;
    if (skipped == 0)
        return done(s);
    s.IncompleteText = ftp::incompleteText(QStringLiteral("Directory ") + what, skipped);
    const Next next = done(s);
    // On the open connection the walk's own end; in a session of its own the
    // QUIT, after which the session ends with this text.
    return next.kind == Next::Kind::Succeed ? Next::end(s.IncompleteText) : next;
}

static bool samePath(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

std::optional<Next> checkWhere(FTPSessionClass& s, const Reply& reply)
{
    // Anything else (a link the server resolved, a server that moved us)
    // stops the walk before it acts on a directory it did not choose.
    s.CurrentWorkingDirectory = ftp::quotedPath(reply.line);
    const TreeWalk& w = walk(s);
    if (!samePath(s.CurrentWorkingDirectory, w.expected))
        return fail(QStringLiteral("The server reports the directory \"") + s.CurrentWorkingDirectory +
                    QStringLiteral("\" where \"") + w.expected + QStringLiteral("\" was expected."));
    return std::nullopt;
}

std::optional<Next> checkTop(FTPSessionClass& s, const QString& dir)
{
    bool plain = dir.startsWith(QLatin1Char('/')) && ftp::isSafeCommandText(dir) && s.canEncode(dir);
    const QStringList parts = dir.mid(1).split(QLatin1Char('/'));
    for (const QString& part : parts)
        plain = plain && isLocalName(part);
    if (!plain)
        return fail(QStringLiteral("The server directory must be an absolute path below the root, of plain names "
                                   "without a trailing \"/\": \"") +
                    printable(dir) + QStringLiteral("\"."));
    return std::nullopt;
}

void keepFolder(FTPSessionClass& s, const QString& path)
{
    TreeWalk& w = walk(s);
    for (int index = GetCurrentDirectoryIndex(s.DirList, path); index >= 0;) {
        const FTPDirectoryClass& folder = s.DirList[size_t(index)];
        if (!w.keep.insert(folder.GetName()).second)
            break;
        index = GetCurrentDirectoryIndex(s.DirList, folder.GetParentDirectoryName());
    }
}

bool skipNameOnly(FTPSessionClass& s, const QString& path, const Reply& reply)
{
    TreeWalk& w = walk(s);
    if (w.maybeCut.erase(path) > 0)
        skip(s, QStringLiteral("Skipped (its listing line may hold only part of a name with a line end, and it was "
                               "refused: ") +
                    quoted(reply.line) + QStringLiteral("): ") + quoted(path));
    else if (w.nameOnly.erase(path) > 0)
        skip(s, QStringLiteral("Skipped (shown only by the name list, and refused: ") + quoted(reply.line) +
                    QStringLiteral("): ") + quoted(path));
    else
        return false;
    keepFolder(s, s.CurrentWorkingDirectory);
    return true;
}

// One entry of the listing of the directory the walk is in, filed into its
// record (index): a folder becomes a record of its own, a file (and, when
// `linksAsFiles`, a link) a name to handle. "." and ".." are passed over;
// an entry that is no usable one is a skipped item.
static std::optional<Next> takeEntry(FTPSessionClass& s, int index, const FTPParsedDirListLineClass& entry,
                                     const QString& line, bool linksAsFiles, bool localNames)
{
    TreeWalk& w = walk(s);
    const QString& cwd = s.CurrentWorkingDirectory;
    const QString where = cwd + QLatin1Char('/');
    if (entry.NameTooLong) {
        skip(s, QStringLiteral("Skipped (name longer than %1 bytes): ").arg(ftp::kMaxNameBytes) +
                    quoted(where + entry.Name));
        return std::nullopt;
    }
    if (!entry.IsDir && !entry.IsFile && !entry.IsLink) {
        skip(s, QStringLiteral("Skipped (unreadable listing line in ") + cwd + QStringLiteral("): ") + quoted(line));
        return std::nullopt;
    }
    if (entry.Name == QLatin1String(".") || entry.Name == QLatin1String(".."))
        return std::nullopt;
    // The deletion makes no local path of a name: any name it can send
    // back as the same bytes will do.
    const QString local = s.localNameOf(entry.Name);
    if (!ftp::isServerName(entry.Name) || !s.canEncode(entry.Name) || (localNames && !isLocalName(local))) {
        skip(s, QStringLiteral("Skipped (not a plain name): ") + quoted(where + entry.Name));
        return std::nullopt;
    }
    if (localNames && !ftp::fitsLocalName(local)) {
        skip(s, QStringLiteral("Skipped (name too long for a local file): ") + quoted(where + entry.Name));
        return std::nullopt;
    }
    // Two server names of one folder that are one local name (the same
    // bytes read as UTF-8 and as ISO Latin-1): the second would overwrite
    // the first.
    if (localNames && !w.localNames.insert(local).second) {
        skip(s, QStringLiteral("Skipped (another name of the folder has the same local name): ") +
                    quoted(where + entry.Name));
        return std::nullopt;
    }
    if (++w.entries > w.limits.maxEntries)
        return fail(QStringLiteral("The tree holds more than %1 entries.").arg(w.limits.maxEntries));
    if (entry.IsLink && !linksAsFiles) {
        skip(s, QStringLiteral("Skipped (link): ") + quoted(where + entry.Name));
        return std::nullopt;
    }
    if (entry.IsDir) {
        const QString path = where + entry.Name;
        const QString parent = s.DirList[size_t(index)].GetName();
        s.DirList.emplace_back(path, parent);
        s.DirList[size_t(index)].AddSubDirectory(path);
    } else {
        s.DirList[size_t(index)].AddFile(entry.Name);
    }
    return std::nullopt;
}

// A listing the server says it cut short: what it left out is not there to
// take, so the walk can't call the folder done.
static void noteCutListing(FTPSessionClass& s)
{
    TreeWalk& w = walk(s);
    if (w.cutReply.isEmpty())
        return;
    skip(s, QStringLiteral("Skipped (the server cut its listing of ") + s.CurrentWorkingDirectory +
                QStringLiteral(" short): ") + quoted(std::exchange(w.cutReply, QString())));
    keepFolder(s, s.CurrentWorkingDirectory);
}

// The record of the directory the walk is in, or the walk's end.
static std::optional<Next> currentRecord(FTPSessionClass& s, int* index)
{
    *index = GetCurrentDirectoryIndex(s.DirList, s.CurrentWorkingDirectory);
    if (*index < 0)
        return fail(QStringLiteral("No record for the directory ") + s.CurrentWorkingDirectory);
    s.CurrentDirectoryIndex = *index;
    return std::nullopt;
}

// Takes the lines the data channel brought for the directory the walk is in,
// and the index of its record. A line broken off (`what` names the kind of
// listing) or a listing the server says it cut short keeps the folder. A
// name holding a line end can't be sent back in a command: it is left out
// (and its folder kept), the rest of the listing is taken.
static std::optional<Next> takeListing(FTPSessionClass& s, const QString& what, QStringList& lines, int& index)
{
    bool cut = false;
    QStringList withLineEnds;
    lines = SplitListingLines(s.DirectoryFileList, &cut, &withLineEnds);
    s.DirectoryFileList.clear();
    for (const QString& line : withLineEnds) {
        skip(s, QStringLiteral("Skipped (a name with a line end in ") + s.CurrentWorkingDirectory +
                    QStringLiteral("): ") + quoted(line));
        keepFolder(s, s.CurrentWorkingDirectory);
    }
    if (cut) {
        skip(s, QStringLiteral("Skipped an incomplete %1 line in ").arg(what) + s.CurrentWorkingDirectory);
        keepFolder(s, s.CurrentWorkingDirectory);
    }
    noteCutListing(s);
    return currentRecord(s, &index);
}

// Files the listing of the directory the walk is in (after the data channel
// has finished) into its record.
static std::optional<Next> fileListing(FTPSessionClass& s, bool linksAsFiles, bool localNames)
{
    TreeWalk& w = walk(s);
    w.listedNames.clear();
    w.localNames.clear();
    QStringList lines;
    int index = -1;
    if (auto bad = takeListing(s, QStringLiteral("listing"), lines, index))
        return bad;
    QString fileBefore;  // the file the line before named, if any
    for (const QString& line : lines) {
        if (holdsNoEntry(line))
            continue;
        const FTPParsedDirListLineClass entry = s.ParseDirListLine(line);
        if (!entry.IsDir && !entry.IsFile && !entry.IsLink && !fileBefore.isEmpty())
            w.maybeCut.insert(fileBefore);
        fileBefore = entry.IsFile ? s.CurrentWorkingDirectory + QLatin1Char('/') + entry.Name : QString();
        w.listedNames.insert(entry.Name);
        if (auto bad = takeEntry(s, index, entry, line, linksAsFiles, localNames))
            return bad;
    }
    return std::nullopt;
}

// The names of the name list (NLST) that the plain listing before it did
// not show: each taken as a file, known as one only once the server sends
// or deletes it.
static std::optional<Next> fileNameList(FTPSessionClass& s, bool localNames)
{
    TreeWalk& w = walk(s);
    QStringList names;
    int index = -1;
    if (auto bad = takeListing(s, QStringLiteral("name list"), names, index))
        return bad;
    for (const QString& name : names) {
        // A name list may give paths where a server lists so: those name no
        // entry of this folder the walk could tell from its own.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || w.listedNames.count(name))
            continue;
        w.listedNames.insert(name);
        FTPParsedDirListLineClass entry;
        entry.Name = name;
        entry.IsFile = true;
        const size_t files = size_t(s.DirList[size_t(index)].GetFileCount() + 1);
        if (auto bad = takeEntry(s, index, entry, name, true, localNames))
            return bad;
        if (size_t(s.DirList[size_t(index)].GetFileCount() + 1) > files)
            w.nameOnly.insert(s.CurrentWorkingDirectory + QLatin1Char('/') + name);
    }
    return std::nullopt;
}

// The final reply of a listing may say the server left entries out.
static Rows notingCuts(Rows rows)
{
    for (Row& row : rows)
        if (row.codes.accepts(226))
            row.action = [taken = row.action](FTPSessionClass& s, const Reply& reply) {
                for (const QString& line : s.replyLines())
                    if (line.contains(QStringLiteral("truncated"), Qt::CaseInsensitive))
                        walk(s).cutReply = line;
                return taken(s, reply);
            };
    return rows;
}

Rows listingRows(bool linksAsFiles, bool localNames, const std::function<Next(FTPSessionClass&)>& afterListing)
{
    Rows r;
    const auto listStatus = [](const FTPSessionClass& s) {
        return QStringLiteral("Get full directory list for ") + s.CurrentWorkingDirectory;
    };
    const auto namesStatus = [](const FTPSessionClass& s) {
        return QStringLiteral("Get the names in ") + s.CurrentWorkingDirectory;
    };
    r.push_back(
        {QStringLiteral("PWD"), Codes::of({257}), [listStatus](FTPSessionClass& s, const Reply& reply) {
             if (auto bad = checkWhere(s, reply))
                 return *bad;
             walk(s).cutReply.clear();
             // A server known to refuse "-a" gets the plain listing.
             if (s.RefusesListAll)
                 return openDataFor(
                     s, QStringLiteral("PLAINLIST"),
                     {QStringLiteral("PLAINLIST"), ftp::kListPlainCommand, listStatus(s), DataRole::TreeListing});
             return openDataFor(s, QString(),
                                {QStringLiteral("LIST"), ftp::kListAllCommand, listStatus(s), DataRole::TreeListing});
         }});
    r += ftp::dataCommandRows(QString());
    r += notingCuts(ftp::transferStep(QStringLiteral("LIST"), QStringLiteral("LISTEND"), listStatus));
    // A refusal of plain LIST after it, or of LIST -a with a 4xx, is the
    // directory's own: no row takes it, and the walk ends with its text.
    r.push_back({QStringLiteral("LIST"), Codes::firstDigit(5), [listStatus](FTPSessionClass& s, const Reply&) {
                     return ftp::listPlain(s, QStringLiteral("PLAINLIST"), listStatus(s), DataRole::TreeListing);
                 }});
    r += notingCuts(ftp::plainListingRows(QStringLiteral("PLAINLIST"), QStringLiteral("LISTEND"), listStatus));
    r += ftp::drainStep(QStringLiteral("LISTEND"), listStatus,
                        [linksAsFiles, localNames, afterListing, namesStatus](FTPSessionClass& s, const Reply&) {
                            if (auto bad = fileListing(s, linksAsFiles, localNames))
                                return *bad;
                            if (!s.RefusesListAll)
                                return afterListing(s);
                            TreeWalk& w = walk(s);
                            if (!w.plainNoted) {
                                w.plainNoted = true;
                                if (s.FTPStatusInstance)
                                    s.FTPStatusInstance->Notice_FTP(kListedPlainly);
                            }
                            // A plain listing may hide names (dot files, on a
                            // server that lists like ls) that its name list
                            // shows; over a channel of its own.
                            w.cutReply.clear();
                            return ftp::listAgain(s, QStringLiteral("NAMES"),
                                                  {QStringLiteral("NAMES"), ftp::kNameListCommand, namesStatus(s),
                                                   DataRole::TreeListing});
                        });
    r += ftp::dataCommandRows(QStringLiteral("NAMES"));
    r += notingCuts(ftp::transferStep(QStringLiteral("NAMES"), QStringLiteral("NAMESEND"), namesStatus));
    // No name list: the plain listing is all the walk has, as the line in
    // the log says.
    const auto noNames = [afterListing](FTPSessionClass& s, const Reply&) {
        s.dataSocket()->setRole(DataRole::None);
        s.dataSocket()->Abort();
        return afterListing(s);
    };
    r.push_back({QStringLiteral("NAMES"), Codes::firstDigit(4), noNames});
    r.push_back({QStringLiteral("NAMES"), Codes::firstDigit(5), noNames});
    r += ftp::drainStep(QStringLiteral("NAMESEND"), namesStatus,
                        [localNames, afterListing](FTPSessionClass& s, const Reply&) {
                            if (auto bad = fileNameList(s, localNames))
                                return *bad;
                            return afterListing(s);
                        });
    return r;
}

std::optional<Next> noDeeper(FTPSessionClass& s, const QString& sub)
{
    if (sub.isEmpty())
        return Next::send(QStringLiteral("PARENT"), QStringLiteral("CDUP"), QStringLiteral("Handle parent directory "));
    const TreeWalk& w = walk(s);
    if (w.depth + 1 > w.limits.maxDepth)
        return fail(QStringLiteral("The tree is deeper than %1 levels at ").arg(w.limits.maxDepth) + sub);
    return std::nullopt;
}

Next enterSubdirectory(FTPSessionClass& s, const QString& sub)
{
    TreeWalk& w = walk(s);
    ++w.depth;
    s.CurrentWorkingDirectory = sub;
    s.CurrentDirectoryIndex = GetCurrentDirectoryIndex(s.DirList, sub);
    w.expected = sub;
    return Next::send(QStringLiteral("CWD"), QStringLiteral("CWD ") + sub,
                      QStringLiteral("Change directory to: ") + sub);
}

Rows treeLogon(RowAction afterLogon, Codes connectCodes)
{
    // The trees do not change to the server directory after the logon.
    ftp::LogonOptions options;
    options.connectCodes = connectCodes;
    options.afterPass = std::move(afterLogon);
    return ftp::logonPrefix(options);
}

Next typeAscii(FTPSessionClass&, const Reply&)
{
    return Next::send(QStringLiteral("TYPE"), QStringLiteral("TYPE A"),
                      QStringLiteral("Change transfer type to ASCII."));
}

Machine openConnectionTree(const QString& type, DataRole role, const QString& startStatus)
{
    Machine m;
    m.type = type;
    m.filter = FinalLineFilter::NotHyphen;
    m.role = role;
    m.startStatus = ftp::fixed(startStatus);
    return m;
}

}  // namespace ftp
