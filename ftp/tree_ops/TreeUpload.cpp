// The tree upload, on the open connection ("PutDirImmediate") and in a
// session of its own ("PutDir"): a local folder's plan, checked against the
// server's encoding before anything is sent, then worked through entry by
// entry (into a folder, making it when missing; a file; up again).

#include "ftp/core/FTPDataSocket.h"
#include "ftp/core/FTPRowBuilders.h"
#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPSessionTypes.h"
#include "ftp/core/FTPWire.h"
#include "ftp/core/NameClashes.h"
#include "ftp/tree_ops/TreeWalkRows.h"

#include <map>

using namespace ftp;

namespace {

// Builds the plan of the local folder; what each entry is lives in the
// plan, never in a name. The folder is held open from here on: what is sent
// is read relative to it, the user's own link to it included.
std::optional<Next> makePlan(FTPSessionClass& s)
{
    beginWalk(s);
    TreeWalk& w = walk(s);
    s.LocalFolders.clear();
    s.LocalFolders.push_back(platform::FolderHandle::open(s.GetLocalDirectoryPathName(), true));
    UploadPlan plan = GetFiles(s.GetLocalDirectoryPathName(), PlanLimits{w.limits.maxDepth, w.limits.maxEntries});
    if (plan.error.isEmpty() && !s.LocalFolders.back().isOpen())
        plan.error = QStringLiteral("Cannot read folder: ") + s.GetLocalDirectoryPathName();
    if (!plan.error.isEmpty())
        return Next::end(plan.error);
    for (const QString& line : plan.skipped)
        skip(s, line);
    w.plan = std::move(plan.entries);
    return std::nullopt;
}

// The entry's own name on the local disk.
QByteArray localNameOf(const UploadEntry& e) { return e.localPath.mid(e.localPath.lastIndexOf('/') + 1); }

// Why a plan entry cannot go to this server at all (empty: it can).
QString unsendable(const FTPSessionClass& s, const UploadEntry& e)
{
    if (!e.readable)
        return QStringLiteral("Skipped (name is no text in the local encoding): ");
    if (!s.canEncode(e.name))
        return unwritableNameSkipped(s.ServerTextEncoding);
    return {};
}

// The plan as the server will get it, once the session's encoding is known
// and before anything is sent. A name the encoding cannot hold, or whose
// bytes are no text here, is left out (a folder with all it holds); then two
// names of one folder that would be one name on the server end the upload:
// the same in canonical form, or on a server that folds case the same in any
// letter case. Only names that will be sent are compared.
std::optional<Next> fitPlanToServer(FTPSessionClass& s)
{
    TreeWalk& w = walk(s);
    std::vector<UploadEntry> kept;
    // The names of each folder entered so far, as the server will hold them.
    std::vector<FolderNames> folders;
    w.caseChecks.clear();
    int leftOut = 0;  // > 0: inside a folder that is left out
    for (size_t i = 0; i < w.plan.size(); ++i) {
        UploadEntry& e = w.plan[i];
        // A server that declared no encoding gets a name as the bytes it has
        // on the disk, text here or not.
        if (!e.readable && s.ServerTextEncoding == ServerEncoding::Undeclared) {
            e.name = ftp::decode(ServerEncoding::Undeclared, localNameOf(e));
            e.readable = true;
        }
        if (leftOut > 0) {
            leftOut += e.kind == UploadEntry::Kind::Folder ? 1 : e.kind == UploadEntry::Kind::Up ? -1 : 0;
            continue;
        }
        if (e.kind == UploadEntry::Kind::Up) {
            if (!folders.empty()) {
                std::vector<CaseTwins> twins = folders.back().caseTwins();
                if (!twins.empty())
                    w.caseChecks[kept.size()] = std::move(twins);
                folders.pop_back();
            }
            kept.push_back(e);
            continue;
        }
        // The top folder's own entry: its items go into the server's
        // current directory, its name is never sent.
        if (i > 0) {
            const QString why = unsendable(s, e);
            if (!why.isEmpty()) {
                skip(s, why + printableBytes(e.localPath));
                if (e.kind == UploadEntry::Kind::Folder)
                    leftOut = 1;
                continue;
            }
            if (auto clash = folders.back().add({e.localPath, e.name}, s.ServerFoldsCase))
                return fail(*clash);
        }
        kept.push_back(e);
        if (e.kind == UploadEntry::Kind::Folder)
            folders.emplace_back();
    }
    w.plan = std::move(kept);
    s.FileCount = int(w.plan.size()) - 1;
    // The top folder's own entry is passed over: its items go into the
    // server's current directory.
    s.CurrentFileIndex = 1;
    return std::nullopt;
}

// Before anything is sent, names that differ only in letter case ask the
// server what it is (askSystem); else (empty) they go, and are checked once
// sent.
std::optional<Next> askSystemForTwins(FTPSessionClass& s)
{
    if (s.ServerFoldsCase || walk(s).caseChecks.empty())
        return std::nullopt;
    return askSystem();
}

// SYST's answer: on a Windows server the first pair of names it would merge
// ends the upload.
Row systemRow(RowAction then)
{
    return ftp::systemRow([](FTPSessionClass& s) { return walk(s).caseChecks.begin()->second.front(); },
                          std::move(then));
}

// The groups of names that differ only in case sent into the folder whose
// Up the walk is at.
std::vector<CaseTwins> twinsHere(FTPSessionClass& s)
{
    const auto& checks = walk(s).caseChecks;
    const auto found = checks.find(size_t(s.CurrentFileIndex));
    return found == checks.end() ? std::vector<CaseTwins>{} : found->second;
}

Next goUp(FTPSessionClass& s)
{
    if (s.LocalFolders.size() > 1)
        s.LocalFolders.pop_back();
    return Next::send(QStringLiteral("UPDIR"), QStringLiteral("CDUP"), QStringLiteral("Going up one directory level."));
}

// An entry whose local item is no longer what the plan saw (a link put in
// its place, a file gone or turned into something else) is left out, a
// folder with all it holds, and the walk goes on to the next.
Next leaveOut(FTPSessionClass& s, const UploadEntry& e, platform::ConfinedStatus why)
{
    const QString reason = why == platform::ConfinedStatus::Refused    ? QStringLiteral("symbolic link")
                           : why == platform::ConfinedStatus::Missing  ? QStringLiteral("gone")
                           : why == platform::ConfinedStatus::NotAFile ? QStringLiteral("not a file")
                                                                       : QStringLiteral("cannot be read");
    skip(s, QStringLiteral("Skipped (%1 since the walk looked): ").arg(reason) + printableBytes(e.localPath));
    // A name not sent can't have been merged with its twin.
    for (auto& [up, groups] : walk(s).caseChecks)
        for (auto& twins : groups)
            std::erase_if(twins, [&](const SentName& t) { return t.localPath == e.localPath; });
    const auto& plan = walk(s).plan;
    int inside = e.kind == UploadEntry::Kind::Folder ? 1 : 0;
    while (inside > 0 && ++s.CurrentFileIndex < int(plan.size())) {
        const UploadEntry::Kind kind = plan[size_t(s.CurrentFileIndex)].kind;
        inside += kind == UploadEntry::Kind::Folder ? 1 : kind == UploadEntry::Kind::Up ? -1 : 0;
    }
    ++s.CurrentFileIndex;
    return Next::internal(QStringLiteral("NEXT"));
}

Rows uploadWalkRows(const Finish& done)
{
    Rows r;
    r.push_back({QStringLiteral("TYPE"), Codes::of({200}),
                 [](FTPSessionClass&, const Reply&) { return Next::internal(QStringLiteral("LOOP")); }});
    // Only a file entry asks for a data channel, right before its STOR;
    // folders and the climbs need none.
    r.push_back({QStringLiteral("LOOP"), Codes::of({200}),
                 [](FTPSessionClass&, const Reply&) { return Next::internal(QStringLiteral("SENDFILE")); }});
    r.push_back({QStringLiteral("SENDFILE"), Codes::of({200}), [](FTPSessionClass& s, const Reply&) {
                     TreeWalk& w = walk(s);
                     if (s.CurrentFileIndex < 1 || s.CurrentFileIndex >= int(w.plan.size()))
                         return fail(QStringLiteral("The upload plan has no entry %1.").arg(s.CurrentFileIndex));
                     const UploadEntry& e = w.plan[size_t(s.CurrentFileIndex)];
                     switch (e.kind) {
                     case UploadEntry::Kind::Up:
                         // The folder's listing, before the walk leaves it.
                         if (w.caseChecks.count(size_t(s.CurrentFileIndex)))
                             return askTwinList(s);
                         return goUp(s);
                     case UploadEntry::Kind::Folder: {
                         int error = 0;
                         platform::FolderHandle folder = s.LocalFolders.back().openSubfolder(localNameOf(e), &error);
                         if (!folder.isOpen())
                             return leaveOut(s, e, platform::statusOfOpenError(error));
                         s.LocalFolders.push_back(std::move(folder));
                         return Next::send(QStringLiteral("USERDIR"), QStringLiteral("CWD ") + e.name,
                                           QStringLiteral("Change directory to: ") + e.name);
                     }
                     case UploadEntry::Kind::File:
                         break;
                     }
                     s.dataSocket()->setRole(DataRole::Upload);
                     const platform::ConfinedStatus opened = s.dataSocket()->PutTreeFile(e.name, localNameOf(e));
                     if (opened == platform::ConfinedStatus::Unreadable)
                         return Next::end(QStringLiteral("Cannot open file: ") + e.name);
                     if (opened != platform::ConfinedStatus::Ok)
                         return leaveOut(s, e, opened);
                     return openDataFor(s, QString(),
                                        {QStringLiteral("STOR"), QStringLiteral("STOR ") + e.name,
                                         QStringLiteral("Send file ") + e.name, DataRole::Upload});
                 }});
    r += dataCommandRows(QString());
    r += twinListRows(twinsHere, [](FTPSessionClass& s, const Reply&) {
        walk(s).caseChecks.erase(size_t(s.CurrentFileIndex));
        return goUp(s);
    });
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
             return Next::internal(QStringLiteral("NEXT"));
         }});
    r.push_back({QStringLiteral("NEXT"), Codes::any(), [done](FTPSessionClass& s, const Reply&) {
                     if (s.CurrentFileIndex <= s.FileCount)
                         return Next::internal(QStringLiteral("LOOP"));
                     return finishWalk(s, QStringLiteral("transfer"), done);
                 }});
    return r;
}

}  // namespace

Machine treeUploadMachine()
{
    Machine m = openConnectionTree(ftp::kPutDir, DataRole::Upload, QStringLiteral("Start Put Directory Sequence"));
    m.firstStep = QStringLiteral("GETFILES");
    // The plan is built fresh by the first step: nothing an earlier
    // operation left in the name queue can shift it.
    m.prepare = [](FTPSessionClass& s, const QString&) { s.Paths.clear(); };
    m.rows.push_back({QStringLiteral("GETFILES"), Codes::any(), [](FTPSessionClass& s, const Reply&) {
                          if (auto bad = makePlan(s))
                              return *bad;
                          if (auto bad = fitPlanToServer(s))
                              return *bad;
                          if (auto syst = askSystemForTwins(s))
                              return *syst;
                          return ftp::sendType(s);
                      }});
    m.rows.push_back(systemRow([](FTPSessionClass& s, const Reply&) { return ftp::sendType(s); }));
    m.rows += uploadWalkRows(succeedWith(kDirectoryTransferComplete));
    return m;
}

Machine ownTreeUploadMachine()
{
    Machine m = ftp::ownSession(ftp::kPutDirOwnSession, FinalLineFilter::NotHyphen, DataRole::Upload,
                                QStringLiteral("Start Put Directory Sequence"), kDirectoryTransferComplete);
    m.prepare = [](FTPSessionClass& s, const QString&) { s.Paths.clear(); };
    // The plan is made when the server greets, before the logon, so a
    // missing local folder ends the session before any command; it is
    // fitted to the server's encoding once that is known.
    m.firstStep = QStringLiteral("GETFILES");
    m.rows.push_back({QStringLiteral("GETFILES"), Codes::any(), [](FTPSessionClass& s, const Reply& greeting) {
                          if (auto bad = makePlan(s))
                              return *bad;
                          // CONNECT gets a made-up reply in its place.
                          ftp::noteGreeting(s, greeting);
                          return Next::internal(QStringLiteral("CONNECT"));
                      }});
    const auto toServerDirectory = [](FTPSessionClass& s, const Reply&) {
        const QString dir = s.GetServerDirectoryPathName();
        return Next::send(QStringLiteral("SERVERDIR"), QStringLiteral("CWD ") + dir,
                          QStringLiteral("Change directory to: ") + dir);
    };
    m.rows += treeLogon(
        [toServerDirectory](FTPSessionClass& s, const Reply& reply) {
            if (auto bad = fitPlanToServer(s))
                return *bad;
            if (auto syst = askSystemForTwins(s))
                return *syst;
            return toServerDirectory(s, reply);
        },
        Codes::of({200, 220, 530}));
    m.rows.push_back(systemRow(toServerDirectory));
    m.rows.push_back({QStringLiteral("SERVERDIR"), Codes::of({250}),
                      [](FTPSessionClass& s, const Reply&) { return ftp::sendType(s); }});
    m.rows.push_back({QStringLiteral("SERVERDIR"), Codes::of({550}), [](FTPSessionClass& s, const Reply&) {
                          const QString dir = s.GetServerDirectoryPathName();
                          return Next::send(QStringLiteral("MAKETOPDIR"), QStringLiteral("MKD ") + dir,
                                            QStringLiteral("Create directory: ") + dir);
                      }});
    m.rows.push_back({QStringLiteral("MAKETOPDIR"), Codes::of({257}), toServerDirectory});
    m.rows += uploadWalkRows(sendQuit);
    return m;
}
