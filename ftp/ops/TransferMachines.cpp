// The operations on the open connection that delete or ask about the server
// (DELE, STAT, SYST), and the uploads and resumed transfers.

#include "ftp/ops/TransferMachines.h"

#include "ftp/core/FTPDataSocket.h"
#include "ftp/core/FTPMachine.h"
#include "ftp/core/FTPRowBuilders.h"
#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPSessionTypes.h"
#include "ftp/core/FTPWire.h"
#include "ftp/ops/DownloadRows.h"

namespace {

// The closing text of both queries; the information itself is in the reply lines, not here.
const QString kSystemInformation = QStringLiteral("System information received.");

using ftp::sendType;

// Runs TYPE, then DELE, on the control connection alone: no data channel is opened.
Machine deleteSingleFile()
{
    Machine m;
    m.type = ftp::kDeleteSingleFile;
    m.startStatus = ftp::fixed(QStringLiteral("Send Delete Single File Command"));
    m.filter = FinalLineFilter::Blank;
    m.rows.push_back(
        {QStringLiteral("START"), Codes::any(), [](FTPSessionClass& s, const Reply&) { return sendType(s); }});
    m.rows.push_back({QStringLiteral("TYPE"), Codes::of({200}), [](FTPSessionClass& s, const Reply&) {
                          // Taken from the queue once and used three times, so the data socket,
                          // the command and the status text agree on one file.
                          const QString name = s.GetNextFileName();
                          s.dataSocket()->PutFileName(name);
                          return Next::send(QStringLiteral("DELE"), QStringLiteral("DELE ") + name,
                                            QStringLiteral("Deleting ") + name);
                      }});
    m.rows.push_back({QStringLiteral("DELE"), Codes::of({250}), [](FTPSessionClass&, const Reply&) {
                          return Next::succeed(QStringLiteral("File has been deleted."));
                      }});
    return m;
}

// STAT and SYST: the server's answer reaches the log as reply lines.
Machine query(const QString& type, const QString& startStatus, const QString& step, const QString& command,
              const QString& status, int answer)
{
    // STAT and SYST differ only in the values passed in. The START lambda copies them because it
    // runs long after this function has returned.
    Machine m;
    m.type = type;
    m.startStatus = ftp::fixed(startStatus);
    m.filter = FinalLineFilter::NotHyphen;
    m.rows.push_back({QStringLiteral("START"), Codes::any(), [step, command, status](FTPSessionClass&, const Reply&) {
                          return Next::send(step, command, status);
                      }});
    // `answer` is the one code that counts as success: 211 for STAT without an argument, 215 for
    // SYST.
    m.rows.push_back(
        {step, Codes::of({answer}), [](FTPSessionClass&, const Reply&) { return Next::succeed(kSystemInformation); }});
    return m;
}

// The 213 reply to SIZE: "213 <bytes>" and nothing else, else -1.
qint64 sizeReply(const QString& line)
{
    // split() keeps empty fields, so "213 1024" gives 1024, while "213  1024" with two spaces and
    // "213 1024 bytes" both give three fields and -1.
    const QStringList fields = line.split(QLatin1Char(' '));
    if (fields.size() != 2)
        return -1;
    bool ok = false;
    const qint64 size = fields[1].toLongLong(&ok);
    // toLongLong also accepts signs, so "+5" and "-5" are turned away here; a number too large for
    // 64 bits leaves ok false. Zero is a valid size.
    return ok && size >= 0 && !fields[1].startsWith(QLatin1Char('+')) ? size : -1;
}

Rows storeStep()
{
    return ftp::storeSteps([](FTPSessionClass&, const Reply&) { return Next::succeed(ftp::kFileTransferComplete); });
}

// TYPE, the local file opened, then `afterSource` (the channel comes with
// STOR).
Machine upload(const QString& type, const QString& startStatus, DataRole role, RowAction afterSource)
{
    // Shared by the plain and the resumed upload. `afterSource` runs with the local file open and
    // chooses the next command: STOR at once, or SIZE first.
    Machine m;
    m.type = type;
    m.startStatus = ftp::fixed(startStatus);
    m.filter = FinalLineFilter::NotHyphen;
    m.role = role;
    m.rows.push_back(
        {QStringLiteral("START"), Codes::any(), [](FTPSessionClass& s, const Reply&) { return sendType(s); }});
    m.rows.push_back(ftp::openFileRow(QStringLiteral("TYPE"), std::move(afterSource)));
    m.rows += ftp::dataCommandRows(QString());
    m.rows += storeStep();
    return m;
}

// A restart point holds only for the transfer command right after it (RFC
// 959, REST): the channel is asked for first, and the transfer follows the
// REST at once.
Next sendRestart(FTPSessionClass& s, const QString& status)
{
    // RestartByteCount must be set before this call; 5000 gives "REST 5000". The role comes from
    // the data socket because uploads and downloads both use this function.
    return ftp::sendOverData(s, QStringLiteral("REST"), QStringLiteral("REST ") + QString::number(s.RestartByteCount),
                             status, s.dataSocket()->role());
}

// Used by the plain upload only: it asks for a channel before STOR, which a resumed upload already
// has by then.
Next sendStore(FTPSessionClass& s)
{
    const QString name = s.dataSocket()->GetFileName();
    return ftp::sendOverData(s, QStringLiteral("STOR"), QStringLiteral("STOR ") + name,
                             QStringLiteral("Send file ") + name, s.dataSocket()->role());
}

Machine putSingleFile()
{
    return upload(ftp::kPutSingleFile, QStringLiteral("Send Put Single File Command"), DataRole::Upload,
                  [](FTPSessionClass& s, const Reply&) { return sendStore(s); });
}

// Runs TYPE, SIZE, REST and STOR. The SIZE and REST rows are added behind the STOR rows: the step
// names lead from one to the next, not the order in the table. A server's SIZE can depend on the
// type in force, so TYPE goes first.
Machine restartPutSingleFile()
{
    Machine m = upload(ftp::kRestartPutSingleFile, QStringLiteral("Send Restart Put Single File Command"),
                       DataRole::RestartUpload, [](FTPSessionClass& s, const Reply&) {
                           const QString name = s.dataSocket()->GetFileName();
                           return Next::send(QStringLiteral("SIZE"), QStringLiteral("SIZE ") + name,
                                             QStringLiteral("Send file "));
                       });
    // Only 213 leads on: without the server's size there is no offset to resume from.
    m.rows.push_back({QStringLiteral("SIZE"), Codes::of({213}), [](FTPSessionClass& s, const Reply& reply) {
                          // The upload goes on from the server's size; a size that
                          // cannot be read, or lies beyond the local file, would
                          // leave the server's copy wrong.
                          const qint64 size = sizeReply(reply.line);
                          if (size < 0)
                              return Next::end(QStringLiteral("Error: Unusable SIZE reply: ") + reply.line);
                          // With 10000 bytes here and 4000 on the server, the upload goes on at
                          // offset 4000; 12000 on the server ends it. Equal sizes pass, with
                          // nothing left to send.
                          if (size > s.dataSocket()->uploadSourceSize())
                              return Next::end(QStringLiteral("Error: The server's ") + s.dataSocket()->GetFileName() +
                                               QStringLiteral(" is larger than the local file."));
                          // Stored first, since sendRestart reads the count from the session. The
                          // local file's position and the REST offset must match, or the server's
                          // copy gets a gap or repeated bytes.
                          s.RestartByteCount = size;
                          s.dataSocket()->SetRestartPosition();
                          return sendRestart(s, QStringLiteral("Send file "));
                      }});
    // STOR goes out plainly, as the channel was set up before REST. Asking for one here would put
    // another command between the two and lose the restart point.
    m.rows.push_back({QStringLiteral("REST"), Codes::of({350}), [](FTPSessionClass& s, const Reply&) {
                          const QString name = s.dataSocket()->GetFileName();
                          return Next::send(QStringLiteral("STOR"), QStringLiteral("STOR ") + name,
                                            QStringLiteral("Send file ") + name);
                      }});
    return m;
}

// Runs TYPE, SIZE, REST and RETR, then the same ending as the plain download. Here the offset
// comes from the local part, so SIZE serves only as a check.
Machine restartGetSingleFile()
{
    Machine m;
    m.type = ftp::kRestartGetSingleFile;
    m.startStatus = ftp::fixed(QStringLiteral("Send Restart Get Single File Command"));
    m.filter = FinalLineFilter::Blank;
    m.role = DataRole::Download;
    const QString getFile = QStringLiteral("Get file ");
    m.rows.push_back(
        {QStringLiteral("START"), Codes::any(), [](FTPSessionClass& s, const Reply&) { return sendType(s); }});
    // Opens the local part for appending and takes its length as the offset;
    // the server's size tells afterwards whether it really went on from
    // there.
    m.rows.push_back(ftp::openFileRow(QStringLiteral("TYPE"), [getFile](FTPSessionClass& s, const Reply&) {
        return Next::send(QStringLiteral("SIZE"), QStringLiteral("SIZE ") + s.dataSocket()->GetFileName(), getFile);
    }));
    // Any reply leads on to REST: "213 9000" sets 9000 as the expected size, while a 500 or an
    // unreadable 213 sets -1. The resumed upload ends on such a reply because it needs the number.
    m.rows.push_back({QStringLiteral("SIZE"), Codes::any(), [getFile](FTPSessionClass& s, const Reply& reply) {
                          // A server without SIZE still resumes, unchecked.
                          s.dataSocket()->setExpectedSize(reply.code == 213 ? sizeReply(reply.line) : -1);
                          return sendRestart(s, getFile);
                      }});
    // Only 350 confirms the offset. Without it RETR would send the file from its start, to be
    // appended to the part already here.
    m.rows.push_back({QStringLiteral("REST"), Codes::of({350}), [getFile](FTPSessionClass& s, const Reply&) {
                          return Next::send(QStringLiteral("RETR"),
                                            QStringLiteral("RETR ") + s.dataSocket()->GetFileName(), getFile);
                      }});
    m.rows += ftp::dataCommandRows(QString());
    m.rows += ftp::retrieveSteps(getFile);
    return m;
}

}  // namespace

// Adds one table for each operation; the two queries share a builder, and so do the two uploads.
void registerTransferMachines(MachineRegistry& registry)
{
    registry.add(deleteSingleFile());
    registry.add(query(ftp::kGetStatus, QStringLiteral("Send Get Status Command"), QStringLiteral("STATUS"),
                       QStringLiteral("STAT"), QStringLiteral("Get System Status"), 211));
    registry.add(query(ftp::kGetSystemInfo, QStringLiteral("Send Get System Info Command"), QStringLiteral("SYSTEM"),
                       QStringLiteral("SYST"), QStringLiteral("Get system information."), 215));
    registry.add(putSingleFile());
    registry.add(restartPutSingleFile());
    registry.add(restartGetSingleFile());
}
