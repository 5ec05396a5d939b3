// The operations on the open connection that logon leaves: the listing and
// the download over the data channel, and the single-command operations.

#include "ftp/ops/OpenConnectionMachines.h"

#include "ftp/core/FTPDataSocket.h"
#include "ftp/core/FTPMachine.h"
#include "ftp/core/FTPRowBuilders.h"
#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPSessionTypes.h"
#include "ftp/core/FTPWire.h"
#include "ftp/ops/DownloadRows.h"

namespace {

// Sends one command over the control connection: `step` names the rows that will take its answer,
// so it must match a step in the same table.
Next sendTo(const QString& step, const QString& command, const QString& status)
{
    return Next::send(step, command, status);
}

// START sends one command; `step` accepts `codes` and succeeds with `text`.
Machine oneCommand(const QString& type, StatusText startStatus, FinalLineFilter filter, const QString& step,
                   std::function<Next(FTPSessionClass&)> start, Codes codes, const QString& text)
{
    // The caller's `start` builds the command when the operation runs, not when the table is
    // built, so it reads the session's current directory, mask or text.
    Machine m;
    m.type = type;
    m.startStatus = std::move(startStatus);
    m.filter = filter;
    // START has no reply of its own to judge, hence any code. `start` is captured by value because
    // the row lives on in the registry after this function returns.
    m.rows.push_back(
        {QStringLiteral("START"), Codes::any(), [start](FTPSessionClass& s, const Reply&) { return start(s); }});
    // `step` must be the same name that `start` passes to sendTo; with two different names no row
    // here would take the command's answer. The reply's text is not looked at, only its code.
    m.rows.push_back({step, codes, [text](FTPSessionClass&, const Reply&) { return Next::succeed(text); }});
    return m;
}

// Runs PWD, then LIST over a data channel, then LISTEND until the channel is drained. HERELIST is
// a detour from a refused LIST that joins the same LISTEND.
Machine listing()
{
    Machine m;
    m.type = ftp::kGetDirList;
    m.startStatus = ftp::fixed(QStringLiteral("Send Get Directory List Command"));
    // Entries of an earlier listing go before this one starts, or the two would mix.
    m.prepare = [](FTPSessionClass& s, const QString&) { s.DirectoryFileList.clear(); };
    m.filter = FinalLineFilter::NotHyphen;
    m.role = DataRole::Listing;
    // Reads the directory at the time of the call, so its text is right only once the PWD row has
    // stored the server's answer.
    const auto status = [](const FTPSessionClass& s) {
        return QStringLiteral("Get full directory list for ") + s.CurrentWorkingDirectory;
    };
    m.rows.push_back({QStringLiteral("START"), Codes::any(), [](FTPSessionClass&, const Reply&) {
                          return sendTo(QStringLiteral("PWD"), QStringLiteral("PWD"),
                                        QStringLiteral("Get working directory for "));
                      }});
    // The path is stored before status(s) is called, since that text includes it. For the reply
    // 257 "/pub" the status line ends in the path taken from between the quotes.
    m.rows.push_back({QStringLiteral("PWD"), Codes::of({257}), [status](FTPSessionClass& s, const Reply& reply) {
                          s.CurrentWorkingDirectory = ftp::quotedPath(reply.line);
                          return ftp::sendOverData(s, QStringLiteral("LIST"), ftp::listingCommand(s), status(s),
                                                   DataRole::Listing);
                      }});
    // LIST needs a data channel, which is asked for on the control connection before the command
    // goes; these rows belong to that exchange.
    m.rows += ftp::dataCommandRows(QString());
    m.rows += ftp::transferStep(QStringLiteral("LIST"), QStringLiteral("LISTEND"), status);
    // Some servers refuse NLST without an argument (Twisted: "500 ... not
    // enough arguments") and take "NLST ." for the same directory.
    m.rows.push_back({QStringLiteral("LIST"), Codes::firstDigit(5), [status](FTPSessionClass& s, const Reply& reply) {
                          // A second try makes sense only for a name list without hidden files.
                          // With UseNameList off, or with ShowInvisible on, the refusal ends the
                          // operation with the server's own line.
                          if (!s.UseNameList || s.ShowInvisible)
                              return Next::end(s.rejectText(reply.line, RejectLineEnd::Platform));
                          // The retry waits in its own step, HERELIST, not in LIST. The 5xx row
                          // above is tied to LIST, so a refusal of the second command can't come
                          // back here and loop.
                          return ftp::listAgain(
                              s, QStringLiteral("HERELIST"),
                              {QStringLiteral("HERELIST"), ftp::kNameListHereCommand, status(s), DataRole::Listing});
                      }});
    m.rows += ftp::dataCommandRows(QStringLiteral("HERELIST"));
    m.rows += ftp::transferStep(QStringLiteral("HERELIST"), QStringLiteral("LISTEND"), status);
    // Success is reported from the drain and not from the server's final reply alone: the reply
    // and the last data travel on separate connections, and either may arrive first.
    m.rows += ftp::drainStep(QStringLiteral("LISTEND"), status,
                             [](FTPSessionClass&, const Reply&) { return Next::succeed(ftp::kFileListTransferred); });
    return m;
}

// Runs TYPE, opens the local target, then RETR over a data channel; retrieveSteps puts the
// finished file in place and ends the operation.
Machine download()
{
    Machine m;
    m.type = ftp::kGetSingleFile;
    m.startStatus = ftp::fixed(QStringLiteral("Send Get Single File Command"));
    m.filter = FinalLineFilter::Blank;
    m.role = DataRole::Download;
    const QString getFile = QStringLiteral("Get file ");
    m.rows.push_back(
        {QStringLiteral("START"), Codes::any(), [](FTPSessionClass& s, const Reply&) { return ftp::sendType(s); }});
    // The target is a temporary file that replaces an existing file of that
    // name only once the whole file is in: nothing is deleted beforehand.
    m.rows.push_back(ftp::openFileRow(QStringLiteral("TYPE"), [getFile](FTPSessionClass& s, const Reply&) {
        return ftp::retrieveOverData(s, getFile);
    }));
    m.rows += ftp::dataCommandRows(QString());
    m.rows += ftp::retrieveSteps(getFile);
    return m;
}

// Takes two names from the session's queue, one in each step. Queue "new.txt" and then "old.txt"
// to get RNFR old.txt followed by RNTO new.txt; the other order renames the wrong way round.
Machine renameFile()
{
    Machine m;
    m.type = ftp::kRenameSingleFile;
    m.startStatus = ftp::fixed(QStringLiteral("Send Rename Single File Command"));
    m.filter = FinalLineFilter::Blank;
    m.rows.push_back({QStringLiteral("START"), Codes::any(), [](FTPSessionClass& s, const Reply&) {
                          // The old name was queued last.
                          const QString oldName = s.GetNextFileName();
                          return sendTo(QStringLiteral("TO"), QStringLiteral("RNFR ") + oldName,
                                        QStringLiteral("Renaming file.") + oldName);
                      }});
    // 350 means the server holds the old name and waits for the new one. RNTO must be the very
    // next command (RFC 959), so nothing may be sent between the two.
    m.rows.push_back({QStringLiteral("TO"), Codes::of({350}), [](FTPSessionClass& s, const Reply&) {
                          // This second call returns the other queued name, so it must stay in
                          // this row, after START has taken the old one.
                          const QString newName = s.GetNextFileName();
                          return sendTo(QStringLiteral("DONE"), QStringLiteral("RNTO ") + newName,
                                        QStringLiteral(" to: ") + newName);
                      }});
    m.rows.push_back({QStringLiteral("DONE"), Codes::of({250}), [](FTPSessionClass&, const Reply&) {
                          return Next::succeed(QStringLiteral("File Rename Complete."));
                      }});
    return m;
}

// Sends ABOR and waits for the 226 that speaks of the abort. The transfer being stopped may send a
// 226 of its own, so the code alone doesn't decide.
Machine abortTransfer()
{
    Machine m;
    m.type = ftp::kAbortTransfer;
    m.startStatus = ftp::fixed(QStringLiteral("Aborting File Transfer"));
    m.filter = FinalLineFilter::Blank;
    m.role = DataRole::Abort;
    m.rows.push_back({QStringLiteral("START"), Codes::any(), [](FTPSessionClass&, const Reply&) {
                          return sendTo(QStringLiteral("ABORT"), QStringLiteral("ABOR"),
                                        QStringLiteral("Aborting File Transfer"));
                      }});
    m.rows.push_back({QStringLiteral("ABORT"), Codes::of({226}), [](FTPSessionClass&, const Reply& reply) {
                          // "226 Abort successful" ends the operation here; "226 Transfer
                          // complete" belongs to the transfer and keeps the step waiting.
                          if (reply.line.contains(QStringLiteral("Abort"), Qt::CaseInsensitive))
                              return Next::succeed(QStringLiteral("Transfer Aborted"));
                          // Not the abort's answer yet: keep waiting (bounded by
                          // the time-out) rather than end without any report.
                          return Next::stay();
                      }});
    return m;
}

}  // namespace

// Builds each table once and hands it to the registry. What differs from run to run is read from
// the session inside the lambdas.
void registerOpenConnectionMachines(MachineRegistry& registry)
{
    registry.add(listing());
    registry.add(download());

    // Evaluated when a command is sent, once for the command and once for its status text. The
    // directory operations below copy it, as it ends with this function.
    const auto dir = [](const FTPSessionClass& s) { return s.GetServerDirectoryPathName(); };
    registry.add(oneCommand(
        ftp::kChangeDir, ftp::fixed(QStringLiteral("Send Change Directory Command")), FinalLineFilter::Blank,
        QStringLiteral("CWD"),
        [dir](FTPSessionClass& s) {
            return sendTo(QStringLiteral("CWD"), QStringLiteral("CWD ") + dir(s),
                          QStringLiteral("Change directory to: ") + dir(s));
        },
        Codes::of({250}), ftp::kDirectoryChangeComplete));
    registry.add(oneCommand(
        ftp::kParentDir, ftp::fixed(QStringLiteral("Send Change Directory Command")), FinalLineFilter::Blank,
        QStringLiteral("CDUP"),
        [](FTPSessionClass&) {
            return sendTo(QStringLiteral("CDUP"), QStringLiteral("CDUP"),
                          QStringLiteral("Changing to parent directory."));
        },
        Codes::of({250}), ftp::kDirectoryChangeComplete));
    // MKD is answered with 257, as PWD is, where the other directory commands here expect 250.
    registry.add(oneCommand(
        ftp::kMakeDir, ftp::fixed(QStringLiteral("Send Make Directory Command")), FinalLineFilter::Blank,
        QStringLiteral("MKD"),
        [dir](FTPSessionClass& s) {
            return sendTo(QStringLiteral("MKD"), QStringLiteral("MKD ") + dir(s),
                          QStringLiteral("Create directory: ") + dir(s));
        },
        Codes::of({257}), QStringLiteral("Directory Created.")));
    registry.add(oneCommand(
        ftp::kRemoveDir, ftp::fixed(QStringLiteral("Send Remove Directory Command")), FinalLineFilter::Blank,
        QStringLiteral("RMD"),
        [dir](FTPSessionClass& s) {
            return sendTo(QStringLiteral("RMD"), QStringLiteral("RMD ") + dir(s), QStringLiteral("Delete: ") + dir(s));
        },
        Codes::of({250}), QStringLiteral("Empty Directory Removed.")));
    // Only reports success: the reply's path is not stored in CurrentWorkingDirectory, as the
    // listing does with its own PWD.
    registry.add(oneCommand(
        ftp::kGetWorkingDir, ftp::fixed(QStringLiteral("Send Print Working Directory Command")),
        FinalLineFilter::NotHyphen, QStringLiteral("PWD"),
        [](FTPSessionClass&) {
            return sendTo(QStringLiteral("PWD"), QStringLiteral("PWD"), QStringLiteral("Get working directory for "));
        },
        Codes::of({257}), QStringLiteral("The working directory has been transferred.")));
    registry.add(oneCommand(
        ftp::kChmodSingleFile, ftp::fixed(QStringLiteral("Send Change Mode Command")), FinalLineFilter::Blank,
        QStringLiteral("DONE"),
        [](FTPSessionClass& s) {
            // Taken once and kept, because each call takes a name from the queue: a second call
            // for the status text could name another file. With mask 644 and a.txt the command is
            // "SITE CHMOD 644 a.txt".
            const QString name = s.GetNextFileName();
            return sendTo(QStringLiteral("DONE"),
                          QStringLiteral("SITE CHMOD ") + s.ChmodMask + QStringLiteral(" ") + name,
                          QStringLiteral("Change Mode of: ") + name + QStringLiteral(" to: ") + s.ChmodMask);
        },
        Codes::of({200}), QStringLiteral("Chmod Command Complete.")));
    // The SITE and direct commands take their text from the starter.
    const Preparation takeCommand = [](FTPSessionClass& s, const QString& command) { s.DirectCommandText = command; };
    // Both the start status and the START row read DirectCommandText, so takeCommand has to run
    // before either. oneCommand sets no prepare, which is why it is added to the finished table
    // below.
    Machine site = oneCommand(
        ftp::kSITECommand,
        [](const FTPSessionClass& s) { return QStringLiteral("Send FTP SITE command ") + s.DirectCommandText; },
        FinalLineFilter::Blank, QStringLiteral("DONE"),
        [](FTPSessionClass& s) {
            return sendTo(QStringLiteral("DONE"), QStringLiteral("SITE ") + s.DirectCommandText, s.DirectCommandText);
        },
        Codes::of({200}), QStringLiteral("FTP SITE command complete"));
    site.prepare = takeCommand;
    registry.add(site);
    // The text goes out as it was given, with no verb put before it. As the command can be
    // anything, any 2xx counts as success (200, 215, 250), while an intermediate 3xx does not.
    Machine direct = oneCommand(
        ftp::kDirectCommand,
        [](const FTPSessionClass& s) { return QStringLiteral("Send FTP Direct Command ") + s.DirectCommandText; },
        FinalLineFilter::Blank, QStringLiteral("DONE"),
        [](FTPSessionClass& s) { return sendTo(QStringLiteral("DONE"), s.DirectCommandText, s.DirectCommandText); },
        Codes::firstDigit(2), QStringLiteral("FTP Direct Command complete"));
    direct.prepare = takeCommand;
    registry.add(direct);
    registry.add(renameFile());
    registry.add(abortTransfer());
}
