#include "ftp/core/FTPSessionClass.h"

#include "ftp/core/FTPCommandSocket.h"
#include "ftp/core/FTPConnectionTimer.h"
#include "ftp/core/FTPDataSocket.h"
#include "ftp/core/FTPStatusClass.h"
#include "ftp/core/FTPWire.h"
#include "platform/Clock.h"
#include "platform/Text.h"

#include <QFileInfo>
#include <QRandomGenerator>

using platform::ieq;

FTPSessionClass::FTPSessionClass() { construct(); }

FTPSessionClass::FTPSessionClass(const QString& id)
{
    construct();
    ID = id;
}

void FTPSessionClass::construct()
{
    DataPortStart = 30003;
    DataPortEnd = 30100;
    DataPort =
        DataPortStart + static_cast<int>(QRandomGenerator::global()->generateDouble() * (DataPortEnd - DataPortStart));
    CommandPort = 21;
    Timeout = 20000;
    SendBufferSize = 2048;
    PassiveMode = true;
    FTPTransferType = QStringLiteral("I");
    ShowInvisible = false;
    UseNameList = false;
    SetStatusReporting(true);
    FileDelimiter = QStringLiteral("/");
    WirestackCRLF = QStringLiteral("\r\n");
    ConnectionTimer = new FTPConnectionTimer(this);
    SessionStartTime = platform::Microseconds();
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
    // events no longer reach this session.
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
    DataPort =
        DataPortStart + static_cast<int>(QRandomGenerator::global()->generateDouble() * (DataPortEnd - DataPortStart));
}

QString FTPSessionClass::BuildPortString() const
{
    return ftpwire::portArgument(CommandSocket ? CommandSocket->LocalAddress() : QHostAddress(), DataPort);
}

int FTPSessionClass::CalculatePassivePort(const QString& reply) const { return ftpwire::passivePortLoose(reply); }

QString FTPSessionClass::CalculatePassiveAddress(const QString& reply) const
{
    return ftpwire::passiveAddressText(reply);
}

static platform::FtpTlsSettings tlsSettingsFor(const FTPSessionClass& s, const QByteArray& ticket)
{
    return platform::FtpTlsSettings{s.ServerAddress, s.TlsCaFile, ticket};
}

bool FTPSessionClass::CalcSetPassivePort(const QString& reply)
{
    const std::optional<quint16> port = ftpwire::passivePort(reply);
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
        EndFTPSession(QStringLiteral("Error: ") + QString::number(DataSocket->LastErrorCode()));
        return false;
    }
    return true;
}

// ---- the driver -----------------------------------------------------------

void FTPSessionClass::beginOperation()
{
    m_running = true;
    m_afterTls.reset();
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

void FTPSessionClass::NextFTPStep(const QString& step, const QString& command, const QString& statusText)
{
    ResetConnectionTimer();
    CurrentFTPStep = step;
    if (ieq(command, QStringLiteral("NOOP"))) {
        // The internal step: the machine runs the new step at once with a
        // made-up 200 reply. What waits in Buffer stays there.
        if (FTPStatusInstance)
            FTPStatusInstance->Response_FTP(ftpwire::kNoopReply);
        dispatch(Reply{ftpwire::kNoopReply, 200});
        return;
    }
    if (ieq(command, QStringLiteral("FORCENOOP"))) {
        if (CommandSocket)
            CommandSocket->Write(QByteArrayLiteral("NOOP\r\n"));
    } else if (!command.isEmpty()) {
        // A value with a line end would smuggle in a second command.
        if (!ftpwire::isSafeCommandText(command)) {
            EndFTPSession(
                QStringLiteral("Error: Refused to send a command with a control character or a "
                               "character outside ISO Latin-1."));
            return;
        }
        if (CommandSocket)
            CommandSocket->Write(platform::toLatin1(command) + WirestackCRLF.toLatin1());
    }
    if (FTPStatusInstance) {
        FTPStatusInstance->Session = this;
        FTPStatusInstance->Response_FTP(
            command.contains(QStringLiteral("PASS"), Qt::CaseInsensitive) ? QStringLiteral("PASS") : command);
        FTPStatusInstance->Status_FTP(statusText);
    }
}

void FTPSessionClass::ParseCommandBuffer()
{
    ResetConnectionTimer();
    const qsizetype end = Buffer.indexOf("\r\n");
    if (end < 0)
        return;
    const QString line = platform::fromLatin1(Buffer.left(end));
    Buffer.remove(0, end + 2);
    if (FTPStatusInstance)
        FTPStatusInstance->Response_FTP(line);
    dispatch(Reply{line, ftpwire::replyCode(line)});
}

QString FTPSessionClass::rejectText(const QString& line, RejectLineEnd end) const
{
    return QStringLiteral("Error: ") + line +
           (end == RejectLineEnd::CarriageReturn ? QStringLiteral("\r") : ftpwire::kEndOfLine) +
           platform::fromLatin1(Buffer);
}

void FTPSessionClass::dispatch(const Reply& reply)
{
    // A line after the operation's end is reported (above) and dropped.
    if (!m_running)
        return;
    const Machine* machine = MachineRegistry::instance().find(FTPSessionType);
    if (!machine)
        return;
    const bool final = machine->filter == FinalLineFilter::Blank ? ftpwire::passesBlankFilter(reply.line)
                                                                 : ftpwire::passesNotHyphenFilter(reply.line);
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

void FTPSessionClass::EndFTPSession(const QString& text)
{
    const bool wasRunning = m_running;
    m_running = false;
    m_afterTls.reset();
    if (ConnectionTimer)
        ConnectionTimer->stop();
    if (DataSocket)
        DataSocket->discardDownload();
    if (!IgnoreCancel)
        disposeSockets();
    // A second end of the same operation (a late socket error, say) is not
    // reported: it would count against the next operation.
    if (wasRunning && FTPStatusInstance && !text.isEmpty()) {
        if (ftpwire::isSuccessText(text))
            FTPStatusInstance->Successful_FTP(text);
        else
            FTPStatusInstance->Error_FTP(text);
    }
}

void FTPSessionClass::CancelFTPSession(const QString& text)
{
    const bool wasRunning = m_running;
    m_running = false;
    if (ConnectionTimer)
        ConnectionTimer->stop();
    disposeSockets();
    if (wasRunning && FTPStatusInstance) {
        if (ftpwire::isSuccessText(text))
            FTPStatusInstance->Successful_FTP(text);
        else
            FTPStatusInstance->Error_FTP(text);
    }
}

bool FTPSessionClass::SocketsActive()
{
    if (!DataSocket) {
        EndFTPSession(ftpwire::kDataSocketGone);
        return false;
    }
    if (!CommandSocket) {
        EndFTPSession(ftpwire::kCommandSocketGone);
        return false;
    }
    if (!CommandSocket->IsConnected()) {
        EndFTPSession(ftpwire::kConnectionLost);
        return false;
    }
    return true;
}

// ---- connections, logon and logoff ---------------------------------------

void FTPSessionClass::makeNewConnections()
{
    disposeSockets();
    m_protectData = false;
    DataSocket = new FTPDataSocket(this);
    CommandSocket = new FTPCommandSocket(this);
}

void FTPSessionClass::connectControl()
{
    if (CommandSocket)
        CommandSocket->Connect(ServerAddress, static_cast<quint16>(qBound(0, CommandPort, 65535)));
}

void FTPSessionClass::Logon()
{
    beginOperation();
    FTPSessionType = QStringLiteral("Logon");
    NT = false;
    Buffer.clear();
    IgnoreCancel = true;
    makeNewConnections();
    if (const Machine* m = MachineRegistry::instance().find(FTPSessionType))
        DataSocket->setRole(m->role);
    NextFTPStep(QStringLiteral("CONNECT"), QString(), connectingText());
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
    FTPSessionType = QStringLiteral("Logoff");
    NT = false;
    Buffer.clear();
    IgnoreCancel = true;
    NextFTPStep(QStringLiteral("QUIT"), QStringLiteral("QUIT"), QStringLiteral("Send Logoff Command"));
}

// ---- starters on the open connection --------------------------------------

void FTPSessionClass::startOnOpenConnection(const QString& type, const QString& firstStep, const QString& status,
                                            const std::function<void()>& setupBeforeFirstStep)
{
    beginOperation();
    if (!SocketsActive())
        return;
    FTPSessionType = type;
    NT = false;
    if (setupBeforeFirstStep)
        setupBeforeFirstStep();
    // Everything the operation needs is in place before its first command
    // goes out: the reply may be handled inside that command's status line.
    Buffer.clear();
    IgnoreCancel = true;
    if (const Machine* m = MachineRegistry::instance().find(type))
        DataSocket->setRole(m->role);
    ResetConnectionTimer();
    NextFTPStep(firstStep, QStringLiteral("NOOP"), status);
}

void FTPSessionClass::ChangeDir()
{
    startOnOpenConnection(QStringLiteral("ChangeDir"), QStringLiteral("START"),
                          QStringLiteral("Send Change Directory Command"));
}

void FTPSessionClass::ParentDir()
{
    startOnOpenConnection(QStringLiteral("ParentDir"), QStringLiteral("START"),
                          QStringLiteral("Send Change Directory Command"));
}

void FTPSessionClass::MakeDir()
{
    startOnOpenConnection(QStringLiteral("MakeDir"), QStringLiteral("START"),
                          QStringLiteral("Send Make Directory Command"));
}

void FTPSessionClass::RemoveDir()
{
    startOnOpenConnection(QStringLiteral("RemoveDir"), QStringLiteral("START"),
                          QStringLiteral("Send Remove Directory Command"));
}

void FTPSessionClass::GetWorkingDir()
{
    startOnOpenConnection(QStringLiteral("GetWorkingDir"), QStringLiteral("START"),
                          QStringLiteral("Send Print Working Directory Command"));
}

void FTPSessionClass::GetDirList()
{
    startOnOpenConnection(QStringLiteral("GetDirListImmediate"), QStringLiteral("START"),
                          QStringLiteral("Send Get Directory List Command"), [this] { DirectoryFileList.clear(); });
}

void FTPSessionClass::GetSingleFile()
{
    startOnOpenConnection(QStringLiteral("GetSingleFile"), QStringLiteral("START"),
                          QStringLiteral("Send Get Single File Command"));
}

void FTPSessionClass::RestartGetSingleFile()
{
    startOnOpenConnection(QStringLiteral("RestartGetSingleFile"), QStringLiteral("START"),
                          QStringLiteral("Send Restart Get Single File Command"));
}

void FTPSessionClass::PutSingleFile()
{
    startOnOpenConnection(QStringLiteral("PutSingleFile"), QStringLiteral("START"),
                          QStringLiteral("Send Put Single File Command"));
}

void FTPSessionClass::RestartPutSingleFile()
{
    startOnOpenConnection(QStringLiteral("RestartPutSingleFile"), QStringLiteral("START"),
                          QStringLiteral("Send Restart Put Single File Command"));
}

void FTPSessionClass::DeleteSingleFile()
{
    startOnOpenConnection(QStringLiteral("DeleteSingleFile"), QStringLiteral("START"),
                          QStringLiteral("Send Delete Single File Command"));
}

void FTPSessionClass::RenameSingleFile()
{
    startOnOpenConnection(QStringLiteral("RenameSingleFile"), QStringLiteral("START"),
                          QStringLiteral("Send Rename Single File Command"));
}

void FTPSessionClass::ChmodSingleFile()
{
    startOnOpenConnection(QStringLiteral("ChmodSingleFile"), QStringLiteral("START"),
                          QStringLiteral("Send Change Mode Command"));
}

void FTPSessionClass::GetStatus()
{
    startOnOpenConnection(QStringLiteral("GetStatus"), QStringLiteral("START"),
                          QStringLiteral("Send Get Status Command"));
}

void FTPSessionClass::GetSystemInfo()
{
    startOnOpenConnection(QStringLiteral("GetSystemInfo"), QStringLiteral("START"),
                          QStringLiteral("Send Get System Info Command"));
}

void FTPSessionClass::AbortTransfer()
{
    startOnOpenConnection(QStringLiteral("AbortTransfer"), QStringLiteral("START"),
                          QStringLiteral("Aborting File Transfer"));
}

void FTPSessionClass::SITECommand(const QString& command)
{
    startOnOpenConnection(QStringLiteral("SITECommand"), QStringLiteral("START"),
                          QStringLiteral("Send FTP SITE command ") + command,
                          [this, command] { DirectCommandText = command; });
}

void FTPSessionClass::DirectCommand(const QString& command)
{
    startOnOpenConnection(QStringLiteral("DirectCommand"), QStringLiteral("START"),
                          QStringLiteral("Send FTP Direct Command ") + command,
                          [this, command] { DirectCommandText = command; });
}

void FTPSessionClass::GetDir()
{
    startOnOpenConnection(QStringLiteral("GetDirImmediate"), QStringLiteral("Start"),
                          QStringLiteral("Start Get Directory Sequence"), [this] {
                              DirList.clear();
                              DirList.emplace_back(GetServerDirectoryPathName(), QString());
                              CurrentDirectoryIndex = 0;
                          });
}

void FTPSessionClass::DeleteDir()
{
    DeleteDirectory = GetServerDirectoryPathName();
    startOnOpenConnection(QStringLiteral("DeleteDirImmediate"), QStringLiteral("START"),
                          QStringLiteral("Start Delete Directory Sequence"), [this] {
                              DirList.clear();
                              DirList.emplace_back(DeleteDirectory, QString());
                              CurrentDirectoryIndex = 0;
                          });
}

void FTPSessionClass::PutDir()
{
    startOnOpenConnection(QStringLiteral("PutDirImmediate"), QStringLiteral("GETFILES"),
                          QStringLiteral("Start Put Directory Sequence"), [this] { Paths.clear(); });
}

// ---- local files ----------------------------------------------------------

void FTPSessionClass::DeleteLocalFile(const QString& name)
{
    if (!ftpwire::isPlainName(name))
        return;
    QString dir = LocalDirectory;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    const QFileInfo info(dir + name);
    // Regular files only: a folder of that name is left alone.
    if (info.isFile() || info.isSymLink())
        QFile::remove(info.filePath());
}
