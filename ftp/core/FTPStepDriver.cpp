// The step driver of FTPSessionClass: commands out, reply lines in and
// taken apart, each line handed to the running operation's table, and every
// end of an operation (success, failure, time-out, a dropped connection).

#include "ftp/core/FTPSessionClass.h"

#include "ftp/core/FTPCommandSocket.h"
#include "ftp/core/FTPConnectionTimer.h"
#include "ftp/core/FTPDataSocket.h"
#include "ftp/core/FTPSessionTypes.h"
#include "ftp/core/FTPStatusClass.h"
#include "ftp/core/FTPWire.h"
#include "platform/Clock.h"
#include "platform/Text.h"

#include <QTimer>

using platform::ieq;

void FTPSessionClass::beginOperation()
{
    m_running = true;
    m_operationStartUs = platform::Microseconds();
    m_afterTls.reset();
    IncompleteText.clear();
    LocalFolders.clear();
}

void FTPSessionClass::ResetConnectionTimer()
{
    if (!ConnectionTimer)
        ConnectionTimer = new FTPConnectionTimer(this);
    // An operation that has ended never re-arms the timer: no time-out is
    // reported after a success.
    if (!m_running)
        return;
    ConnectionTimer->start(Timeout);
}

void FTPSessionClass::setStep(const QString& step)
{
    if (FTPStatusInstance)
        FTPStatusInstance->Trace_FTP(CurrentFTPStep + QStringLiteral(" -> ") + step);
    CurrentFTPStep = step;
}

void FTPSessionClass::NextFTPStep(const QString& step, const QString& command, const QString& statusText)
{
    ResetConnectionTimer();
    setStep(step);
    if (ieq(command, QStringLiteral("NOOP"))) {
        // The internal step: the machine runs the new step at once with a
        // made-up 200 reply. What waits in Buffer stays there.
        if (FTPStatusInstance)
            FTPStatusInstance->Response_FTP(ftp::kNoopReply);
        dispatch(Reply{ftp::kNoopReply, 200});
        return;
    }
    if (ieq(command, QStringLiteral("FORCENOOP"))) {
        if (CommandSocket)
            CommandSocket->sendCommand(QByteArrayLiteral("NOOP\r\n"));
        m_awaitingReply = true;
        m_lastCommand = QStringLiteral("NOOP");
    } else if (!command.isEmpty()) {
        // A value with a line end would smuggle in a second command, and a
        // character the session's encoding lacks would name another file.
        if (!ftp::isSafeCommandText(command)) {
            EndFTPSession(QStringLiteral("Error: Refused to send a command with a control character."));
            return;
        }
        if (!canEncode(command)) {
            EndFTPSession(QStringLiteral("Error: Refused to send a command with a character outside ") +
                          ftp::encodingName(ServerTextEncoding) + QLatin1Char('.'));
            return;
        }
        if (CommandSocket)
            CommandSocket->sendCommand(encodeServerText(command) + WirestackCRLF.toLatin1());
        m_awaitingReply = true;
        m_lastCommand = command;
    }
    if (FTPStatusInstance) {
        FTPStatusInstance->Session = this;
        FTPStatusInstance->Response_FTP(
            command.contains(QStringLiteral("PASS"), Qt::CaseInsensitive) ? QStringLiteral("PASS") : command);
        FTPStatusInstance->Status_FTP(statusText);
    }
}

void FTPSessionClass::takeControlBytes(const QByteArray& bytes)
{
    Buffer += bytes;
    if (!hasCompleteLine() && Buffer.size() > ftp::kMaxReplyBytes)
        dropConnection(ftp::kReplyTooLong);
}

bool FTPSessionClass::hasCompleteLine()
{
    // Buffer may have been emptied and filled again since the last look.
    if (m_scanFrom > Buffer.size())
        m_scanFrom = 0;
    if (Buffer.indexOf("\r\n", m_scanFrom) >= 0)
        return true;
    // The last byte may be the CR of a line end still to come.
    m_scanFrom = std::max<qsizetype>(0, Buffer.size() - 1);
    return false;
}

void FTPSessionClass::resetReplyState()
{
    m_scanFrom = 0;
    m_replyLines = 0;
    m_replyText.clear();
    m_replyBytes = 0;
    m_awaitingReply = false;
    m_staleReplies = 0;
    m_settling = false;
    m_pendingStart = nullptr;
}

bool FTPSessionClass::isAbortAnswer(const QString& line, int code) const
{
    // Once the owed reply came, the next one answers ABOR, whatever it says.
    // Before that, 225 (nothing to abort) or a positive line that names the
    // abort is ABOR's; a 426 or a plain "226 Transfer complete" is the
    // transfer's.
    return m_staleReplies == 0 || code == 225 ||
           (code / 100 == 2 && line.contains(QStringLiteral("abor"), Qt::CaseInsensitive));
}

void FTPSessionClass::ParseCommandBuffer()
{
    ResetConnectionTimer();
    if (m_scanFrom > Buffer.size())
        m_scanFrom = 0;
    const qsizetype end = Buffer.indexOf("\r\n", m_scanFrom);
    if (end < 0)
        return;
    const QString line = decodeServerText(Buffer.left(end));
    // Taking the front off is cheap: the array only moves its start.
    Buffer.remove(0, end + 2);
    m_scanFrom = 0;
    if (FTPStatusInstance)
        FTPStatusInstance->Response_FTP(line);

    const int code = ftp::replyCode(line);
    const bool final = ftp::isFinalReplyLine(line);
    // A line the running table acts on ends a reply too, even from a server
    // that writes its final lines loosely.
    bool actedOn = false;
    if (m_running && !final)
        if (const Machine* machine = MachineRegistry::instance().find(FTPSessionType))
            actedOn = machine->filter == FinalLineFilter::Blank ? ftp::passesBlankFilter(line)
                                                                : ftp::passesNotHyphenFilter(line);
    if (m_replyLines == 0) {
        m_replyStartUs = platform::Microseconds();
        m_replyText.clear();
    }
    m_replyText.append(line);
    ++m_replyLines;
    m_replyBytes += end + 2;
    if (final || actedOn) {
        m_replyLines = 0;
        m_replyBytes = 0;
    } else if (m_replyLines > ftp::kMaxReplyLines || m_replyBytes > ftp::kMaxReplyBytes) {
        dropConnection(ftp::kReplyTooLong);
        return;
    } else if (platform::Microseconds() - m_replyStartUs > std::chrono::duration<double, std::micro>(Timeout).count()) {
        dropConnection(ftp::kReplyTooSlow);
        return;
    }
    // Preliminary replies (1xx) leave the command's final reply still to come.
    const bool completes = final && code >= 200;
    if (m_staleReplies > 0 || m_settling) {
        // The reply of an ended operation's last command: logged above,
        // read by nobody.
        if (!completes)
            return;
        if (m_settling && isAbortAnswer(line, code)) {
            m_settling = false;
            m_staleReplies = 0;
            const std::function<void()> start = std::move(m_pendingStart);
            m_pendingStart = nullptr;
            if (start)
                start();
            return;
        }
        if (m_staleReplies > 0)
            --m_staleReplies;
        return;
    }
    if (completes)
        m_awaitingReply = false;
    dispatch(Reply{line, code});
}

QString FTPSessionClass::rejectText(const QString& line, RejectLineEnd end) const
{
    // A refusal of a command about one file says which file it was.
    static const QStringList kFileCommands = {QStringLiteral("RETR"), QStringLiteral("STOR"), QStringLiteral("APPE"),
                                              QStringLiteral("DELE"), QStringLiteral("SIZE"), QStringLiteral("RNFR"),
                                              QStringLiteral("RNTO"), QStringLiteral("MDTM")};
    const qsizetype blank = m_lastCommand.indexOf(QLatin1Char(' '));
    QString file;
    if (blank > 0 && kFileCommands.contains(m_lastCommand.left(blank), Qt::CaseInsensitive))
        file = QStringLiteral(" (\"") + m_lastCommand.mid(blank + 1) + QStringLiteral("\")");
    QString text = QStringLiteral("Error: ") + line + file +
                   (end == RejectLineEnd::CarriageReturn ? QStringLiteral("\r") : ftp::kEndOfLine) +
                   decodeServerText(Buffer);
    // The line end that parts the rest is kept; one that ends the text would
    // only trail as an empty line.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

void FTPSessionClass::dispatch(const Reply& reply)
{
    // A line after the operation's end is reported (above) and dropped.
    if (!m_running)
        return;
    const Machine* machine = MachineRegistry::instance().find(FTPSessionType);
    if (!machine)
        return;
    const bool final = machine->filter == FinalLineFilter::Blank ? ftp::passesBlankFilter(reply.line)
                                                                 : ftp::passesNotHyphenFilter(reply.line);
    if (!final)
        return;
    const Row* stepRow = nullptr;
    for (const Row& row : machine->rows) {
        if (!ieq(row.step, CurrentFTPStep))
            continue;
        if (!stepRow)
            stepRow = &row;
        if (row.codes.accepts(reply.code)) {
            apply(row.action ? row.action(*this, reply) : Next::stay());
            return;
        }
    }
    if (!stepRow) {
        if (!machine->ignoreUnknownSteps)
            EndFTPSession(QStringLiteral("Unknown error during (") + CurrentFTPStep + QStringLiteral(")."));
        return;
    }
    EndFTPSession(rejectText(reply.line, stepRow->rejectEnd));
}

void FTPSessionClass::apply(const Next& next)
{
    // An action that ended the operation has said its last word.
    if (!m_running)
        return;
    switch (next.kind) {
    case Next::Kind::Send:
        NextFTPStep(next.step, next.command, next.status);
        break;
    case Next::Kind::Internal:
        NextFTPStep(next.step, QStringLiteral("NOOP"), next.status);
        break;
    case Next::Kind::ForceNoop:
        NextFTPStep(next.step, QStringLiteral("FORCENOOP"), next.status);
        break;
    case Next::Kind::Stay:
        break;
    case Next::Kind::Succeed:
        succeed(next.text);
        break;
    case Next::Kind::End:
        EndFTPSession(next.text);
        break;
    case Next::Kind::AwaitTls:
        m_afterTls = next.then;
        break;
    }
}

void FTPSessionClass::controlSecured()
{
    if (!m_running || !m_afterTls)
        return;
    const Next then = *m_afterTls;
    m_afterTls.reset();
    apply(then);
}

QString FTPSessionClass::quitEndText() const
{
    if (!ieq(CurrentFTPStep, QStringLiteral("QUIT")))
        return {};
    if (!IncompleteText.isEmpty())
        return IncompleteText;
    const Machine* machine = MachineRegistry::instance().find(FTPSessionType);
    return machine ? machine->quitText : QString();
}

void FTPSessionClass::connectionTimedOut()
{
    const QString done = quitEndText();
    if (!done.isEmpty()) {
        EndFTPSession(done);
        return;
    }
    // A server that went silent may still speak later: nothing it says then
    // can be trusted, so the connection goes.
    dropConnection(ftp::kTimedOut);
}

void FTPSessionClass::connectionClosedInQuit()
{
    // Without an own-session end the close waits for the time-out (logoff).
    const QString done = quitEndText();
    if (!done.isEmpty())
        EndFTPSession(done);
}

void FTPSessionClass::succeed(const QString& text)
{
    m_running = false;
    if (ConnectionTimer)
        ConnectionTimer->stop();
    // A download that was taken over (an abort) and never committed goes.
    if (DataSocket)
        DataSocket->discardDownload();
    if (FTPStatusInstance)
        FTPStatusInstance->Successful_FTP(text);
}

void FTPSessionClass::watchDrain()
{
    if (!m_drainTimer) {
        m_drainTimer = std::make_unique<QTimer>();
        m_drainTimer->setSingleShot(true);
        m_drainTimer->setTimerType(Qt::PreciseTimer);
        m_drainTimer->setInterval(1);
        QObject::connect(m_drainTimer.get(), &QTimer::timeout, [this] {
            // A real NOOP's answer runs the step itself.
            if (m_running && !m_awaitingReply && ieq(CurrentFTPStep, m_drainStep))
                dispatch(Reply{ftp::kNoopReply, 200});
        });
    }
    m_drainStep = CurrentFTPStep;
    m_drainTimer->start();
}

bool FTPSessionClass::stopOperation()
{
    const bool wasRunning = m_running;
    m_running = false;
    m_afterTls.reset();
    if (m_drainTimer)
        m_drainTimer->stop();
    if (m_settling) {
        // ABOR's answer is still owed.
        m_settling = false;
        m_pendingStart = nullptr;
        ++m_staleReplies;
    }
    if (ConnectionTimer)
        ConnectionTimer->stop();
    return wasRunning;
}

void FTPSessionClass::EndFTPSession(const QString& text)
{
    const bool wasRunning = stopOperation();
    if (DataSocket) {
        DataSocket->discardDownload();
        // The channel of a failed transfer carries nothing more anyone waits
        // for; left open, the server's late close of it would end the next
        // operation.
        if (wasRunning && DataSocket->role() != DataRole::Abort)
            DataSocket->Close();
    }
    const bool failed = wasRunning && !ftp::isSuccessText(text);
    // A failed logon leaves a connection nobody will use.
    if (!IgnoreCancel || (failed && ieq(FTPSessionType, ftp::kLogon))) {
        disposeSockets();
    } else if (failed) {
        // The transfer that failed is over: nothing more is read from its
        // channel, and the final reply its command still owes will not be
        // read as the next operation's.
        if (DataSocket && DataSocket->role() != DataRole::Abort)
            DataSocket->Abort();
        if (m_awaitingReply) {
            m_awaitingReply = false;
            ++m_staleReplies;
        }
    }
    // A second end of the same operation (a late socket error, say) is not
    // reported: it would count against the next operation.
    if (wasRunning && FTPStatusInstance && !text.isEmpty()) {
        if (ftp::isSuccessText(text))
            FTPStatusInstance->Successful_FTP(text);
        else
            FTPStatusInstance->Error_FTP(text);
    }
}

void FTPSessionClass::dropConnection(const QString& text)
{
    const bool wasRunning = stopOperation();
    disposeSockets();
    Buffer.clear();
    resetReplyState();
    if (wasRunning && FTPStatusInstance && !text.isEmpty())
        FTPStatusInstance->Error_FTP(text);
}

bool FTPSessionClass::endIfPastLimit()
{
    if (!m_running || OperationLimit.count() <= 0)
        return false;
    if (platform::Microseconds() - m_operationStartUs <=
        std::chrono::duration<double, std::micro>(OperationLimit).count())
        return false;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(OperationLimit).count();
    dropConnection(QStringLiteral("Error: The operation did not end within %1 seconds. Ending session.").arg(seconds));
    return true;
}

void FTPSessionClass::CancelFTPSession(const QString& text)
{
    const bool wasRunning = m_running;
    m_running = false;
    if (ConnectionTimer)
        ConnectionTimer->stop();
    disposeSockets();
    if (wasRunning && FTPStatusInstance) {
        if (ftp::isSuccessText(text))
            FTPStatusInstance->Successful_FTP(text);
        else
            FTPStatusInstance->Error_FTP(text);
    }
}

bool FTPSessionClass::SocketsActive()
{
    if (!DataSocket) {
        EndFTPSession(ftp::kDataSocketGone);
        return false;
    }
    if (!CommandSocket) {
        EndFTPSession(ftp::kCommandSocketGone);
        return false;
    }
    if (!CommandSocket->IsConnected()) {
        EndFTPSession(ftp::kConnectionLost);
        return false;
    }
    return true;
}
