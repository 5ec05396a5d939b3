#include "ftp/tree_ops/TreeMachines.h"

#include "ftp/core/FTPDataSocket.h"
#include "ftp/core/FTPRowBuilders.h"
#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPSessionTypes.h"
#include "ftp/core/FTPStatusClass.h"
#include "ftp/core/FTPWire.h"
#include "ftp/ops/FTPListParser.h"
#include "ftp/tree_ops/LocalFolderHelpers.h"

#include <optional>

using namespace ftp;

namespace {

TreeLimits g_limits;

// What a walk keeps besides the session's members.
struct TreeWalk {
    TreeLimits limits;
    int depth = 0;        // folders entered below the top
    int entries = 0;      // listing entries taken so far
    QString expected;     // the directory the next 257 reply must name
    int passivePort = 0;  // upload: the port of the last 227
    std::vector<UploadEntry> plan;
};

TreeWalk& walk(FTPSessionClass& s)
{
    if (auto* w = std::any_cast<TreeWalk>(&s.OperationState))
        return *w;
    s.OperationState = TreeWalk{};
    return *std::any_cast<TreeWalk>(&s.OperationState);
}

void note(FTPSessionClass& s, const QString& text)
{
    if (s.FTPStatusInstance)
        s.FTPStatusInstance->Status_FTP(text);
}

Next fail(const QString& text) { return Next::end(QStringLiteral("Error: ") + text); }

// A fresh walk: its bounds, and the listing text kept for the step after the
// data channel has finished.
void beginWalk(FTPSessionClass& s)
{
    TreeWalk fresh;
    fresh.limits = g_limits;
    s.OperationState = fresh;
    s.DirectoryFileList.clear();
    s.TreeListingParser = [](FTPSessionClass& session, const QString& text) { session.DirectoryFileList = text; };
}

Next openData(FTPSessionClass& s, const QString& pasvStep, const QString& notPasvStep, const QString& status)
{
    if (s.PassiveMode)
        return Next::send(pasvStep, QStringLiteral("PASV"), status);
    return Next::internal(notPasvStep);
}

// PASV 227 or NOTPASV and PORT 200, under this walk's step names; then
// `continuation`. In active mode the channel listens before PORT goes out.
Rows dataRows(const QString& pasvStep, const QString& notPasvStep, const QString& portStep, RowAction continuation)
{
    Rows r;
    r.push_back({pasvStep, Codes::of({227}), [continuation](FTPSessionClass& s, const Reply& reply) {
                     if (!s.CalcSetPassivePort(reply.line))
                         return Next::stay();
                     return continuation(s, reply);
                 }});
    r.push_back({notPasvStep, Codes::of({200}), [portStep](FTPSessionClass& s, const Reply&) {
                     const QString argument = s.BuildPortString();
                     if (argument.isEmpty())
                         return fail(QStringLiteral("The control connection has no IPv4 address for PORT."));
                     if (!s.ListenForData())
                         return Next::stay();
                     return Next::send(portStep, QStringLiteral("PORT ") + argument,
                                       QStringLiteral("Set data port to: ") + QString::number(s.DataPort));
                 }});
    r.push_back({portStep, Codes::of({200}), continuation});
    return r;
}

bool samePath(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The 257 reply must name the directory the walk meant to be in; anything
// else (a link the server resolved, a server that moved us) stops the walk
// before it acts on a directory it did not choose.
std::optional<Next> checkWhere(FTPSessionClass& s, const Reply& reply)
{
    s.CurrentWorkingDirectory = ftp::quotedPath(reply.line);
    const TreeWalk& w = walk(s);
    if (!samePath(s.CurrentWorkingDirectory, w.expected))
        return fail(QStringLiteral("The server reports the directory \"") + s.CurrentWorkingDirectory +
                    QStringLiteral("\" where \"") + w.expected + QStringLiteral("\" was expected."));
    return std::nullopt;
}

// A server directory the caller gave as a tree's top: absolute, without a
// trailing "/", not the root, and fit for a command.
std::optional<Next> checkTop(const QString& dir)
{
    bool plain = dir.startsWith(QLatin1Char('/')) && ftp::isSafeCommandText(dir);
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
// (and, when `linksAsFiles`, links) names to handle. "." and "..", names that
// are not plain and, for a download, links are left out with a log line.
std::optional<Next> fileListing(FTPSessionClass& s, bool linksAsFiles)
{
    TreeWalk& w = walk(s);
    bool cut = false;
    const QStringList lines = SplitListingLines(s.DirectoryFileList, &cut);
    s.DirectoryFileList.clear();
    const QString cwd = s.CurrentWorkingDirectory;
    if (cut)
        note(s, QStringLiteral("Skipped an incomplete listing line in ") + cwd);
    const int index = GetCurrentDirectoryIndex(s.DirList, cwd);
    if (index < 0)
        return fail(QStringLiteral("No record for the directory ") + cwd);
    s.CurrentDirectoryIndex = index;
    for (const QString& line : lines) {
        const FTPParsedDirListLineClass entry = ParseDirListLine(line);
        if (!entry.IsDir && !entry.IsFile && !entry.IsLink)
            continue;
        if (entry.Name == QLatin1String(".") || entry.Name == QLatin1String(".."))
            continue;
        if (!isLocalName(entry.Name)) {
            note(s, QStringLiteral("Skipped (not a plain name): ") + printable(cwd + QLatin1Char('/') + entry.Name));
            continue;
        }
        if (++w.entries > w.limits.maxEntries)
            return fail(QStringLiteral("The tree holds more than %1 entries.").arg(w.limits.maxEntries));
        if (entry.IsLink && !linksAsFiles) {
            note(s, QStringLiteral("Skipped (link): ") + cwd + QLatin1Char('/') + entry.Name);
            continue;
        }
        if (entry.IsDir) {
            const QString path = cwd + QLatin1Char('/') + entry.Name;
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

const QString kDirectoryTransferComplete = QStringLiteral("Directory Transfer Complete.");
const QString kDirectoryDeleted = QStringLiteral("The directory has been deleted.");

// How a walk ends once its work is done: on the open connection a success
// that leaves the connection as it is, in a session of its own the QUIT.
using Finish = std::function<Next(FTPSessionClass&)>;

Finish succeedWith(const QString& text)
{
    return [text](FTPSessionClass&) { return Next::succeed(text); };
}

Next sendQuit(FTPSessionClass&)
{
    return Next::send(QStringLiteral("QUIT"), QStringLiteral("QUIT"), QStringLiteral("FTP Session Complete."));
}

// The first PWD of a directory, its listing, and what follows once the
// listing is read (`linksAsFiles`: a link counts as a file, never entered).
Rows listingRows(bool linksAsFiles, const std::function<Next(FTPSessionClass&)>& afterListing)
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
                     return Next::send(QStringLiteral("LIST"), QStringLiteral("LIST -a"), listStatus(s));
                 }});
    r += ftp::transferStep(QStringLiteral("LIST"), QStringLiteral("LISTEND"), listStatus);
    r += ftp::drainStep(QStringLiteral("LISTEND"), listStatus,
                         [linksAsFiles, afterListing](FTPSessionClass& s, const Reply&) {
                             if (auto bad = fileListing(s, linksAsFiles))
                                 return *bad;
                             return afterListing(s);
                         });
    return r;
}

// Before a step down into `sub`: with no subfolder left the walk climbs back
// up; one past the depth limit ends it.
std::optional<Next> noDeeper(FTPSessionClass& s, const QString& sub)
{
    if (sub.isEmpty())
        return Next::send(QStringLiteral("PARENT"), QStringLiteral("CDUP"), QStringLiteral("Handle parent directory "));
    const TreeWalk& w = walk(s);
    if (w.depth + 1 > w.limits.maxDepth)
        return fail(QStringLiteral("The tree is deeper than %1 levels at ").arg(w.limits.maxDepth) + sub);
    return std::nullopt;
}

// The step down: the next 257 must name `sub`, and its listing needs a data
// channel before the CWD.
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

// The data channel rows that end in the CWD into the directory being entered.
Rows changeDirectoryRows(const QString& pasvStep, const QString& notPasvStep, const QString& portStep)
{
    return dataRows(pasvStep, notPasvStep, portStep, [](FTPSessionClass& s, const Reply&) {
        return Next::send(QStringLiteral("CWD"), QStringLiteral("CWD ") + s.CurrentWorkingDirectory,
                          QStringLiteral("Change directory to: ") + s.CurrentWorkingDirectory);
    });
}

// The logon of a tree walk in a session of its own; PASS 230 leads on to
// `afterPass` (the trees do not change to the server directory there).
Rows treeLogon(RowAction afterPass, Codes connectCodes = Codes::of({220, 530}))
{
    ftp::LogonOptions options;
    options.connectCodes = connectCodes;
    options.userCodes = Codes::of({331, 230});
    options.afterPass = std::move(afterPass);
    return ftp::logonPrefix(options);
}

Next typeAscii(FTPSessionClass&, const Reply&)
{
    return Next::send(QStringLiteral("TYPE"), QStringLiteral("TYPE A"),
                      QStringLiteral("Change transfer type to ASCII."));
}

// ---- download --------------------------------------------------------------

Next downloadStart(FTPSessionClass& s)
{
    beginWalk(s);
    if (auto bad = checkTop(s.GetServerDirectoryPathName()))
        return *bad;
    if (!isRealFolder(s.GetLocalDirectoryPathName()))
        return fail(QStringLiteral("The local folder does not exist: ") + s.GetLocalDirectoryPathName());
    return openData(s, QStringLiteral("PASV"), QStringLiteral("NOTPASV"), QStringLiteral("Passive Mode"));
}

Next downloadFirstDirectory(FTPSessionClass& s)
{
    const QString top = s.GetServerDirectoryPathName();
    const QString folder = makeChildFolder(s.GetLocalDirectoryPathName(), GetFileFromPath(top));
    if (folder.isEmpty())
        return fail(QStringLiteral("Cannot make the local folder ") + s.GetLocalDirectoryPathName() +
                    GetFileFromPath(top));
    s.SetLocalDirectoryPathName(folder);
    walk(s).expected = top;
    return Next::send(QStringLiteral("CWD"), QStringLiteral("CWD ") + top,
                      QStringLiteral("Change directory to: ") + top);
}

Rows downloadWalkRows(const Finish& done)
{
    Rows r = dataRows(QStringLiteral("PASV"), QStringLiteral("NOTPASV"), QStringLiteral("PORT"),
                      [](FTPSessionClass& s, const Reply&) { return downloadFirstDirectory(s); });
    r.push_back({QStringLiteral("CWD"), Codes::of({250}), [](FTPSessionClass&, const Reply&) {
                     return Next::send(QStringLiteral("PWD"), QStringLiteral("PWD"),
                                       QStringLiteral("Get working directory for "));
                 }});
    r += listingRows(false, [](FTPSessionClass& s) {
        nextPortWhenActive(s);
        return Next::internal(QStringLiteral("GETFILELOOP"));
    });
    r.push_back({QStringLiteral("GETFILELOOP"), Codes::of({200}), [](FTPSessionClass& s, const Reply&) {
                     return Next::send(QStringLiteral("NEXTTYPE"), QStringLiteral("TYPE ") + s.FTPTransferType,
                                       QStringLiteral("Handle File Loop Change transfer type."));
                 }});
    r.push_back({QStringLiteral("NEXTTYPE"), Codes::of({200}), [](FTPSessionClass& s, const Reply&) {
                     return openData(s, QStringLiteral("NEXTPASV"), QStringLiteral("NEXTNOTPASV"),
                                     QStringLiteral("Passive Mode"));
                 }});
    r += dataRows(QStringLiteral("NEXTPASV"), QStringLiteral("NEXTNOTPASV"), QStringLiteral("NEXTPORT"),
                  [](FTPSessionClass& s, const Reply&) {
                      const int index = GetCurrentDirectoryIndex(s.DirList, s.CurrentWorkingDirectory);
                      const QString name = index < 0 ? QString() : s.DirList[size_t(index)].GetNextFileName();
                      if (name.isEmpty())
                          return Next::internal(QStringLiteral("NEXTSUBDIR"));
                      s.dataSocket()->setRole(DataRole::Download);
                      // Written to a temporary name inside the folder, put in
                      // place only once whole.
                      if (!s.dataSocket()->PutFileName(name))
                          return Next::stay();
                      s.DirList[size_t(index)].DeleteFile(name);
                      const QString path = s.CurrentWorkingDirectory + QLatin1Char('/') + name;
                      return Next::send(QStringLiteral("GETFILE"), QStringLiteral("RETR ") + path,
                                        QStringLiteral("Get file ") + path);
                  });
    const auto fileStatus = ftp::fixed(QStringLiteral("Get file "));
    r += ftp::transferStep(QStringLiteral("GETFILE"), QStringLiteral("FILEEND"), fileStatus);
    r += ftp::drainStep(QStringLiteral("FILEEND"), fileStatus, [](FTPSessionClass& s, const Reply&) {
        if (!s.dataSocket()->commitDownload())
            return Next::stay();
        const int index = GetCurrentDirectoryIndex(s.DirList, s.CurrentWorkingDirectory);
        if (index >= 0 && s.DirList[size_t(index)].GetFileCount() >= 0) {
            nextPortWhenActive(s);
            return Next::internal(QStringLiteral("GETFILELOOP"));
        }
        return Next::internal(QStringLiteral("NEXTSUBDIR"));
    });
    r.push_back({QStringLiteral("NEXTSUBDIR"), Codes::of({200}), [](FTPSessionClass& s, const Reply&) {
                     const int index = GetCurrentDirectoryIndex(s.DirList, s.CurrentWorkingDirectory);
                     const QString sub = index < 0 ? QString() : s.DirList[size_t(index)].GetNextSubDirectoryName();
                     if (auto stop = noDeeper(s, sub))
                         return *stop;
                     const QString folder = makeChildFolder(s.GetLocalDirectoryPathName(), GetFileFromPath(sub));
                     if (folder.isEmpty())
                         return fail(QStringLiteral("Cannot make the local folder ") + s.GetLocalDirectoryPathName() +
                                     GetFileFromPath(sub));
                     s.SetLocalDirectoryPathName(folder);
                     return enterSubdirectory(s, sub, QStringLiteral("NEXTSUBPASV"), QStringLiteral("NEXTSUBNOTPASV"),
                                              QStringLiteral("Handle Subdirectory Passive Mode"));
                 }});
    r += changeDirectoryRows(QStringLiteral("NEXTSUBPASV"), QStringLiteral("NEXTSUBNOTPASV"),
                             QStringLiteral("NEXTSUBPORT"));
    r.push_back({QStringLiteral("PARENT"), Codes::of({250}), [done](FTPSessionClass& s, const Reply&) {
                     const int index = GetCurrentDirectoryIndex(s.DirList, s.CurrentWorkingDirectory);
                     if (index < 0)
                         return fail(QStringLiteral("No record for the directory ") + s.CurrentWorkingDirectory);
                     const QString parent = s.DirList[size_t(index)].GetParentDirectoryName();
                     s.DirList.erase(s.DirList.begin() + index);
                     if (s.DirList.empty())
                         return done(s);
                     walk(s).expected = parent;
                     return Next::send(QStringLiteral("PARENTPWD"), QStringLiteral("PWD"),
                                       QStringLiteral("Handle parent directory Get working directory for "));
                 }});
    r.push_back({QStringLiteral("PARENTPWD"), Codes::of({257}), [](FTPSessionClass& s, const Reply& reply) {
                     if (auto bad = checkWhere(s, reply))
                         return *bad;
                     TreeWalk& w = walk(s);
                     // The local side climbs with the server, never above the
                     // folder made for the top.
                     if (w.depth <= 0)
                         return fail(QStringLiteral("The walk tried to climb above its top folder."));
                     --w.depth;
                     s.SetLocalDirectoryPathName(UpOneLocalDirectory(s.GetLocalDirectoryPathName()));
                     return Next::internal(QStringLiteral("NEXTSUBDIR"));
                 }});
    return r;
}

}  // namespace

void setTreeLimits(const TreeLimits& limits) { g_limits = limits; }

namespace {

void prepareDownload(FTPSessionClass& s)
{
    s.DirList.clear();
    s.DirList.emplace_back(s.GetServerDirectoryPathName(), QString());
    s.CurrentDirectoryIndex = 0;
}

void prepareDeletion(FTPSessionClass& s, const QString& top)
{
    s.DeleteDirectory = top;
    s.DirList.clear();
    s.DirList.emplace_back(top, QString());
    s.CurrentDirectoryIndex = 0;
}

// The frame the walks on the open connection share; the own-session forms
// get theirs from ftp::ownSession.
Machine openConnectionTree(const QString& type, DataRole role, const QString& startStatus)
{
    Machine m;
    m.type = type;
    m.filter = FinalLineFilter::NotHyphen;
    m.role = role;
    m.startStatus = ftp::fixed(startStatus);
    return m;
}

}  // namespace

Machine treeDownloadMachine()
{
    Machine m =
        openConnectionTree(ftp::kGetDir, DataRole::TreeListing, QStringLiteral("Start Get Directory Sequence"));
    m.firstStep = QStringLiteral("Start");
    m.prepare = [](FTPSessionClass& s, const QString&) { prepareDownload(s); };
    m.rows.push_back(
        {QStringLiteral("START"), Codes::any(), [](FTPSessionClass& s, const Reply&) { return downloadStart(s); }});
    m.rows += downloadWalkRows(succeedWith(kDirectoryTransferComplete));
    return m;
}

namespace {

// ---- deletion --------------------------------------------------------------

Next deletionStart(FTPSessionClass& s)
{
    beginWalk(s);
    // The walk deletes the directory the server is in, so that directory
    // must be the one the caller named: never the login directory or "/" by
    // mistake.
    if (auto bad = checkTop(s.DeleteDirectory))
        return *bad;
    walk(s).expected = s.DeleteDirectory;
    return openData(s, QStringLiteral("PASV"), QStringLiteral("NOTPASV"), QStringLiteral("Passive Mode"));
}

Next askWhere(FTPSessionClass&, const Reply&)
{
    return Next::send(QStringLiteral("PWD"), QStringLiteral("PWD"), QStringLiteral("Get working directory for "));
}

// `firstDirectory` runs once the first data channel is set up: the walk on
// the open connection asks where it is, the own session changes there first.
Rows deletionWalkRows(RowAction firstDirectory, const Finish& done)
{
    Rows r = dataRows(QStringLiteral("PASV"), QStringLiteral("NOTPASV"), QStringLiteral("PORT"), firstDirectory);
    // A link is removed as what it is, a name in this directory; what it
    // points to is never entered.
    r += listingRows(true, [](FTPSessionClass&) { return Next::internal(QStringLiteral("DELETEFILELOOP")); });
    r.push_back({QStringLiteral("DELETEFILELOOP"), Codes::of({200}), [](FTPSessionClass& s, const Reply&) {
                     const int index = GetCurrentDirectoryIndex(s.DirList, s.CurrentWorkingDirectory);
                     s.CurrentDirectoryIndex = index;
                     if (index < 0 || s.DirList[size_t(index)].GetFileCount() < 0)
                         return Next::internal(QStringLiteral("NEXTSUBDIR"));
                     const QString name = s.DirList[size_t(index)].GetNextFileName();
                     s.DirList[size_t(index)].DeleteFile(name);
                     const QString path = s.CurrentWorkingDirectory + QLatin1Char('/') + name;
                     return Next::send(QStringLiteral("DELETE"), QStringLiteral("DELE ") + path,
                                       QStringLiteral("Delete: ") + path);
                 }});
    r.push_back({QStringLiteral("DELETE"), Codes::of({250}),
                 [](FTPSessionClass&, const Reply&) { return Next::internal(QStringLiteral("DELETEFILELOOP")); }});
    r.push_back({QStringLiteral("NEXTSUBDIR"), Codes::of({200}), [](FTPSessionClass& s, const Reply&) {
                     const int index = GetCurrentDirectoryIndex(s.DirList, s.CurrentWorkingDirectory);
                     s.CurrentDirectoryIndex = index;
                     const QString sub = index < 0 ? QString() : s.DirList[size_t(index)].GetNextSubDirectoryName();
                     if (auto stop = noDeeper(s, sub))
                         return *stop;
                     return enterSubdirectory(s, sub, QStringLiteral("NEXTPASV"), QStringLiteral("NEXTNOTPASV"),
                                              QStringLiteral("Passive Mode"));
                 }});
    r += changeDirectoryRows(QStringLiteral("NEXTPASV"), QStringLiteral("NEXTNOTPASV"), QStringLiteral("NEXTPORT"));
    r.push_back({QStringLiteral("CWD"), Codes::of({250}), askWhere});
    r.push_back({QStringLiteral("PARENT"), Codes::of({250}), [](FTPSessionClass& s, const Reply&) {
                     TreeWalk& w = walk(s);
                     const int index = GetCurrentDirectoryIndex(s.DirList, s.CurrentWorkingDirectory);
                     if (index < 0)
                         return fail(QStringLiteral("No record for the directory ") + s.CurrentWorkingDirectory);
                     const QString path = s.DirList[size_t(index)].GetName();
                     const QString parent = s.DirList[size_t(index)].GetParentDirectoryName();
                     s.DirList.erase(s.DirList.begin() + index);
                     if (s.DirList.empty())
                         return Next::send(QStringLiteral("REMOVETOPDIR"), QStringLiteral("RMD ") + path,
                                           QStringLiteral("Deleting ") + path);
                     const int parentIndex = GetCurrentDirectoryIndex(s.DirList, parent);
                     if (parentIndex < 0 || w.depth <= 0)
                         return fail(QStringLiteral("The walk tried to climb above its top directory."));
                     s.DirList[size_t(parentIndex)].DeleteSubDirectory(path);
                     s.CurrentDirectoryIndex = parentIndex;
                     --w.depth;
                     w.expected = parent;
                     return Next::send(QStringLiteral("REMOVESUBDIR"), QStringLiteral("RMD ") + path,
                                       QStringLiteral("Deleting ") + path);
                 }});
    r.push_back({QStringLiteral("REMOVESUBDIR"), Codes::of({250}), [](FTPSessionClass&, const Reply&) {
                     return Next::send(QStringLiteral("PARENTPWD"), QStringLiteral("PWD"),
                                       QStringLiteral("Get working directory for "));
                 }});
    r.push_back({QStringLiteral("PARENTPWD"), Codes::of({257}), [](FTPSessionClass& s, const Reply& reply) {
                     if (auto bad = checkWhere(s, reply))
                         return *bad;
                     return Next::internal(QStringLiteral("NEXTSUBDIR"));
                 }});
    r.push_back({QStringLiteral("REMOVETOPDIR"), Codes::of({250}),
                 [done](FTPSessionClass& s, const Reply&) { return done(s); }});
    return r;
}

// ---- upload ----------------------------------------------------------------

// Builds the plan of the local folder. The session's Paths run parallel to
// it (the data channel opens Paths[CurrentFileIndex] for each file); what
// each entry is lives in the plan, never in a name.
std::optional<Next> makePlan(FTPSessionClass& s)
{
    beginWalk(s);
    TreeWalk& w = walk(s);
    UploadPlan plan = GetFiles(s.GetLocalDirectoryPathName(), PlanLimits{w.limits.maxDepth, w.limits.maxEntries});
    if (!plan.error.isEmpty())
        return Next::end(plan.error);
    for (const QString& line : plan.skipped)
        note(s, line);
    w.plan = std::move(plan.entries);
    s.Paths.clear();
    for (const UploadEntry& e : w.plan)
        s.Paths.append(e.kind == UploadEntry::Kind::File ? e.path : QString());
    s.FileCount = int(w.plan.size()) - 1;
    // The top folder's own entry is passed over: its items go into the
    // server's current directory.
    s.CurrentFileIndex = 1;
    return std::nullopt;
}

Rows uploadWalkRows(const Finish& done)
{
    Rows r;
    r.push_back({QStringLiteral("TYPE"), Codes::of({200}),
                 [](FTPSessionClass&, const Reply&) { return Next::internal(QStringLiteral("LOOP")); }});
    r.push_back({QStringLiteral("LOOP"), Codes::of({200}), [](FTPSessionClass& s, const Reply&) {
                     return openData(s, QStringLiteral("PASV"), QStringLiteral("NOTPASV"),
                                     QStringLiteral("Passive Mode"));
                 }});
    // The 227 only notes the port: a file entry connects to it at SENDFILE.
    r.push_back({QStringLiteral("PASV"), Codes::of({227}), [](FTPSessionClass& s, const Reply& reply) {
                     const std::optional<quint16> port = ftp::passivePort(reply.line);
                     if (!port)
                         return Next::end(QStringLiteral("Error: Unusable passive mode reply: ") + reply.line);
                     walk(s).passivePort = *port;
                     return Next::internal(QStringLiteral("SENDFILE"));
                 }});
    r.push_back({QStringLiteral("NOTPASV"), Codes::of({200}), [](FTPSessionClass& s, const Reply&) {
                     const QString argument = s.BuildPortString();
                     if (argument.isEmpty())
                         return fail(QStringLiteral("The control connection has no IPv4 address for PORT."));
                     if (!s.ListenForData())
                         return Next::stay();
                     return Next::send(QStringLiteral("PORT"), QStringLiteral("PORT ") + argument,
                                       QStringLiteral("Set data port to: ") + QString::number(s.DataPort));
                 }});
    r.push_back({QStringLiteral("PORT"), Codes::of({200}),
                 [](FTPSessionClass&, const Reply&) { return Next::internal(QStringLiteral("SENDFILE")); }});
    r.push_back({QStringLiteral("SENDFILE"), Codes::of({200}), [](FTPSessionClass& s, const Reply&) {
                     TreeWalk& w = walk(s);
                     if (s.CurrentFileIndex < 1 || s.CurrentFileIndex >= int(w.plan.size()))
                         return fail(QStringLiteral("The upload plan has no entry %1.").arg(s.CurrentFileIndex));
                     const UploadEntry& e = w.plan[size_t(s.CurrentFileIndex)];
                     switch (e.kind) {
                     case UploadEntry::Kind::Up:
                         return Next::send(QStringLiteral("UPDIR"), QStringLiteral("CDUP"),
                                           QStringLiteral("Going up one directory level."));
                     case UploadEntry::Kind::Folder:
                         return Next::send(QStringLiteral("USERDIR"), QStringLiteral("CWD ") + e.name,
                                           QStringLiteral("Change directory to: ") + e.name);
                     case UploadEntry::Kind::File:
                         break;
                     }
                     s.dataSocket()->setRole(DataRole::Upload);
                     if (!s.dataSocket()->PutFileName(e.name))
                         return Next::stay();
                     if (s.PassiveMode)
                         s.SetPassivePort(w.passivePort);
                     return Next::send(QStringLiteral("STOR"), QStringLiteral("STOR ") + e.name,
                                       QStringLiteral("Send file ") + e.name);
                 }});
    const auto advance = [](FTPSessionClass& s, const Reply&) {
        ++s.CurrentFileIndex;
        return Next::internal(QStringLiteral("NEXT"));
    };
    r.push_back({QStringLiteral("UPDIR"), Codes::of({250}), advance});
    r.push_back({QStringLiteral("USERDIR"), Codes::of({250}), advance});
    r.push_back({QStringLiteral("USERDIR"), Codes::of({550}), [](FTPSessionClass& s, const Reply&) {
                     const QString name = walk(s).plan[size_t(s.CurrentFileIndex)].name;
                     return Next::send(QStringLiteral("MAKEDIR"), QStringLiteral("MKD ") + name,
                                       QStringLiteral("Create directory: ") + name);
                 }});
    r.push_back({QStringLiteral("MAKEDIR"), Codes::of({257}), [](FTPSessionClass& s, const Reply&) {
                     const QString name = walk(s).plan[size_t(s.CurrentFileIndex)].name;
                     return Next::send(QStringLiteral("USERDIR"), QStringLiteral("CWD ") + name,
                                       QStringLiteral("Change directory to: ") + name);
                 }});
    r.push_back({QStringLiteral("STOR"), Codes::of({150, 125}), [](FTPSessionClass& s, const Reply&) {
                     // The file goes out once the server has taken STOR.
                     s.dataSocket()->startUpload();
                     s.dataSocket()->Poll();
                     return Next::stay();
                 }});
    r.push_back(
        {QStringLiteral("STOR"), Codes::of({226, 250}), [](FTPSessionClass& s, const Reply&) {
             const UploadEntry& e = walk(s).plan[size_t(s.CurrentFileIndex)];
             const qint64 sent = s.dataSocket()->bytesSent();
             if (sent != e.size)
                 note(s,
                      QStringLiteral("Changed while it was sent (%1 bytes planned, %2 sent): ").arg(e.size).arg(sent) +
                          e.path);
             ++s.CurrentFileIndex;
             nextPortWhenActive(s);
             return Next::internal(QStringLiteral("NEXT"));
         }});
    r.push_back({QStringLiteral("NEXT"), Codes::any(), [done](FTPSessionClass& s, const Reply&) {
                     if (s.CurrentFileIndex <= s.FileCount)
                         return Next::internal(QStringLiteral("LOOP"));
                     return done(s);
                 }});
    return r;
}

}  // namespace

Machine treeDeletionMachine()
{
    Machine m = openConnectionTree(ftp::kDeleteDir, DataRole::TreeListing,
                                   QStringLiteral("Start Delete Directory Sequence"));
    m.prepare = [](FTPSessionClass& s, const QString&) { prepareDeletion(s, s.GetServerDirectoryPathName()); };
    m.rows.push_back(
        {QStringLiteral("START"), Codes::any(), [](FTPSessionClass& s, const Reply&) { return deletionStart(s); }});
    m.rows += deletionWalkRows(askWhere, succeedWith(kDirectoryDeleted));
    return m;
}

Machine treeUploadMachine()
{
    Machine m =
        openConnectionTree(ftp::kPutDir, DataRole::Upload, QStringLiteral("Start Put Directory Sequence"));
    m.firstStep = QStringLiteral("GETFILES");
    // The plan is built fresh by the first step: nothing an earlier
    // operation left in the name queue can shift it.
    m.prepare = [](FTPSessionClass& s, const QString&) { s.Paths.clear(); };
    m.rows.push_back({QStringLiteral("GETFILES"), Codes::any(), [](FTPSessionClass& s, const Reply&) {
                          if (auto bad = makePlan(s))
                              return *bad;
                          return Next::send(QStringLiteral("TYPE"), QStringLiteral("TYPE ") + s.FTPTransferType,
                                            QStringLiteral("Change transfer type."));
                      }});
    m.rows += uploadWalkRows(succeedWith(kDirectoryTransferComplete));
    return m;
}

// The own-session forms: the same walks behind the logon, ending in QUIT.

Machine ownTreeDownloadMachine()
{
    Machine m = ftp::ownSession(ftp::kGetDirOwnSession, FinalLineFilter::NotHyphen, DataRole::TreeListing,
                                 QStringLiteral("Start Get Directory Sequence"), kDirectoryTransferComplete);
    m.prepare = [](FTPSessionClass& s, const QString&) { prepareDownload(s); };
    // No CWD after the logon: the walk's first CWD is to the top. The first
    // listing runs under ASCII, the files under the session's type.
    m.rows += treeLogon(typeAscii);
    m.rows.push_back(
        {QStringLiteral("TYPE"), Codes::of({200}), [](FTPSessionClass& s, const Reply&) { return downloadStart(s); }});
    m.rows += downloadWalkRows(sendQuit);
    return m;
}

Machine ownTreeDeletionMachine()
{
    Machine m = ftp::ownSession(ftp::kDeleteDirOwnSession, FinalLineFilter::NotHyphen, DataRole::TreeListing,
                                 QStringLiteral("Start Delete Directory Sequence"), kDirectoryDeleted);
    m.prepare = [](FTPSessionClass& s, const QString&) {
        QString top = s.GetServerDirectoryPathName();
        if (!top.startsWith(QLatin1Char('/')))
            top.prepend(QLatin1Char('/'));
        prepareDeletion(s, top);
    };
    m.rows += treeLogon(typeAscii);
    m.rows.push_back(
        {QStringLiteral("TYPE"), Codes::of({200}), [](FTPSessionClass& s, const Reply&) { return deletionStart(s); }});
    // Here the walk chooses its top itself: it changes there before the
    // first PWD, which must then name it.
    m.rows += deletionWalkRows(
        [](FTPSessionClass& s, const Reply&) {
            const QString dir = s.GetServerDirectoryPathName();
            return Next::send(QStringLiteral("CWD"), QStringLiteral("CWD ") + dir,
                              QStringLiteral("Change directory to: ") + dir);
        },
        sendQuit);
    return m;
}

Machine ownTreeUploadMachine()
{
    Machine m = ftp::ownSession(ftp::kPutDirOwnSession, FinalLineFilter::NotHyphen, DataRole::Upload,
                                 QStringLiteral("Start Put Directory Sequence"), kDirectoryTransferComplete);
    m.prepare = [](FTPSessionClass& s, const QString&) { s.Paths.clear(); };
    // The plan is made when the server greets, before the logon, so a
    // missing local folder ends the session before any command.
    m.firstStep = QStringLiteral("GETFILES");
    m.rows.push_back({QStringLiteral("GETFILES"), Codes::any(), [](FTPSessionClass& s, const Reply&) {
                          if (auto bad = makePlan(s))
                              return *bad;
                          return Next::internal(QStringLiteral("CONNECT"));
                      }});
    const auto toServerDirectory = [](FTPSessionClass& s, const Reply&) {
        const QString dir = s.GetServerDirectoryPathName();
        return Next::send(QStringLiteral("SERVERDIR"), QStringLiteral("CWD ") + dir,
                          QStringLiteral("Change directory to: ") + dir);
    };
    m.rows += treeLogon(toServerDirectory, Codes::of({200, 220, 530}));
    m.rows.push_back({QStringLiteral("SERVERDIR"), Codes::of({250}), [](FTPSessionClass& s, const Reply&) {
                          return Next::send(QStringLiteral("TYPE"), QStringLiteral("TYPE ") + s.FTPTransferType,
                                            QStringLiteral("Change transfer type."));
                      }});
    m.rows.push_back({QStringLiteral("SERVERDIR"), Codes::of({550}), [](FTPSessionClass& s, const Reply&) {
                          const QString dir = s.GetServerDirectoryPathName();
                          return Next::send(QStringLiteral("MAKETOPDIR"), QStringLiteral("MKD ") + dir,
                                            QStringLiteral("Create directory: ") + dir);
                      }});
    m.rows.push_back({QStringLiteral("MAKETOPDIR"), Codes::of({257}), toServerDirectory});
    m.rows += uploadWalkRows(sendQuit);
    return m;
}

void registerTreeMachines(MachineRegistry& registry)
{
    registry.add(treeDownloadMachine());
    registry.add(treeDeletionMachine());
    registry.add(treeUploadMachine());
    registry.add(ownTreeDownloadMachine());
    registry.add(ownTreeDeletionMachine());
    registry.add(ownTreeUploadMachine());
}
