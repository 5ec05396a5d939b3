/*
 * Supplies the rows that operation tables share: logon, opening a data channel, transferring over
 * it, waiting for its end, checking an upload and quitting. Builders that return Rows run while a
 * table is put together, and their lambdas run later, once per matching reply; those that return a
 * Next are called from such lambdas. The session carries what must outlast one reply, such as the
 * pending data command and the drain times. Steps are linked only by their names, so a Next that
 * names a step needs the matching rows in the same table.
 */
#include "ftp/core/FTPRowBuilders.h"

#include "ftp/core/FTPCommandSocket.h"
#include "ftp/core/FTPDataSocket.h"
#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPWire.h"
#include "platform/Clock.h"
#include "platform/Text.h"

#include <chrono>
#include <utility>

namespace ftp {

namespace {
// The most NOOPs a drain wait sends: one per this many microseconds.
constexpr double kDrainNoopSpacingUs = 250'000.0;
}  // namespace

StatusText fixed(const QString& text)
{
    return [text](const FTPSessionClass&) { return text; };
}

void noteGreeting(FTPSessionClass& s, const Reply& greeting)
{
    // The flag is only ever set here; a greeting without the word leaves it as it was.
    if (greeting.line.contains(QStringLiteral("Microsoft"), Qt::CaseInsensitive))
        s.ServerFoldsCase = true;
}

Rows logonPrefix(const LogonOptions& options)
{
    // Shared by two rows: without FTPS the user name follows the greeting, with FTPS it waits
    // until the PROT reply, so that it travels under TLS.
    const auto sendUser = [](FTPSessionClass& s) {
        return Next::send(QStringLiteral("USER"), QStringLiteral("USER ") + s.ServerUserID,
                          QStringLiteral("Send UserID"));
    };
    Rows r;
    r.push_back({QStringLiteral("CONNECT"), options.connectCodes, [sendUser](FTPSessionClass& s, const Reply& reply) {
                     noteGreeting(s, reply);
                     if (s.FTPS)
                         return Next::send(QStringLiteral("AUTH"), QStringLiteral("AUTH TLS"),
                                           QStringLiteral("\"Sending AUTH\""));
                     return sendUser(s);
                 }});
    // Only 234 is accepted, so a server that declines AUTH never gets as far as the user name in
    // plain text through these rows.
    r.push_back({QStringLiteral("AUTH"), Codes::of({234}),
                 [](FTPSessionClass& s, const Reply&) {
                     // Whatever came after the 234 in plain text was never
                     // protected: read as the first reply under TLS, anyone
                     // on the path could answer for the server.
                     if (!s.Buffer.isEmpty() || (s.commandSocket() && s.commandSocket()->bytesAvailable() > 0))
                         return Next::end(
                             QStringLiteral("Error: The server sent more after its 234 reply; TLS was not started."));
                     // The handshake runs in the event loop; the session's
                     // inactivity timer bounds it.
                     s.startControlTls();
                     return Next::awaitTls(
                         Next::send(QStringLiteral("PBSZ"), QStringLiteral("PBSZ 0"), QStringLiteral("Sending PBSZ")));
                 },
                 RejectLineEnd::CarriageReturn});
    r.push_back({QStringLiteral("PBSZ"), Codes::of({200}),
                 [](FTPSessionClass&, const Reply&) {
                     // The order is fixed by the standard: PROT is valid only after PBSZ, which
                     // for TLS carries 0.
                     return Next::send(QStringLiteral("PROT"), QStringLiteral("PROT P"),
                                       QStringLiteral("Sending PROT"));
                 },
                 RejectLineEnd::CarriageReturn});
    r.push_back({QStringLiteral("PROT"), Codes::of({200, 534}),
                 [sendUser](FTPSessionClass& s, const Reply& reply) {
                     // 200: the server now expects TLS on every data channel
                     // (RFC 4217); 534: it keeps them plain.
                     if (reply.code == 534 && s.RequireDataProtection)
                         return Next::end(QStringLiteral("Error: The server refuses to protect data channels: ") +
                                          reply.line);
                     // A 534 gets here only when the session does not insist on protection; it
                     // then goes on with plain data channels while the control connection stays
                     // under TLS.
                     s.setDataProtection(reply.code == 200);
                     return sendUser(s);
                 },
                 RejectLineEnd::CarriageReturn});
    r.push_back({QStringLiteral("USER"), options.userCodes, [](FTPSessionClass& s, const Reply& reply) {
                     // 230 after USER: logged on without a password (RFC 959
                     // allows it), so the session goes on as after PASS.
                     if (reply.code == 230)
                         return askFeatures(s, reply);
                     return Next::send(QStringLiteral("PASS"), QStringLiteral("PASS ") + s.ServerPassword,
                                       QStringLiteral("Send Password"));
                 }});
    // Despite its name, options.afterPass does not run at this point. Both a 230 to PASS and a 230
    // to USER lead to FEAT, and the callback runs once the encoding is settled.
    r.push_back({QStringLiteral("PASS"), Codes::of({230}), askFeatures});
    r += encodingRows(options.afterPass);
    return r;
}

Next askFeatures(FTPSessionClass&, const Reply&)
{
    return Next::send(QStringLiteral("FEAT"), QStringLiteral("FEAT"), QStringLiteral("Ask for the server's features"));
}

Rows encodingRows(RowAction afterwards)
{
    // Whatever FEAT and OPTS are answered, the logon goes on: a server that
    // announces no UTF8 gets its names carried as the bytes they are, never
    // renamed (ISO Latin-1 would rename every UTF-8 name it holds).
    Rows r;
    // The callback has two ways in. A 211 that announces UTF8 goes through OPTS first; any other
    // answer, such as a 500 or a 211 without UTF8, settles the encoding here and calls it at once.
    r.push_back({QStringLiteral("FEAT"), Codes::any(), [afterwards](FTPSessionClass& s, const Reply& reply) {
                     if (reply.code == 211 && ftp::announcesUtf8(s.replyLines()))
                         return Next::send(QStringLiteral("OPTS"), QStringLiteral("OPTS UTF8 ON"),
                                           QStringLiteral("Use UTF-8 for names"));
                     s.SetServerEncoding(ftp::ServerEncoding::Undeclared);
                     return afterwards(s, reply);
                 }});
    r.push_back({QStringLiteral("OPTS"), Codes::any(), [afterwards](FTPSessionClass& s, const Reply& reply) {
                     // The one place a session's encoding is chosen. UTF8 in
                     // FEAT means the server's names are UTF-8 (RFC 2640);
                     // OPTS only asks a server that needs it to switch. So
                     // whatever OPTS is answered, the names stay UTF-8: Pure-FTPd
                     // says "504 Unknown command", ProFTPD without its encoding
                     // module 451, and both keep names as UTF-8 bytes.
                     s.SetServerEncoding(ftp::ServerEncoding::Utf8);
                     return afterwards(s, reply);
                 }});
    return r;
}

Next sendType(const FTPSessionClass& s, const QString& step, const QString& status)
{
    return Next::send(step, QStringLiteral("TYPE ") + s.FTPTransferType, status);
}

// Passive mode asks the server for an address. Active mode has nothing to ask yet, so its step
// runs at once on a made-up 200 reply, which is why the row for notPasvStep accepts 200.
Next openData(FTPSessionClass& s, const QString& pasvStep, const QString& notPasvStep, const QString& status)
{
    if (s.PassiveMode)
        return Next::send(pasvStep, QStringLiteral("PASV"), status);
    return Next::internal(notPasvStep);
}

Next sendPort(FTPSessionClass& s, const QString& portStep)
{
    // Tested before listening, so that no port is opened when there is no address to announce.
    if (s.BuildPortString().isEmpty())
        return Next::end(QStringLiteral("Error: The control connection has no IPv4 address for PORT."));
    if (!s.ListenForData())
        return Next::stay();
    // The port it listens on: a taken one was passed over.
    const QString argument = s.BuildPortString();
    // The text is made before NextDataPort is called, so it names the port that this PORT command
    // announces and not the one for the next transfer.
    const QString status = QStringLiteral("Set data port to: ") + QString::number(s.DataPort);
    s.NextDataPort();
    return Next::send(portStep, QStringLiteral("PORT ") + argument, status);
}

// Both modes meet in the continuation: passive after a 227 whose address could be read, active
// after the 200 to PORT. It therefore has to work with either reply.
Rows dataRows(const QString& pasvStep, const QString& notPasvStep, const QString& portStep, RowAction continuation)
{
    Rows r;
    r.push_back({pasvStep, Codes::of({227}), [continuation](FTPSessionClass& s, const Reply& reply) {
                     if (!s.CalcSetPassivePort(reply.line))
                         return Next::stay();
                     return continuation(s, reply);
                 }});
    r.push_back({notPasvStep, Codes::of({200}),
                 [portStep](FTPSessionClass& s, const Reply&) { return sendPort(s, portStep); }});
    r.push_back({portStep, Codes::of({200}), continuation});
    return r;
}

Next openDataFor(FTPSessionClass& s, const QString& prefix, const DataCommand& command, const QString& channelStatus)
{
    // The command waits in the session while PASV or PORT is being answered, and dataCommandRows
    // picks it up afterwards. The role is set now, before the channel can carry anything.
    s.PendingDataCommand = command;
    if (FTPDataSocket* data = s.dataSocket())
        data->setRole(command.role);
    // Listing lines are collected, so those of an earlier listing would otherwise run into the new
    // one. Other roles leave the list alone.
    if (command.role == DataRole::Listing || command.role == DataRole::TreeListing)
        s.DirectoryFileList.clear();
    // The prefix keeps several channel openings apart within one table: "X" gives the steps XPASV
    // and XNOTPASV, an empty prefix plain PASV and NOTPASV. The table must hold dataCommandRows
    // with the same prefix.
    return openData(s, prefix + QStringLiteral("PASV"), prefix + QStringLiteral("NOTPASV"),
                    channelStatus.isEmpty() ? command.status : channelStatus);
}

Rows dataCommandRows(const QString& prefix)
{
    return dataRows(prefix + QStringLiteral("PASV"), prefix + QStringLiteral("NOTPASV"),
                    prefix + QStringLiteral("PORT"), [](FTPSessionClass& s, const Reply&) {
                        // Taking the command also empties the slot, so it goes out once for each
                        // channel opened and cannot be sent again by a later reply.
                        const DataCommand command = std::exchange(s.PendingDataCommand, DataCommand{});
                        return Next::send(command.step, command.command, command.status);
                    });
}

Next sendOverData(FTPSessionClass& s, const QString& step, const QString& command, const QString& status, DataRole role)
{
    // The empty prefix means that the table needs dataCommandRows(QString()) as well as rows for
    // the given step.
    return openDataFor(s, QString(), {step, command, status, role}, QStringLiteral("Passive Mode"));
}

Next retrieveOverData(FTPSessionClass& s, const QString& status)
{
    // Needs a data socket that already has its file name; openFileRow makes sure of both before it
    // calls its follow-up.
    return sendOverData(s, QStringLiteral("RETR"), QStringLiteral("RETR ") + s.dataSocket()->GetFileName(), status,
                        DataRole::Download);
}

Row openFileRow(const QString& typeStep, RowAction withFile)
{
    return {typeStep, Codes::of({200}), [withFile](FTPSessionClass& s, const Reply& reply) {
                // The name is given to the data socket before withFile runs, because
                // retrieveOverData and the store steps read it back from there.
                if (!s.dataSocket() || !s.dataSocket()->PutFileName(s.GetNextFileName()))
                    return Next::stay();
                return withFile(s, reply);
            }};
}

Rows transferStep(const QString& step, const QString& drainStep, StatusText status, Codes preliminary, Codes complete)
{
    Rows r;
    // A preliminary reply means that data is on its way: the channel is polled, and the step goes
    // on waiting for the completion reply.
    r.push_back({step, preliminary, [](FTPSessionClass& s, const Reply&) {
                     if (s.dataSocket())
                         s.dataSocket()->Poll();
                     return Next::stay();
                 }});
    // The completion reply and the data travel on separate connections, so the reply can arrive
    // while bytes are still unread. The operation therefore moves to the drain step and not
    // straight on.
    r.push_back({step, complete, [drainStep, status](FTPSessionClass& s, const Reply&) {
                     // The first NOOP may go at once: the channel's end
                     // usually comes within one round trip of the 226.
                     s.drainStartedUs = platform::Microseconds();
                     // Dating the last NOOP one spacing back makes the first one due immediately:
                     // with a start at 1,000,000 it is set to 750,000, and the difference already
                     // reaches 250,000.
                     s.drainNoopUs = s.drainStartedUs - kDrainNoopSpacingUs;
                     return Next::internal(drainStep, status(s));
                 }});
    return r;
}

Rows drainStep(const QString& step, StatusText status, RowAction onFinished)
{
    Rows r;
    // The 200 fits both ways in: the internal step that starts the drain and the server's reply to
    // each NOOP. Every such reply runs this check again.
    r.push_back({step, Codes::of({200}), [step, status, onFinished](FTPSessionClass& s, const Reply& reply) {
                     FTPDataSocket* data = s.dataSocket();
                     if (data && data->finished())
                         return onFinished(s, reply);
                     if (data)
                         data->Poll();
                     // Asked a second time because the poll may just have read the last bytes;
                     // without it the end would be noticed one round later.
                     if (data && data->finished())
                         return onFinished(s, reply);
                     const double now = platform::Microseconds();
                     // Measured from the completion reply, not from the last NOOP or the last
                     // byte, so a server that keeps answering cannot prolong the wait. Without a
                     // data socket nothing ever counts as finished, and the drain ends here too.
                     if (now - s.drainStartedUs > double(std::chrono::microseconds(s.Timeout).count()))
                         return Next::end(ftp::kTimedOut);
                     if (now - s.drainNoopUs >= kDrainNoopSpacingUs) {
                         s.drainNoopUs = now;
                         return Next::forceNoop(step, status(s));
                     }
                     // Reached when the last NOOP is less than 250 ms old. No command goes out, so
                     // no reply is due that would bring control back here; the session is asked to
                     // watch the channel instead.
                     s.watchDrain();
                     return Next::stay();
                 }});
    return r;
}

QString listingCommand(const FTPSessionClass& s)
{
    QString command = s.UseNameList ? QStringLiteral("NLST") : QStringLiteral("LIST");
    // With both settings on, the command is "NLST -a".
    if (s.ShowInvisible)
        command += QStringLiteral(" -a");
    return command;
}

Next listAgain(FTPSessionClass& s, const QString& prefix, const DataCommand& command)
{
    // A server may even have connected the old channel already (pyftpdlib
    // does at PORT).
    if (FTPDataSocket* data = s.dataSocket()) {
        // The role goes first, so that nothing the old channel still delivers while being aborted
        // ends up in the new listing. Both calls must precede openDataFor, which sets the role for
        // the new command.
        data->setRole(DataRole::None);
        data->Abort();
    }
    return openDataFor(s, prefix, command);
}

Next listPlain(FTPSessionClass& s, const QString& plainStep, const QString& status, DataRole role)
{
    // One name serves as prefix and as step: "X" opens the channel through XPASV, or XNOTPASV and
    // XPORT, and then awaits the listing's replies in X. These are the steps plainListingRows
    // provides.
    return listAgain(s, plainStep, {plainStep, kListPlainCommand, status, role});
}

Rows plainListingRows(const QString& plainStep, const QString& drainStep, StatusText status)
{
    Rows r = dataCommandRows(plainStep);
    Rows transfer = transferStep(plainStep, drainStep, status);
    // Each transfer row is wrapped so that the session remembers the refusal only once the plain
    // command has been accepted; a server that rejects this one as well leaves the flag unchanged.
    // The old action is copied into the capture before it is replaced, so the wrapper calls the
    // original and not itself.
    for (Row& row : transfer)
        row.action = [taken = row.action](FTPSessionClass& s, const Reply& reply) {
            s.RefusesListAll = true;
            return taken(s, reply);
        };
    r += transfer;
    return r;
}

Rows storeSteps(RowAction onStored)
{
    Rows r;
    r.push_back({QStringLiteral("STOR"), Codes::of({150, 125}), [](FTPSessionClass& s, const Reply&) {
                     // The upload starts on the server's 150 or 125, not when STOR is sent, so
                     // nothing is written to a channel for a file the server turns down.
                     s.dataSocket()->startUpload();
                     s.dataSocket()->Poll();
                     return Next::stay();
                 }});
    r.push_back({QStringLiteral("STOR"), Codes::of({226, 250}), [onStored](FTPSessionClass& s, const Reply& reply) {
                     // A channel cut short looks like the end of the file to the
                     // server, which then confirms a part as the whole.
                     if (!platform::ieq(s.FTPTransferType, QStringLiteral("I")))
                         return onStored(s, reply);
                     const QString name = s.dataSocket()->GetFileName();
                     return Next::send(QStringLiteral("STORED"), QStringLiteral("SIZE ") + name,
                                       QStringLiteral("Send file "));
                 }});
    // SIZE is an extra check, not a condition: a server that answers 500 or 550 has still
    // confirmed the file, and the upload counts as stored.
    r.push_back({QStringLiteral("STORED"), Codes::any(), [onStored](FTPSessionClass& s, const Reply& reply) {
                     if (reply.code == 213) {
                         const QStringList fields = reply.line.split(QLatin1Char(' '));
                         bool ok = false;
                         // "213 1024" gives two fields and the size 1024. A reply of any other
                         // shape, such as one with two blanks, leaves ok false, and the comparison
                         // is skipped.
                         const qint64 stored = fields.size() == 2 ? fields[1].toLongLong(&ok) : -1;
                         const qint64 local = s.dataSocket()->uploadedFileSize();
                         // With 1024 bytes stored and 1500 local, the operation ends with both
                         // numbers in the text. A negative local size counts as unknown and is not
                         // compared.
                         if (ok && local >= 0 && stored != local)
                             return Next::end(QStringLiteral("Error: The server holds ") + QString::number(stored) +
                                              QStringLiteral(" bytes of ") + s.dataSocket()->GetFileName() +
                                              QStringLiteral(", the local file has ") + QString::number(local) +
                                              QStringLiteral("."));
                     }
                     return onStored(s, reply);
                 }});
    return r;
}

// Gives a table with just its QUIT row. The caller still has to add the logon rows, whose CONNECT
// step is named here as the first, and the rows of its own work.
Machine ownSession(const QString& type, FinalLineFilter filter, DataRole role, const QString& startStatus,
                   const QString& quitText)
{
    Machine m;
    m.type = type;
    m.filter = filter;
    m.role = role;
    m.start = StartKind::OwnSession;
    m.firstStep = QStringLiteral("CONNECT");
    m.startStatus = fixed(startStatus);
    m.quitText = quitText;
    m.rows.push_back({QStringLiteral("QUIT"), Codes::any(), [quitText](FTPSessionClass& s, const Reply&) {
                          // Whatever the server answers to QUIT, the work is done
                          // (or done as far as it went: IncompleteText).
                          if (s.commandSocket())
                              s.Buffer += s.commandSocket()->ReadAll();
                          // A text in IncompleteText takes the place of the normal closing text,
                          // so work that was only partly done is not reported as complete.
                          return Next::end(s.IncompleteText.isEmpty() ? quitText : s.IncompleteText);
                      }});
    return m;
}

Rows ownSessionLogon(RowAction firstOwnStep)
{
    LogonOptions options;
    // firstOwnStep is called with the reply to FEAT or OPTS when no directory is set, and with the
    // 250 to CWD otherwise, so it should not depend on what the reply says.
    options.afterPass = [firstOwnStep](FTPSessionClass& s, const Reply& reply) {
        const QString dir = s.GetServerDirectoryPathName();
        if (dir.isEmpty())
            return firstOwnStep(s, reply);
        return Next::send(QStringLiteral("CWD"), QStringLiteral("CWD ") + dir,
                          QStringLiteral("Change directory to: ") + dir);
    };
    Rows r = logonPrefix(options);
    // Only 250 leads on to the operation's own work, so it never starts from this row in a
    // directory other than the one asked for.
    r.push_back({QStringLiteral("CWD"), Codes::of({250}), firstOwnStep});
    return r;
}

Next fileLoop(FTPSessionClass& s, const QString& loopStep)
{
    // A count of 0 still goes round the loop; only a negative one sends QUIT. This fits the
    // counting in FTPDirectoryClass, where one file left gives 0 and none gives -1.
    if (s.GetFileCount() < 0)
        return Next::send(QStringLiteral("QUIT"), QStringLiteral("QUIT"), QStringLiteral("FTP Session Complete."));
    return Next::internal(loopStep);
}

}  // namespace ftp
