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

#include <algorithm>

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
    // A port another program holds (or another copy of this one, whose tree
    // walks sweep the same range) is passed over for the next of the range,
    // once round the whole range.
    const int ports = std::max(1, DataPortEnd - DataPortStart + 1);
    for (int tried = 0; tried < ports; ++tried) {
        const bool valid = DataPort >= 1 && DataPort <= 65535;
        if (valid && DataSocket->Listen(CommandSocket->LocalAddress(), static_cast<quint16>(DataPort),
                                        CommandSocket->PeerAddress()))
            return true;
        if (!valid || DataSocket->LastErrorCode() != platform::kFtpAddressInUse) {
            EndFTPSession(socketErrorText(DataSocket->LastErrorCode(), DataSocket->lastErrorText()));
            return false;
        }
        NextDataPort();
    }
    EndFTPSession(socketErrorText(
        platform::kFtpAddressInUse,
        QStringLiteral("Every data port from %1 to %2 is already in use.").arg(DataPortStart).arg(DataPortEnd)));
    return false;
}

void FTPSessionClass::startControlTls()
{
    if (CommandSocket)
        CommandSocket->startTls(tlsSettingsFor(*this, QByteArray()));
}

// ---- connections, logon and logoff ---------------------------------------

void FTPSessionClass::makeNewConnections()
{
    disposeSockets();
    resetReplyState();
    m_protectData = false;
    ServerTextEncoding = ftp::ServerEncoding::Undeclared;
    ServerFoldsCase = false;
    RefusesListAll = false;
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

void FTPSessionClass::runOnNewConnections(const Machine& machine)
{
    Buffer.clear();
    makeNewConnections();
    DataSocket->setRole(machine.role);
    // The greeting answers the connection itself: nothing is sent first.
    NextFTPStep(machine.firstStep, QString(), startStatusOf(machine));
    if (!m_running)
        return;
    ResetConnectionTimer();
    connectControl();
}

void FTPSessionClass::Logon()
{
    beginOperation();
    FTPSessionType = ftp::kLogon;
    IgnoreCancel = true;
    if (const Machine* machine = machineFor(FTPSessionType))
        runOnNewConnections(*machine);
}

void FTPSessionClass::Logoff()
{
    beginOperation();
    if (!SocketsActive())
        return;
    FTPSessionType = ftp::kLogoff;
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
    runOnNewConnections(*machine);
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
