// The tree download, on the open connection ("GetDirImmediate") and in a
// session of its own ("GetDir"): every file of a server tree into new local
// folders, each name made local only as one plain name inside the target.

#include "ftp/core/FTPDataSocket.h"
#include "ftp/core/FTPRowBuilders.h"
#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPSessionTypes.h"
#include "ftp/tree_ops/TreeWalkRows.h"

using namespace ftp;

namespace {

void prepareDownload(FTPSessionClass& s)
{
    s.DirList.clear();
    s.DirList.emplace_back(s.GetServerDirectoryPathName(), QString());
    s.CurrentDirectoryIndex = 0;
}

Next downloadFirstDirectory(FTPSessionClass& s);

Next downloadStart(FTPSessionClass& s)
{
    beginWalk(s);
    if (auto bad = checkTop(s, s.GetServerDirectoryPathName()))
        return *bad;
    // The walk holds the local folder from here on: every folder it makes
    // and file it writes is made relative to the one it stands in. The user
    // chose this folder, so it may be reached through a link of theirs, as
    // the upload's is; links met below it are never followed.
    s.LocalFolders.clear();
    s.LocalFolders.push_back(platform::FolderHandle::open(s.GetLocalDirectoryPathName(), true));
    if (!s.LocalFolders.back().isOpen())
        return fail(QStringLiteral("The local folder does not exist: ") + s.GetLocalDirectoryPathName());
    return downloadFirstDirectory(s);
}

// Makes (or reuses) the local folder `name` in the one the walk stands in
// and steps into it; false when it can't be made or is no real folder.
bool enterLocalFolder(FTPSessionClass& s, const QString& name)
{
    if (s.LocalFolders.empty())
        return false;
    platform::FolderHandle folder = makeChildFolder(s.LocalFolders.back(), name);
    if (!folder.isOpen())
        return false;
    s.LocalFolders.push_back(std::move(folder));
    QString path = s.GetLocalDirectoryPathName();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    s.SetLocalDirectoryPathName(path + name + QLatin1Char('/'));
    return true;
}

Next downloadFirstDirectory(FTPSessionClass& s)
{
    const QString top = s.GetServerDirectoryPathName();
    if (!enterLocalFolder(s, GetFileFromPath(top)))
        return fail(QStringLiteral("Cannot make the local folder ") + s.GetLocalDirectoryPathName() +
                    GetFileFromPath(top));
    walk(s).expected = top;
    return Next::send(QStringLiteral("CWD"), QStringLiteral("CWD ") + top,
                      QStringLiteral("Change directory to: ") + top);
}

// The next subdirectory whose local folder could be made (the local side
// now stands in it), or "" when none is left. One the local disk refuses is
// skipped with all it holds.
QString nextLocalSubdirectory(FTPSessionClass& s)
{
    for (;;) {
        const int index = GetCurrentDirectoryIndex(s.DirList, s.CurrentWorkingDirectory);
        if (index < 0)
            return {};
        const QString sub = s.DirList[size_t(index)].GetNextSubDirectoryName();
        if (sub.isEmpty())
            return {};
        const QString name = s.localNameOf(GetFileFromPath(sub));
        if (enterLocalFolder(s, name))
            return sub;
        skip(s, QStringLiteral("Skipped (the local folder cannot be made): ") +
                    printable(s.GetLocalDirectoryPathName() + name));
        s.DirList[size_t(index)].DeleteSubDirectory(sub);
        const int subIndex = GetCurrentDirectoryIndex(s.DirList, sub);
        if (subIndex >= 0)
            s.DirList.erase(s.DirList.begin() + subIndex);
    }
}

Rows downloadWalkRows(const Finish& done)
{
    Rows r;
    r.push_back({QStringLiteral("CWD"), Codes::of({250}), [](FTPSessionClass&, const Reply&) {
                     return Next::send(QStringLiteral("PWD"), QStringLiteral("PWD"),
                                       QStringLiteral("Get working directory for "));
                 }});
    r += listingRows(false, true, [](FTPSessionClass&) { return Next::internal(QStringLiteral("GETFILELOOP")); });
    // The file's type goes out before its data channel is asked for; a
    // folder without files of its own asks for none.
    r.push_back({QStringLiteral("GETFILELOOP"), Codes::of({200}), [](FTPSessionClass& s, const Reply&) {
                     const int index = GetCurrentDirectoryIndex(s.DirList, s.CurrentWorkingDirectory);
                     if (index < 0 || s.DirList[size_t(index)].GetFileCount() < 0)
                         return Next::internal(QStringLiteral("NEXTSUBDIR"));
                     return ftp::sendType(s, QStringLiteral("NEXTTYPE"),
                                          QStringLiteral("Handle File Loop Change transfer type."));
                 }});
    r.push_back({QStringLiteral("NEXTTYPE"), Codes::of({200}), [](FTPSessionClass& s, const Reply&) {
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
                     walk(s).current = path;
                     return openDataFor(s, QStringLiteral("NEXT"),
                                        {QStringLiteral("GETFILE"), QStringLiteral("RETR ") + path,
                                         QStringLiteral("Get file ") + path, DataRole::Download});
                 }});
    r += dataCommandRows(QStringLiteral("NEXT"));
    const auto fileStatus = ftp::fixed(QStringLiteral("Get file "));
    r += ftp::transferStep(QStringLiteral("GETFILE"), QStringLiteral("FILEEND"), fileStatus);
    const auto nextFile = [](FTPSessionClass& s) {
        const int index = GetCurrentDirectoryIndex(s.DirList, s.CurrentWorkingDirectory);
        if (index >= 0 && s.DirList[size_t(index)].GetFileCount() >= 0)
            return Next::internal(QStringLiteral("GETFILELOOP"));
        return Next::internal(QStringLiteral("NEXTSUBDIR"));
    };
    r += ftp::drainStep(QStringLiteral("FILEEND"), fileStatus, [nextFile](FTPSessionClass& s, const Reply&) {
        if (!s.dataSocket()->commitDownload())
            return Next::stay();
        return nextFile(s);
    });
    // A name only the name list showed may be a folder: refused, it is left
    // out; any other file refused ends the walk as ever.
    r.push_back({QStringLiteral("GETFILE"), Codes::firstDigit(5), [nextFile](FTPSessionClass& s, const Reply& reply) {
                     if (!skipNameOnly(s, walk(s).current, reply))
                         return Next::end(s.rejectText(reply.line, RejectLineEnd::Platform));
                     s.dataSocket()->discardDownload();
                     s.dataSocket()->setRole(DataRole::None);
                     s.dataSocket()->Abort();
                     return nextFile(s);
                 }});
    r.push_back({QStringLiteral("NEXTSUBDIR"), Codes::of({200}), [](FTPSessionClass& s, const Reply&) {
                     const QString sub = nextLocalSubdirectory(s);
                     if (auto stop = noDeeper(s, sub))
                         return *stop;
                     return enterSubdirectory(s, sub);
                 }});
    r.push_back({QStringLiteral("PARENT"), Codes::of({250}), [done](FTPSessionClass& s, const Reply&) {
                     const int index = GetCurrentDirectoryIndex(s.DirList, s.CurrentWorkingDirectory);
                     if (index < 0)
                         return fail(QStringLiteral("No record for the directory ") + s.CurrentWorkingDirectory);
                     const QString parent = s.DirList[size_t(index)].GetParentDirectoryName();
                     s.DirList.erase(s.DirList.begin() + index);
                     if (s.DirList.empty())
                         return finishWalk(s, QStringLiteral("transfer"), done);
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
                     if (s.LocalFolders.size() > 1)
                         s.LocalFolders.pop_back();
                     s.SetLocalDirectoryPathName(UpOneLocalDirectory(s.GetLocalDirectoryPathName()));
                     return Next::internal(QStringLiteral("NEXTSUBDIR"));
                 }});
    return r;
}

}  // namespace

Machine treeDownloadMachine()
{
    Machine m = openConnectionTree(ftp::kGetDir, DataRole::TreeListing, QStringLiteral("Start Get Directory Sequence"));
    m.firstStep = QStringLiteral("Start");
    m.prepare = [](FTPSessionClass& s, const QString&) { prepareDownload(s); };
    m.rows.push_back(
        {QStringLiteral("START"), Codes::any(), [](FTPSessionClass& s, const Reply&) { return downloadStart(s); }});
    m.rows += downloadWalkRows(succeedWith(kDirectoryTransferComplete));
    return m;
}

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
