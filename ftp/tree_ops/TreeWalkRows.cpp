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

// Files the listing of the directory the walk is in (after the data channel
// has finished) into its record: folders become records of their own, files
// (and, when `linksAsFiles`, links) names to handle. "." and ".." are passed
// over; every other line that gives no usable entry is a skipped item.
static std::optional<Next> fileListing(FTPSessionClass& s, bool linksAsFiles, bool localNames)
{
    TreeWalk& w = walk(s);
    bool cut = false;
    const QStringList lines = SplitListingLines(s.DirectoryFileList, &cut);
    s.DirectoryFileList.clear();
    const QString cwd = s.CurrentWorkingDirectory;
    if (cut)
        skip(s, QStringLiteral("Skipped an incomplete listing line in ") + cwd);
    const int index = GetCurrentDirectoryIndex(s.DirList, cwd);
    if (index < 0)
        return fail(QStringLiteral("No record for the directory ") + cwd);
    s.CurrentDirectoryIndex = index;
    for (const QString& line : lines) {
        if (holdsNoEntry(line))
            continue;
        const FTPParsedDirListLineClass entry = s.ParseDirListLine(line);
        const QString where = cwd + QLatin1Char('/');
        if (entry.NameTooLong) {
            skip(s, QStringLiteral("Skipped (name longer than %1 bytes): ").arg(ftp::kMaxNameBytes) +
                        quoted(where + entry.Name));
            continue;
        }
        if (!entry.IsDir && !entry.IsFile && !entry.IsLink) {
            skip(s,
                 QStringLiteral("Skipped (unreadable listing line in ") + cwd + QStringLiteral("): ") + quoted(line));
            continue;
        }
        if (entry.Name == QLatin1String(".") || entry.Name == QLatin1String(".."))
            continue;
        // The deletion makes no local path of a name: any name it can send
        // back will do.
        if (!(localNames ? isLocalName(entry.Name) : ftp::isServerName(entry.Name))) {
            skip(s, QStringLiteral("Skipped (not a plain name): ") + quoted(where + entry.Name));
            continue;
        }
        if (localNames && !ftp::fitsLocalName(entry.Name)) {
            skip(s, QStringLiteral("Skipped (name too long for a local file): ") + quoted(where + entry.Name));
            continue;
        }
        if (++w.entries > w.limits.maxEntries)
            return fail(QStringLiteral("The tree holds more than %1 entries.").arg(w.limits.maxEntries));
        if (entry.IsLink && !linksAsFiles) {
            skip(s, QStringLiteral("Skipped (link): ") + quoted(where + entry.Name));
            continue;
        }
        if (entry.IsDir) {
            const QString path = where + entry.Name;
            const QString parent = s.DirList[size_t(index)].GetName();
            s.DirList.emplace_back(path, parent);
            s.DirList[size_t(index)].AddSubDirectory(path);
        } else {
            s.DirList[size_t(index)].AddFile(entry.Name);
        }
    }
    return std::nullopt;
}

void nextPortWhenActive(FTPSessionClass& s)
{
    if (!s.PassiveMode)
        s.NextDataPort();
}

Rows listingRows(bool linksAsFiles, bool localNames, const std::function<Next(FTPSessionClass&)>& afterListing)
{
    Rows r;
    const auto listStatus = [](const FTPSessionClass& s) {
        return QStringLiteral("Get full directory list for ") + s.CurrentWorkingDirectory;
    };
    r.push_back({QStringLiteral("PWD"), Codes::of({257}), [listStatus](FTPSessionClass& s, const Reply& reply) {
                     if (auto bad = checkWhere(s, reply))
                         return *bad;
                     s.dataSocket()->setRole(DataRole::TreeListing);
                     s.DirectoryFileList.clear();
                     // A server known to refuse "-a" gets the plain listing
                     // over the channel already open.
                     if (s.RefusesListAll)
                         return Next::send(QStringLiteral("PLAINLIST"), ftp::kListPlainCommand, listStatus(s));
                     return Next::send(QStringLiteral("LIST"), ftp::kListAllCommand, listStatus(s));
                 }});
    r += ftp::transferStep(QStringLiteral("LIST"), QStringLiteral("LISTEND"), listStatus);
    // A refusal of plain LIST after it, or of LIST -a with a 4xx, is the
    // directory's own: no row takes it, and the walk ends with its text.
    r.push_back({QStringLiteral("LIST"), Codes::firstDigit(5), [listStatus](FTPSessionClass& s, const Reply&) {
                     return ftp::listPlain(s, QStringLiteral("PLAINLIST"), listStatus(s));
                 }});
    r += ftp::plainListingRows(QStringLiteral("PLAINLIST"), QStringLiteral("LISTEND"), DataRole::TreeListing,
                               listStatus);
    r += ftp::drainStep(QStringLiteral("LISTEND"), listStatus,
                        [linksAsFiles, localNames, afterListing](FTPSessionClass& s, const Reply&) {
                            if (auto bad = fileListing(s, linksAsFiles, localNames))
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

Next enterSubdirectory(FTPSessionClass& s, const QString& sub, const QString& pasvStep, const QString& notPasvStep,
                       const QString& status)
{
    TreeWalk& w = walk(s);
    ++w.depth;
    s.CurrentWorkingDirectory = sub;
    s.CurrentDirectoryIndex = GetCurrentDirectoryIndex(s.DirList, sub);
    w.expected = sub;
    nextPortWhenActive(s);
    return openData(s, pasvStep, notPasvStep, status);
}

Rows changeDirectoryRows(const QString& pasvStep, const QString& notPasvStep, const QString& portStep)
{
    return dataRows(pasvStep, notPasvStep, portStep, [](FTPSessionClass& s, const Reply&) {
        return Next::send(QStringLiteral("CWD"), QStringLiteral("CWD ") + s.CurrentWorkingDirectory,
                          QStringLiteral("Change directory to: ") + s.CurrentWorkingDirectory);
    });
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
