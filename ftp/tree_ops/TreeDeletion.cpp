// The tree deletion, on the open connection ("DeleteDirImmediate") and in a
// session of its own ("DeleteDir"): every file, link and folder of a server
// tree, deepest first, links removed as names and never entered.

#include "ftp/core/FTPRowBuilders.h"
#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPSessionTypes.h"
#include "ftp/tree_ops/TreeWalkRows.h"

using namespace ftp;

namespace {

void prepareDeletion(FTPSessionClass& s, const QString& top)
{
    s.DeleteDirectory = top;
    s.DirList.clear();
    s.DirList.emplace_back(top, QString());
    s.CurrentDirectoryIndex = 0;
}

// `firstDirectory` then runs: the walk on the open connection asks where it
// is, the own session changes there first.
Next deletionStart(FTPSessionClass& s, const Reply& reply, const RowAction& firstDirectory)
{
    beginWalk(s);
    // The walk deletes the directory the server is in, so that directory
    // must be the one the caller named: never the login directory or "/" by
    // mistake.
    if (auto bad = checkTop(s, s.DeleteDirectory))
        return *bad;
    walk(s).expected = s.DeleteDirectory;
    return firstDirectory(s, reply);
}

Next askWhere(FTPSessionClass&, const Reply&)
{
    return Next::send(QStringLiteral("PWD"), QStringLiteral("PWD"), QStringLiteral("Get working directory for "));
}

Rows deletionWalkRows(const Finish& done)
{
    Rows r;
    // A link is removed as what it is, a name in this directory; what it
    // points to is never entered.
    r += listingRows(true, false, [](FTPSessionClass&) { return Next::internal(QStringLiteral("DELETEFILELOOP")); });
    r.push_back({QStringLiteral("DELETEFILELOOP"), Codes::of({200}), [](FTPSessionClass& s, const Reply&) {
                     const int index = GetCurrentDirectoryIndex(s.DirList, s.CurrentWorkingDirectory);
                     s.CurrentDirectoryIndex = index;
                     if (index < 0 || s.DirList[size_t(index)].GetFileCount() < 0)
                         return Next::internal(QStringLiteral("NEXTSUBDIR"));
                     const QString name = s.DirList[size_t(index)].GetNextFileName();
                     s.DirList[size_t(index)].DeleteFile(name);
                     const QString path = s.CurrentWorkingDirectory + QLatin1Char('/') + name;
                     walk(s).current = path;
                     return Next::send(QStringLiteral("DELETE"), QStringLiteral("DELE ") + path,
                                       QStringLiteral("Delete: ") + path);
                 }});
    r.push_back({QStringLiteral("DELETE"), Codes::of({250}),
                 [](FTPSessionClass&, const Reply&) { return Next::internal(QStringLiteral("DELETEFILELOOP")); }});
    // A name only the name list showed may be a folder: refused, it is left
    // (with the folders that hold it); any other refusal ends the walk.
    r.push_back({QStringLiteral("DELETE"), Codes::firstDigit(5), [](FTPSessionClass& s, const Reply& reply) {
                     if (!skipNameOnly(s, walk(s).current, reply))
                         return Next::end(s.rejectText(reply.line, RejectLineEnd::Platform));
                     return Next::internal(QStringLiteral("DELETEFILELOOP"));
                 }});
    r.push_back({QStringLiteral("NEXTSUBDIR"), Codes::of({200}), [](FTPSessionClass& s, const Reply&) {
                     const int index = GetCurrentDirectoryIndex(s.DirList, s.CurrentWorkingDirectory);
                     s.CurrentDirectoryIndex = index;
                     const QString sub = index < 0 ? QString() : s.DirList[size_t(index)].GetNextSubDirectoryName();
                     if (auto stop = noDeeper(s, sub))
                         return *stop;
                     return enterSubdirectory(s, sub);
                 }});
    r.push_back({QStringLiteral("CWD"), Codes::of({250}), askWhere});
    r.push_back({QStringLiteral("PARENT"), Codes::of({250}), [done](FTPSessionClass& s, const Reply&) {
                     TreeWalk& w = walk(s);
                     const int index = GetCurrentDirectoryIndex(s.DirList, s.CurrentWorkingDirectory);
                     if (index < 0)
                         return fail(QStringLiteral("No record for the directory ") + s.CurrentWorkingDirectory);
                     const QString path = s.DirList[size_t(index)].GetName();
                     const QString parent = s.DirList[size_t(index)].GetParentDirectoryName();
                     s.DirList.erase(s.DirList.begin() + index);
                     // A folder the walk could not empty is left: its RMD
                     // could only fail.
                     const bool kept = w.keep.count(path) > 0;
                     if (s.DirList.empty())
                         return kept ? finishWalk(s, QStringLiteral("deletion"), done)
                                     : Next::send(QStringLiteral("REMOVETOPDIR"), QStringLiteral("RMD ") + path,
                                                  QStringLiteral("Deleting ") + path);
                     const int parentIndex = GetCurrentDirectoryIndex(s.DirList, parent);
                     if (parentIndex < 0 || w.depth <= 0)
                         return fail(QStringLiteral("The walk tried to climb above its top directory."));
                     s.DirList[size_t(parentIndex)].DeleteSubDirectory(path);
                     s.CurrentDirectoryIndex = parentIndex;
                     --w.depth;
                     w.expected = parent;
                     if (kept)
                         return Next::send(QStringLiteral("PARENTPWD"), QStringLiteral("PWD"),
                                           QStringLiteral("Get working directory for "));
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
                 [done](FTPSessionClass& s, const Reply&) { return finishWalk(s, QStringLiteral("deletion"), done); }});
    return r;
}

}  // namespace

Machine treeDeletionMachine()
{
    Machine m =
        openConnectionTree(ftp::kDeleteDir, DataRole::TreeListing, QStringLiteral("Start Delete Directory Sequence"));
    m.prepare = [](FTPSessionClass& s, const QString&) { prepareDeletion(s, s.GetServerDirectoryPathName()); };
    m.rows.push_back({QStringLiteral("START"), Codes::any(),
                      [](FTPSessionClass& s, const Reply& reply) { return deletionStart(s, reply, askWhere); }});
    m.rows += deletionWalkRows(succeedWith(kDirectoryDeleted));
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
    // Here the walk chooses its top itself: it changes there before the
    // first PWD, which must then name it.
    m.rows.push_back({QStringLiteral("TYPE"), Codes::of({200}), [](FTPSessionClass& s, const Reply& reply) {
                          return deletionStart(s, reply, [](FTPSessionClass& own, const Reply&) {
                              const QString dir = own.GetServerDirectoryPathName();
                              return Next::send(QStringLiteral("CWD"), QStringLiteral("CWD ") + dir,
                                                QStringLiteral("Change directory to: ") + dir);
                          });
                      }});
    m.rows += deletionWalkRows(sendQuit);
    return m;
}
