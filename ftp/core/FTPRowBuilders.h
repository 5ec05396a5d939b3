#pragma once

// The blocks that several operations share, as row builders with
// parameters: the logon prefix, the data channel with its command, the
// transfer step and the drain wait.

#include "ftp/core/FTPMachine.h"

namespace ftp {

using ::StatusText;
StatusText fixed(const QString& text);

struct LogonOptions {
    Codes connectCodes = Codes::of({220, 530});
    // 331 asks for the password; 230 (RFC 959: logged on without one) goes
    // on as PASS 230 does.
    Codes userCodes = Codes::of({331, 230});
    // What PASS 230 (or USER 230) leads to.
    RowAction afterPass;
};

// What the server's greeting tells about it: a Microsoft server folds
// letter case in names (FTPSessionClass::ServerFoldsCase).
void noteGreeting(FTPSessionClass& session, const Reply& greeting);

// CONNECT, (AUTH, PBSZ, PROT,) USER, PASS, then the encoding rows.
Rows logonPrefix(const LogonOptions& options);

// Logged on: FEAT goes out (its answer is read by the encoding rows).
Next askFeatures(FTPSessionClass& session, const Reply& reply);
// FEAT's answer; with UTF8 among the features, OPTS UTF8 ON and its answer.
// Then `afterwards`.
Rows encodingRows(RowAction afterwards);

// "TYPE " + the session's transfer type, awaited in `step`.
Next sendType(const FTPSessionClass& session, const QString& step = QStringLiteral("TYPE"),
              const QString& status = QStringLiteral("Change transfer type."));

// A data channel under steps of the caller's names: openData sends PASV
// (awaited in `pasvStep`) or runs `notPasvStep`; dataRows holds their rows
// and PORT's (awaited in `portStep`), then `continuation`.
Next openData(FTPSessionClass& session, const QString& pasvStep, const QString& notPasvStep, const QString& status);
Rows dataRows(const QString& pasvStep, const QString& notPasvStep, const QString& portStep, RowAction continuation);
// A PORT command for a data channel, listening first on DataPort (or the
// next free one of the range); awaited in `portStep`. The channel after it
// takes the next port: this one may still linger in TIME_WAIT.
Next sendPort(FTPSessionClass& session, const QString& portStep);

// The one road by which every operation gets a data channel: it is asked
// for (PASV awaited in prefix + "PASV", or in active mode the channel
// listens on the data port, a new one of the range for each channel, and
// PORT is awaited in prefix + "PORT") only together with the listing or transfer command that uses it,
// which goes out as soon as the channel is set. Strict servers hold every
// command until the data connection comes, and under TLS a channel left
// unused is closed in a way that looks like a failed transfer. Whatever the
// command needs (its local file, say) is in place before this is called.
// The status while the channel is asked for is `channelStatus`, else the
// command's.
Next openDataFor(FTPSessionClass& session, const QString& prefix, const DataCommand& command,
                 const QString& channelStatus = QString());
// The rows of prefix + "PASV", "NOTPASV" and "PORT" that openDataFor leads to.
Rows dataCommandRows(const QString& prefix);

// A single-file operation's transfer or listing command over a new channel
// (openDataFor without prefix: its rows are dataCommandRows(QString())).
Next sendOverData(FTPSessionClass& session, const QString& step, const QString& command, const QString& status,
                  DataRole role);

// RETR of the file the data channel holds (its name), over a new channel.
Next retrieveOverData(FTPSessionClass& session, const QString& status);

// TYPE's answer in a single-file operation: the next queued name's local
// file is opened for the data channel's role (a download's temporary file,
// an upload's source), then `withFile` runs; a file that can't be opened
// has ended the operation already.
Row openFileRow(const QString& typeStep, RowAction withFile);

// The step after a transfer command: 150/125 let the data channel deliver
// what it has and wait; 226 enters the drain step.
Rows transferStep(const QString& step, const QString& drainStep, StatusText status,
                  Codes preliminary = Codes::of({150, 125}), Codes complete = Codes::of({226}));

// The drain wait: the operation goes on only once the data channel has
// finished (the server closed it and the last bytes were written). Until
// then the channel is looked at every few milliseconds and a real NOOP
// keeps the exchange going, a few a second at most; no end comes later than
// the session's time-out after the 226.
Rows drainStep(const QString& step, StatusText status, RowAction onFinished);

// "LIST" or "NLST" (UseNameList), with " -a" when ShowInvisible is set.
QString listingCommand(const FTPSessionClass& session);

// A listing again over a new channel (openDataFor under `prefix`), after
// the last was refused or could not show everything: whatever the old
// channel holds is no answer to it.
Next listAgain(FTPSessionClass& session, const QString& prefix, const DataCommand& command);

// After `LIST -a` was refused with a 5xx (a 500 or 501 for an option it
// does not know, a 550 from a server that takes "-a" for a path): the
// directory is listed again with plain LIST into `role`, awaited in
// `plainStep`. A 4xx is no refusal of the option (it asks to try later)
// and gets no second listing.
Next listPlain(FTPSessionClass& session, const QString& plainStep, const QString& status, DataRole role);
// The rows of that second listing: once the server takes plain LIST (150,
// 125 or 226), the session knows it refuses "-a" and lists plain from then
// on; its 226 enters `drainStep`. No row takes a refusal of plain LIST:
// that is the directory's own error unless the caller adds rows for it.
Rows plainListingRows(const QString& plainStep, const QString& drainStep, StatusText status);

// STOR's answers: 150/125 let the file go out (the channel sends it once it
// is open); 226 or 250 end it, and in binary mode SIZE then checks that the
// server holds the whole file before `onStored` runs. A server without SIZE
// is taken at its word.
Rows storeSteps(RowAction onStored);

// ---- the frame of the operations in a session of their own ----------------

// A machine that begins at CONNECT with the greeting and ends, once its
// QUIT went out, with `quitText`: its QUIT row is already in place.
Machine ownSession(const QString& type, FinalLineFilter filter, DataRole role, const QString& startStatus,
                   const QString& quitText);

// The logon prefix of an own session (greeting 220 or 530, USER 331 or 230),
// then CWD to the server directory when one is set; `firstOwnStep` is where
// the machine's own work begins.
Rows ownSessionLogon(RowAction firstOwnStep);

// After a file (or a pair) is done: QUIT when the queue is empty, else the
// next round from `loopStep` (its channel, if any, on the next port in
// active mode: sendPort moves on after each).
Next fileLoop(FTPSessionClass& session, const QString& loopStep);

}  // namespace ftp
