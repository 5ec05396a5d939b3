// The operations in a session of their own. Each logs on from the greeting,
// changes to the server directory when one is set, works through the queue
// of names (last queued first), one data channel per file, and ends with QUIT.

#include "ftp/session_ops/OwnSessionMachines.h"

#include "ftp/core/FTPDataSocket.h"
#include "ftp/core/FTPMachine.h"
#include "ftp/core/FTPRowBuilders.h"
#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPSessionTypes.h"
#include "ftp/core/FTPStatusClass.h"
#include "ftp/core/FTPWire.h"
#include "ftp/core/NameClashes.h"

#include <QFile>

#include <any>
#include <optional>
#include <vector>

namespace {

const QString kLoop = QStringLiteral("LOOP");

using ftp::sendType;

RowAction goTo(const QString& step)
{
    return [step](FTPSessionClass&, const Reply&) { return Next::internal(step); };
}

Machine getFile()
{
    Machine m = ftp::ownSession(ftp::kGetFile, FinalLineFilter::Blank, DataRole::Download,
                                QStringLiteral("Start Get File Sequence"), ftp::kFileTransferComplete);
    const QString getFile = QStringLiteral("Get file ");
    m.rows += ftp::ownSessionLogon(goTo(kLoop));
    m.rows.push_back({kLoop, Codes::of({200}), [](FTPSessionClass& s, const Reply&) { return sendType(s); }});
    // A temporary file in the local folder; it replaces an older file of that
    // name only once it is whole.
    m.rows.push_back(ftp::openFileRow(QStringLiteral("TYPE"), [getFile](FTPSessionClass& s, const Reply&) {
        return ftp::retrieveOverData(s, getFile);
    }));
    m.rows += ftp::dataCommandRows(QString());
    m.rows += ftp::transferStep(QStringLiteral("RETR"), QStringLiteral("FILEEND"), ftp::fixed(getFile));
    m.rows += ftp::drainStep(QStringLiteral("FILEEND"), ftp::fixed(getFile), [](FTPSessionClass& s, const Reply&) {
        if (!s.dataSocket()->commitDownload())
            return Next::stay();
        return ftp::fileLoop(s, kLoop);
    });
    return m;
}

// What an upload keeps besides the session's members.
struct PutFileState {
    int skipped = 0;  // names left out, each with its log line
    // Names that differ only in letter case, sent to a server not known to
    // fold case: the folder's listing is checked for them once the queue
    // is done.
    std::vector<ftp::CaseTwins> caseTwins;
};

std::vector<ftp::CaseTwins>* caseTwinsOf(FTPSessionClass& s)
{
    auto* state = std::any_cast<PutFileState>(&s.OperationState);
    return state ? &state->caseTwins : nullptr;
}

bool twinsToCheck(FTPSessionClass& s)
{
    const auto* twins = caseTwinsOf(s);
    return twins && !twins->empty();
}

// The queue as the server will get it, once the session's encoding is
// known and before anything is sent: two names that would be one server
// name end the upload, as in the tree upload. Names are compared in the
// order they go, and only those the encoding can hold (the others are left
// out as they come up).
std::optional<Next> fitQueueToServer(FTPSessionClass& s)
{
    ftp::FolderNames names;
    const QStringList& queue = s.queuedNames();
    for (auto it = queue.crbegin(); it != queue.crend(); ++it) {
        if (!s.canEncode(*it))
            continue;
        const QByteArray localPath = QFile::encodeName(s.GetLocalDirectoryPathName() + *it);
        if (auto clash = names.add({localPath, *it}, s.ServerFoldsCase))
            return Next::end(QStringLiteral("Error: ") + *clash);
    }
    if (auto* twins = caseTwinsOf(s))
        *twins = names.caseTwins();
    return std::nullopt;
}

// The next round of the file loop. Once the queue is done, a folder that
// got names differing only in case is listed before the QUIT.
Next nextRound(FTPSessionClass& s, const QString& loopStep)
{
    if (s.GetFileCount() >= 0 || !twinsToCheck(s))
        return ftp::fileLoop(s, loopStep);
    return Next::internal(kLoop);
}

// Leaves out the names at the head of the queue that the session's encoding
// cannot hold, as the tree upload does: each is logged and counted, and the
// operation then ends with the count in place of its success text.
Next pickSendableName(FTPSessionClass& s)
{
    // An empty queue goes on as before: the upload ends at the missing name.
    if (s.GetFileCount() < 0)
        return Next::internal(kLoop);
    auto* state = std::any_cast<PutFileState>(&s.OperationState);
    while (s.GetFileCount() >= 0) {
        const QString name = s.GetNextFileName();
        if (s.canEncode(name)) {
            s.AddFileName(name);
            return Next::internal(kLoop);
        }
        if (state)
            ++state->skipped;
        s.IncompleteText = ftp::incompleteText(QStringLiteral("File transfer"), state ? state->skipped : 1);
        if (s.FTPStatusInstance)
            s.FTPStatusInstance->Skipped_FTP(ftp::unwritableNameSkipped(s.ServerTextEncoding) +
                                             ftp::printable(s.GetLocalDirectoryPathName() + name));
    }
    // The rest of the queue was left out: the count is the end.
    return nextRound(s, kLoop);
}

Machine putFile()
{
    Machine m = ftp::ownSession(ftp::kPutFile, FinalLineFilter::NotHyphen, DataRole::Upload,
                                QStringLiteral("Start Put File Sequence"), ftp::kFileTransferComplete);
    m.prepare = [](FTPSessionClass& s, const QString&) {
        s.Paths.clear();
        s.OperationState = PutFileState{};
    };
    // TYPE once; each further file comes back through it without sending it.
    // Names that differ only in case first ask what the server is.
    m.rows += ftp::ownSessionLogon([](FTPSessionClass& s, const Reply&) {
        if (auto bad = fitQueueToServer(s))
            return *bad;
        if (twinsToCheck(s))
            return ftp::askSystem();
        return sendType(s);
    });
    m.rows.push_back(ftp::systemRow([](FTPSessionClass& s) { return caseTwinsOf(s)->front(); },
                                    [](FTPSessionClass& s, const Reply&) { return sendType(s); }));
    m.rows.push_back({QStringLiteral("TYPE"), Codes::of({200}),
                      [](FTPSessionClass& s, const Reply&) { return pickSendableName(s); }});
    m.rows.push_back({kLoop, Codes::of({200}), [](FTPSessionClass& s, const Reply&) {
                          // The queue is done: the folder's listing.
                          if (s.GetFileCount() < 0 && twinsToCheck(s))
                              return ftp::askTwinList(s);
                          // The local file is opened before the server is asked to
                          // store it.
                          const QString name = s.GetNextFileName();
                          s.dataSocket()->setRole(DataRole::Upload);
                          if (!s.dataSocket()->PutFileName(name))
                              return Next::stay();
                          return ftp::openDataFor(s, QString(),
                                                  {QStringLiteral("STOR"), QStringLiteral("STOR ") + name,
                                                   QStringLiteral("Send file ") + name, DataRole::Upload});
                      }});
    m.rows += ftp::dataCommandRows(QString());
    m.rows += ftp::storeSteps([](FTPSessionClass& s, const Reply&) { return nextRound(s, QStringLiteral("TYPE")); });
    m.rows += ftp::twinListRows([](FTPSessionClass& s) { return *caseTwinsOf(s); },
                                [](FTPSessionClass& s, const Reply&) {
                                    caseTwinsOf(s)->clear();
                                    return ftp::fileLoop(s, kLoop);
                                });
    return m;
}

Machine deleteFile()
{
    Machine m = ftp::ownSession(ftp::kDeleteFile, FinalLineFilter::Blank, DataRole::None,
                                QStringLiteral("Start Delete File Sequence"), QStringLiteral("File has been deleted."));
    m.rows += ftp::ownSessionLogon(goTo(kLoop));
    m.rows.push_back({kLoop, Codes::of({200}), [](FTPSessionClass& s, const Reply&) { return sendType(s); }});
    m.rows.push_back({QStringLiteral("TYPE"), Codes::of({200}), [](FTPSessionClass& s, const Reply&) {
                          const QString name = s.GetNextFileName();
                          s.dataSocket()->PutFileName(name);
                          return Next::send(QStringLiteral("DELE"), QStringLiteral("DELE ") + name,
                                            QStringLiteral("Deleting ") + name);
                      }});
    m.rows.push_back({QStringLiteral("DELE"), Codes::of({250}),
                      [](FTPSessionClass& s, const Reply&) { return ftp::fileLoop(s, kLoop); }});
    return m;
}

Machine renameFile()
{
    Machine m = ftp::ownSession(ftp::kRenameFile, FinalLineFilter::NotHyphen, DataRole::None,
                                QStringLiteral("Start Rename File Sequence"), QStringLiteral("File Rename Complete."));
    // Each rename takes a new and an old name: an odd count would send a
    // rename without its new name.
    m.refusal = [](const FTPSessionClass& s) {
        const int count = s.GetFileCount() + 1;
        if (count % 2 == 0)
            return QString();
        return QStringLiteral("Error: The rename queue holds ") + QString::number(count) +
               QStringLiteral(" names; each rename needs a new and an old name.");
    };
    m.rows += ftp::ownSessionLogon(goTo(kLoop));
    m.rows.push_back({kLoop, Codes::of({200}), [](FTPSessionClass& s, const Reply&) { return sendType(s); }});
    m.rows.push_back({QStringLiteral("TYPE"), Codes::of({200}), [](FTPSessionClass& s, const Reply&) {
                          // The old name was queued last of its pair.
                          const QString oldName = s.GetNextFileName();
                          return Next::send(QStringLiteral("TO"), QStringLiteral("RNFR ") + oldName,
                                            QStringLiteral("Renaming file.") + oldName);
                      }});
    m.rows.push_back({QStringLiteral("TO"), Codes::of({350}), [](FTPSessionClass& s, const Reply&) {
                          const QString newName = s.GetNextFileName();
                          return Next::send(QStringLiteral("DONE"), QStringLiteral("RNTO ") + newName,
                                            QStringLiteral(" to: ") + newName);
                      }});
    m.rows.push_back({QStringLiteral("DONE"), Codes::of({250}),
                      [](FTPSessionClass& s, const Reply&) { return ftp::fileLoop(s, kLoop); }});
    return m;
}

Machine getDirList()
{
    Machine m = ftp::ownSession(ftp::kGetDirListOwnSession, FinalLineFilter::NotHyphen, DataRole::Listing,
                                QStringLiteral("Start Get Directory List Sequence"), ftp::kFileListTransferred);
    m.prepare = [](FTPSessionClass& s, const QString&) {
        s.DirectoryFileList.clear();
        s.CurrentDirectoryIndex = 0;
    };
    const auto status = [](const FTPSessionClass& s) {
        return QStringLiteral("Get full directory list for ") + s.CurrentWorkingDirectory;
    };
    m.rows += ftp::ownSessionLogon([](FTPSessionClass&, const Reply&) {
        return Next::send(QStringLiteral("TYPE"), QStringLiteral("TYPE A"),
                          QStringLiteral("Change transfer type to ASCII."));
    });
    m.rows.push_back({QStringLiteral("TYPE"), Codes::of({200}), [](FTPSessionClass&, const Reply&) {
                          return Next::send(QStringLiteral("PWD"), QStringLiteral("PWD"),
                                            QStringLiteral("Get working directory for "));
                      }});
    m.rows.push_back({QStringLiteral("PWD"), Codes::of({257}), [status](FTPSessionClass& s, const Reply& reply) {
                          s.CurrentWorkingDirectory = ftp::quotedPath(reply.line);
                          return ftp::sendOverData(s, QStringLiteral("LIST"), ftp::listingCommand(s), status(s),
                                                   DataRole::Listing);
                      }});
    m.rows += ftp::dataCommandRows(QString());
    m.rows += ftp::transferStep(QStringLiteral("LIST"), QStringLiteral("LISTEND"), status);
    m.rows += ftp::drainStep(QStringLiteral("LISTEND"), status, [](FTPSessionClass&, const Reply&) {
        return Next::send(QStringLiteral("QUIT"), QStringLiteral("QUIT"), QStringLiteral("FTP Session Complete."));
    });
    return m;
}

}  // namespace

void registerOwnSessionMachines(MachineRegistry& registry)
{
    registry.add(getFile());
    registry.add(putFile());
    registry.add(deleteFile());
    registry.add(renameFile());
    registry.add(getDirList());
}
