#include "ftp/core/FTPSessionClass.h"

#include "ftp/core/FTPCommandSocket.h"
#include "ftp/core/FTPConnectionTimer.h"
#include "ftp/core/FTPDataSocket.h"
#include "ftp/core/FTPSessionTypes.h"
#include "ftp/core/FTPStatusClass.h"
#include "ftp/core/FTPWire.h"
#include "platform/Clock.h"
#include "platform/Text.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>

using platform::ieq;

FTPSessionClass::FTPSessionClass() { construct(); }

FTPSessionClass::FTPSessionClass(const QString& id)
{
    construct();
    ID = id;
}

void FTPSessionClass::construct()
{
    // Every other default is set where the member is declared.
    DataPort = randomDataPort();
    SetStatusReporting(true);
    ConnectionTimer = new FTPConnectionTimer(this);
    SessionStartTime = platform::Microseconds();
}

int FTPSessionClass::randomDataPort() const
{
    return DataPortStart +
           static_cast<int>(QRandomGenerator::global()->generateDouble() * (DataPortEnd - DataPortStart));
}

FTPSessionClass::~FTPSessionClass()
{
    m_running = false;
    disposeSockets();
    if (ConnectionTimer) {
        ConnectionTimer->stop();
        ConnectionTimer->Session = nullptr;
        ConnectionTimer->deleteLater();
        ConnectionTimer = nullptr;
    }
}

void FTPSessionClass::disposeSockets()
{
    // Replaced or dropped connections are closed at once, and their late
    // events don't reach this session: it may already be talking on new ones.
    if (CommandSocket) {
        CommandSocket->detach();
        CommandSocket->dispose();
        CommandSocket = nullptr;
    }
    if (DataSocket) {
        DataSocket->detach();
        DataSocket->dispose();
        DataSocket = nullptr;
    }
}

// ---- settings and queue ---------------------------------------------------

void FTPSessionClass::SetLoginInfo(const QString& host, const QString& user, const QString& password)
{
    ServerAddress = host;
    ServerUserID = user;
    ServerPassword = password;
}

void FTPSessionClass::AddFileName(const QString& name) { Files.append(name); }

QString FTPSessionClass::GetNextFileName() { return Files.isEmpty() ? QString() : Files.takeLast(); }

void FTPSessionClass::DeleteFileName(const QString& name)
{
    for (qsizetype i = Files.size() - 1; i >= 0; --i)
        if (ieq(Files[i], name))
            Files.removeAt(i);
}

void FTPSessionClass::SetStatusReporting(bool on)
{
    if (on)
        FTPStatusInstance = std::make_unique<FTPStatusClass>(this);
}

bool FTPSessionClass::VerifyNoLogin() const
{
    return ServerUserID.isEmpty() && ServerPassword.isEmpty() && ServerAddress.isEmpty();
}

// ---- data ports -----------------------------------------------------------

void FTPSessionClass::NextDataPort()
{
    ++DataPort;
    if (DataPort > DataPortEnd)
        DataPort = DataPortStart;
}

void FTPSessionClass::SetDataPortRange(int start, int end)
{
    DataPortStart = start;
    DataPortEnd = end;
    DataPort = randomDataPort();
}

QString FTPSessionClass::BuildPortString() const
{
    return ftp::portArgument(CommandSocket ? CommandSocket->LocalAddress() : QHostAddress(), DataPort);
}

int FTPSessionClass::CalculatePassivePort(const QString& reply) const { return ftp::passivePortLoose(reply); }

QString FTPSessionClass::CalculatePassiveAddress(const QString& reply) const { return ftp::passiveAddressText(reply); }

static platform::FtpTlsSettings tlsSettingsFor(const FTPSessionClass& s, const QByteArray& ticket)
{
    return platform::FtpTlsSettings{s.ServerAddress, s.TlsCaFile, ticket};
}

bool FTPSessionClass::CalcSetPassivePort(const QString& reply)
{
    const std::optional<quint16> port = ftp::passivePort(reply);
    if (!port) {
        EndFTPSession(QStringLiteral("Error: Unusable passive mode reply: ") + reply);
        return false;
    }
    PassivePort = *port;
    SetPassivePort(*port);
    return true;
}

void FTPSessionClass::SetPassivePort(int port)
{
    if (!DataSocket || !CommandSocket)
        return;
    DataSocket->beginTransfer();
    const platform::FtpTlsSettings tls = tlsSettingsFor(*this, CommandSocket->sessionTicket());
    DataSocket->setProtection(m_protectData ? &tls : nullptr);
    // The control connection's peer, never the address in the reply and
    // never the host name resolved again.
    DataSocket->Connect(CommandSocket->PeerAddress().toString(), static_cast<quint16>(port));
}

bool FTPSessionClass::ListenForData()
{
    if (!DataSocket || !CommandSocket)
        return false;
    DataSocket->beginTransfer();
    const platform::FtpTlsSettings tls = tlsSettingsFor(*this, CommandSocket->sessionTicket());
    DataSocket->setProtection(m_protectData ? &tls : nullptr);
    if (DataPort < 1 || DataPort > 65535 ||
        !DataSocket->Listen(CommandSocket->LocalAddress(), static_cast<quint16>(DataPort),
                            CommandSocket->PeerAddress())) {
        EndFTPSession(socketErrorText(DataSocket->LastErrorCode(), DataSocket->lastErrorText()));
        return false;
    }
    return true;
}

// ---- the driver -----------------------------------------------------------

void FTPSessionClass::beginOperation()
{
    m_running = true;
    m_operationStartUs = platform::Microseconds();
    m_afterTls.reset();
    IncompleteText.clear();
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
            EndFTPSession(QStringLiteral("Error: Refused to send a command with a character outside ISO Latin-1."));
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
    return QStringLiteral("Error: ") + line + file +
           (end == RejectLineEnd::CarriageReturn ? QStringLiteral("\r") : ftp::kEndOfLine) + decodeServerText(Buffer);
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

void FTPSessionClass::startControlTls()
{
    if (CommandSocket)
        CommandSocket->startTls(tlsSettingsFor(*this, QByteArray()));
}

void FTPSessionClass::controlSecured()
{
    if (!m_running || !m_afterTls)
        return;
    const Next then = *m_afterTls;
    m_afterTls.reset();
    apply(then);
}

void FTPSessionClass::closeUnusedDataChannel()
{
    if (DataSocket && DataSocket->role() == DataRole::Unused)
        DataSocket->Close();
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
    closeUnusedDataChannel();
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

// ---- connections, logon and logoff ---------------------------------------

void FTPSessionClass::makeNewConnections()
{
    disposeSockets();
    resetReplyState();
    m_protectData = false;
    ServerTextEncoding = ftp::ServerEncoding::Latin1;
    DataSocket = new FTPDataSocket(this);
    CommandSocket = new FTPCommandSocket(this);
}

void FTPSessionClass::connectControl()
{
    if (CommandSocket)
        CommandSocket->Connect(ServerAddress, static_cast<quint16>(qBound(0, CommandPort, 65535)));
}

const Machine* FTPSessionClass::machineFor(const QString& type)
{
    // An operation whose table is not built yet fails now, not after the
    // time-out.
    const Machine* machine = MachineRegistry::instance().find(type);
    if (!machine)
        EndFTPSession(QStringLiteral("Error: The FTP operation ") + type + QStringLiteral(" is not available."));
    return machine;
}

QString FTPSessionClass::startStatusOf(const Machine& machine) const
{
    return machine.startStatus ? machine.startStatus(*this) : QString();
}

void FTPSessionClass::Logon()
{
    beginOperation();
    FTPSessionType = ftp::kLogon;
    NT = false;
    Buffer.clear();
    IgnoreCancel = true;
    makeNewConnections();
    const Machine* machine = machineFor(FTPSessionType);
    if (!machine)
        return;
    DataSocket->setRole(machine->role);
    // The greeting answers the connection itself: nothing is sent first.
    NextFTPStep(machine->firstStep, QString(), startStatusOf(*machine));
    if (!m_running)
        return;
    ResetConnectionTimer();
    connectControl();
}

void FTPSessionClass::Logoff()
{
    beginOperation();
    if (!SocketsActive())
        return;
    FTPSessionType = ftp::kLogoff;
    NT = false;
    if (m_staleReplies == 0)
        Buffer.clear();
    IgnoreCancel = true;
    const Machine* machine = machineFor(FTPSessionType);
    if (!machine)
        return;
    NextFTPStep(machine->firstStep, QStringLiteral("QUIT"), startStatusOf(*machine));
}

// ---- starters on the open connection --------------------------------------

void FTPSessionClass::startOperation(const QString& type, const QString& argument)
{
    beginOperation();
    if (!SocketsActive())
        return;
    if (m_staleReplies > 0) {
        // A failed transfer's command may still owe its reply, or may never
        // send it (a server that takes the closed channel as the end). ABOR
        // makes it certain (RFC 959: the transfer's 426 or 226, then ABOR's
        // own answer); the operation starts once ABOR is answered, within
        // the inactivity time-out.
        m_settling = true;
        m_pendingStart = [this, type, argument] { runTable(type, argument); };
        m_lastCommand = QStringLiteral("ABOR");
        ResetConnectionTimer();
        CommandSocket->Write(QByteArrayLiteral("ABOR\r\n"));
        if (FTPStatusInstance)
            FTPStatusInstance->Response_FTP(QStringLiteral("ABOR"));
        return;
    }
    runTable(type, argument);
}

void FTPSessionClass::runTable(const QString& type, const QString& argument)
{
    FTPSessionType = type;
    NT = false;
    // A missing table leaves the connection open for the next operation.
    IgnoreCancel = true;
    const Machine* machine = machineFor(type);
    if (!machine)
        return;
    if (machine->prepare)
        machine->prepare(*this, argument);
    // Everything the operation needs is in place before its first command
    // goes out: the reply may be handled inside that command's status line.
    // Unread lines are stale; but while an ended operation's reply is still
    // owed, its first part may be among them and must be recognised whole.
    if (m_staleReplies == 0)
        Buffer.clear();
    DataSocket->setRole(machine->role);
    ResetConnectionTimer();
    NextFTPStep(machine->firstStep, QStringLiteral("NOOP"), startStatusOf(*machine));
}

void FTPSessionClass::startOwnSession(const QString& type)
{
    beginOperation();
    FTPSessionType = type;
    NT = false;
    // A start that is refused leaves the connections it found as they are.
    const Machine* machine = machineFor(type);
    if (!machine)
        return;
    if (machine->refusal) {
        const QString refused = machine->refusal(*this);
        if (!refused.isEmpty()) {
            EndFTPSession(refused);
            return;
        }
    }
    // Every end of this operation closes its connections.
    IgnoreCancel = false;
    if (machine->prepare)
        machine->prepare(*this, QString());
    Buffer.clear();
    makeNewConnections();
    DataSocket->setRole(machine->role);
    // The greeting answers the connection itself: nothing is sent first.
    NextFTPStep(machine->firstStep, QString(), startStatusOf(*machine));
    if (!m_running)
        return;
    ResetConnectionTimer();
    connectControl();
}

void FTPSessionClass::ChangeDir() { startOperation(ftp::kChangeDir); }
void FTPSessionClass::ParentDir() { startOperation(ftp::kParentDir); }
void FTPSessionClass::MakeDir() { startOperation(ftp::kMakeDir); }
void FTPSessionClass::RemoveDir() { startOperation(ftp::kRemoveDir); }
void FTPSessionClass::GetWorkingDir() { startOperation(ftp::kGetWorkingDir); }
void FTPSessionClass::GetDirList() { startOperation(ftp::kGetDirList); }
void FTPSessionClass::GetSingleFile() { startOperation(ftp::kGetSingleFile); }
void FTPSessionClass::RestartGetSingleFile() { startOperation(ftp::kRestartGetSingleFile); }
void FTPSessionClass::PutSingleFile() { startOperation(ftp::kPutSingleFile); }
void FTPSessionClass::RestartPutSingleFile() { startOperation(ftp::kRestartPutSingleFile); }
void FTPSessionClass::DeleteSingleFile() { startOperation(ftp::kDeleteSingleFile); }
void FTPSessionClass::RenameSingleFile() { startOperation(ftp::kRenameSingleFile); }
void FTPSessionClass::ChmodSingleFile() { startOperation(ftp::kChmodSingleFile); }
void FTPSessionClass::GetStatus() { startOperation(ftp::kGetStatus); }
void FTPSessionClass::GetSystemInfo() { startOperation(ftp::kGetSystemInfo); }
void FTPSessionClass::AbortTransfer() { startOperation(ftp::kAbortTransfer); }
void FTPSessionClass::SITECommand(const QString& command) { startOperation(ftp::kSITECommand, command); }
void FTPSessionClass::DirectCommand(const QString& command) { startOperation(ftp::kDirectCommand, command); }
void FTPSessionClass::GetDir() { startOperation(ftp::kGetDir); }
void FTPSessionClass::DeleteDir() { startOperation(ftp::kDeleteDir); }
void FTPSessionClass::PutDir() { startOperation(ftp::kPutDir); }

void FTPSessionClass::StartGetFile() { startOwnSession(ftp::kGetFile); }
void FTPSessionClass::StartPutFile() { startOwnSession(ftp::kPutFile); }
void FTPSessionClass::StartDeleteFile() { startOwnSession(ftp::kDeleteFile); }
void FTPSessionClass::StartRenameFile() { startOwnSession(ftp::kRenameFile); }
void FTPSessionClass::StartGetDirList() { startOwnSession(ftp::kGetDirListOwnSession); }
void FTPSessionClass::StartGetDir() { startOwnSession(ftp::kGetDirOwnSession); }
void FTPSessionClass::StartDeleteDir() { startOwnSession(ftp::kDeleteDirOwnSession); }
void FTPSessionClass::StartPutDir() { startOwnSession(ftp::kPutDirOwnSession); }

// ---- local files ----------------------------------------------------------

void FTPSessionClass::DeleteLocalFile(const QString& name)
{
    if (!ftp::isPlainName(name))
        return;
    QString dir = LocalDirectory;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    const QFileInfo info(dir + name);
    // Regular files only: a folder of that name is left alone.
    if (info.isFile() || info.isSymLink())
        QFile::remove(info.filePath());
}

FTPParsedDirListLineClass FTPSessionClass::ParseDirListLine(const QString& line) { return ::ParseDirListLine(line); }

void FTPSessionClass::SetLocalFolderItem(const QString& path)
{
    // A folder is named by its path with the delimiter at the end, as a
    // folder item's absolute path is.
    QString item = path;
    if (QFileInfo(item).isDir() && !item.endsWith(FileDelimiter))
        item += FileDelimiter;
    LocalDirectory = item.left(item.lastIndexOf(FileDelimiter) + 1);
    if (LocalDirectory.size() < item.size())
        AddFileName(item.mid(LocalDirectory.size()));
}
