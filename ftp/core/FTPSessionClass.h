#pragma once

// The FTP session: login data, the control and data connections, the
// inactivity timer, the status object, the file-name queue, and the one step
// driver that runs every operation as a table (FTPMachine.h).
//
// An operation starts at its starter, runs while reply lines come in, and
// stops for good at its first end (success or failure): lines, data events and
// timer shots that come later are logged and dropped, never read by the next
// operation, and never re-arm the timer.

#include "ftp/core/FTPDirectoryClass.h"
#include "ftp/core/FTPListParser.h"
#include "ftp/core/FTPMachine.h"
#include "ftp/core/FTPWire.h"
#include "platform/FolderHandle.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class FTPCommandSocket;
class FTPConnectionTimer;
class QTimer;
class FTPDataSocket;
class FTPStatusClass;

class FTPSessionClass {
public:
    FTPSessionClass();
    explicit FTPSessionClass(const QString& id);
    virtual ~FTPSessionClass();
    FTPSessionClass(const FTPSessionClass&) = delete;
    FTPSessionClass& operator=(const FTPSessionClass&) = delete;

    // Login
    QString ServerAddress;
    QString ServerUserID;
    QString ServerPassword;
    int CommandPort = 21;
    bool FTPS = false;  // explicit TLS on the control connection
    // PEM file of a CA trusted besides the system's, for TLS; empty: none.
    QString TlsCaFile;
    // With FTPS: a server that keeps data channels plain ("534" to PROT P)
    // fails the logon instead.
    bool RequireDataProtection = false;
    // The server greeted as a Microsoft one (IIS on NTFS): its names do not
    // tell letter case apart, so two names that differ only in case would
    // be one file there. Set by the greeting, kept for the connection.
    bool ServerFoldsCase = false;
    // The server refused "LIST -a" and took plain LIST for the same
    // directory: it is listed plain for the rest of the connection.
    bool RefusesListAll = false;

    // Reply handling
    QByteArray Buffer;  // received, not yet taken apart into lines
    QString WirestackCRLF = QStringLiteral("\r\n");

    // Text encoding: undeclared (names carried as their bytes) on every new
    // connection, UTF-8 once the logon found UTF8 among the server's
    // features, however the server answered "OPTS UTF8 ON" (the logon rows
    // are the one place that sets it). Every command, reply line and
    // listing of the session goes through it.
    ftp::ServerEncoding ServerTextEncoding = ftp::ServerEncoding::Undeclared;
    void SetServerEncoding(ftp::ServerEncoding encoding) { ServerTextEncoding = encoding; }
    QString decodeServerText(const QByteArray& bytes) const { return ftp::decode(ServerTextEncoding, bytes); }
    QByteArray encodeServerText(const QString& text) const { return ftp::encode(ServerTextEncoding, text); }
    // Whether `name` can go to the server in this session's encoding.
    bool canEncode(const QString& name) const { return ftp::canEncode(ServerTextEncoding, name); }
    // The name a server's name has on the local disk.
    QString localNameOf(const QString& serverName) const { return ftp::localName(ServerTextEncoding, serverName); }
    // The lines of the reply that the running row acts on, continuation
    // lines included (FEAT lists its features in them).
    const QStringList& replyLines() const { return m_replyText; }

    // Transfers
    int SendBufferSize = 2048;
    qint64 BytesReceived = 0;
    int CurrentDirectoryIndex = 0;
    int CurrentFileIndex = 0;
    QString DirectoryFileList;
    // The twin check's plain listing, kept while NLST is asked for the names
    // it did not show.
    QString TwinCheckListing;
    std::vector<FTPDirectoryClass> DirList;
    QStringList Paths;
    int DataPort = 0;
    // The command the data channel being opened is for: sent as soon as the
    // channel is set (ftp::openDataFor).
    DataCommand PendingDataCommand;
    // Inactivity limit: no reply, data or progress for this long ends the
    // running operation.
    std::chrono::milliseconds Timeout = std::chrono::seconds(20);
    bool UseNameList = false;
    QString ChmodMask;
    bool ShowInvisible = false;
    bool PassiveMode = true;
    QString FTPTransferType = QStringLiteral("I");
    qint64 RestartByteCount = 0;
    QString CurrentWorkingDirectory;
    QString ID;
    // The local name of the next single-file download; empty: the server's
    // name. Taken (and cleared) by the download when it creates its target.
    QString DownloadTargetName;
    // What an operation keeps beyond the members above (a tree walk's local
    // folder depth, bounds and upload plan); set by its first step.
    std::any OperationState;
    // The local folders a tree walk stands in, held open from its top down
    // (innermost last). The walk's files are read and made relative to the
    // innermost, so a link put in place of a folder or file after the walk
    // looked is never followed. Empty outside a walk.
    std::vector<platform::FolderHandle> LocalFolders;
    // Downloads reach the disk before they are put in place, and their
    // folder's new entry after: the copy job's files, which the next job
    // judges by name alone.
    bool FlushDownloads = false;

    std::unique_ptr<FTPStatusClass> FTPStatusInstance;

    // Settings and the file-name queue (last in, first out).
    void SetLoginInfo(const QString& host, const QString& user, const QString& password);
    void AddFileName(const QString& name);
    void SetLocalDirectoryPathName(const QString& path) { LocalDirectory = path; }
    void SetServerDirectoryPathName(const QString& path) { ServerDirectory = path; }
    QString GetLocalDirectoryPathName() const { return LocalDirectory; }
    QString GetServerDirectoryPathName() const { return ServerDirectory; }
    QString GetNextFileName();
    int GetFileCount() const { return int(Files.size()) - 1; }
    // The queue as it stands, the next name last.
    const QStringList& queuedNames() const { return Files; }
    void DeleteFileName(const QString& name);
    void SetTimeoutSeconds(int seconds) { Timeout = std::chrono::seconds(seconds); }
    void SetStatusReporting(bool on);
    QString GetCurrentFTPStep() const { return CurrentFTPStep; }
    QString GetFTPSessionType() const { return FTPSessionType; }
    bool VerifyNoLogin() const;

    // Data ports (active mode)
    void NextDataPort();
    void SetDataPortRange(int start, int end);
    QString BuildPortString() const;
    int CalculatePassivePort(const QString& reply) const;
    QString CalculatePassiveAddress(const QString& reply) const;
    // Connects the data channel to the control connection's peer on the port
    // of the 227 reply. False (and the operation ended) when the reply is
    // malformed.
    bool CalcSetPassivePort(const QString& reply);
    void SetPassivePort(int port);
    // Makes the data channel listen on DataPort for the server, before PORT
    // goes out; a port already in use is passed over for the next of the
    // range (DataPort follows), once round the range. False (and the
    // operation ended) when that fails.
    bool ListenForData();

    // Logon and logoff
    void Logon();
    void Logoff();

    // Starters on the open connection
    void ChangeDir();
    void ParentDir();
    void MakeDir();
    void RemoveDir();
    void GetWorkingDir();
    void GetDirList();
    void GetSingleFile();
    void RestartGetSingleFile();
    void PutSingleFile();
    void RestartPutSingleFile();
    void DeleteSingleFile();
    void RenameSingleFile();
    void ChmodSingleFile();
    void GetStatus();
    void GetSystemInfo();
    void AbortTransfer();
    void SITECommand(const QString& command);
    void DirectCommand(const QString& command);
    void GetDir();
    void DeleteDir();
    void PutDir();

    // Starters of the operations in a session of their own: new connections,
    // logon, the work, QUIT; every end closes both connections.
    void StartGetFile();
    void StartPutFile();
    void StartDeleteFile();
    void StartRenameFile();
    void StartGetDirList();
    void StartGetDir();
    void StartDeleteDir();
    void StartPutDir();

    // The driver
    void NextFTPStep(const QString& step, const QString& command, const QString& statusText);
    // Adds what the control connection brought to Buffer. A line that grows
    // past the reply bound without ending ends the operation.
    void takeControlBytes(const QByteArray& bytes);
    // Whether Buffer holds a whole line. Each byte is looked at once, however
    // the bytes arrive.
    bool hasCompleteLine();
    // Takes the first line off Buffer and hands it to the running machine,
    // unless it belongs to an operation that has ended.
    void ParseCommandBuffer();
    // Ends the running operation and closes both connections: what comes on
    // them can no longer be trusted (time-out, a reply past its bounds, the
    // program quitting).
    void dropConnection(const QString& text);
    // The most a download may bring, the resumed part of a restarted one
    // included (0: no bound); past it the download ends with an error, its
    // temporary file goes and nothing past the bound was ever written.
    qint64 DownloadLimit = ftp::kMaxDownloadBytes;
    // The most a directory list may bring; past either the listing ends with
    // an error.
    int ListingMaxLines = ftp::kMaxListingLines;
    qsizetype ListingMaxBytes = ftp::kMaxListingBytes;
    void EndFTPSession(const QString& text);
    void CancelFTPSession(const QString& text);
    void ResetConnectionTimer();
    // The inactivity timer ran out, or the server closed the control
    // connection while QUIT was awaited.
    void connectionTimedOut();
    void connectionClosedInQuit();
    // The most one operation may take, however busy the server keeps it
    // (zero: no bound).
    std::chrono::milliseconds OperationLimit{0};
    // Ends the running operation, and closes the connection, once it has
    // run past OperationLimit; whether it did. Checked between reply lines,
    // so a server that keeps one pass of them going can't outrun it.
    bool endIfPastLimit();
    // Whether an operation has started and not yet ended.
    bool operationRunning() const { return m_running; }

    // Local files
    // Deletes the regular file name (a plain name) in the local directory.
    void DeleteLocalFile(const QString& name);

    // For the data connection and the machines.
    FTPDataSocket* dataSocket() const { return DataSocket; }
    FTPCommandSocket* commandSocket() const { return CommandSocket; }
    FTPConnectionTimer* connectionTimer() const { return ConnectionTimer; }
    // Starts TLS on the open control connection (after "AUTH TLS").
    void startControlTls();
    // The control connection's TLS is in place (explicit TLS).
    void controlSecured();
    // When the running transfer's 226 came (for the bound of the drain wait),
    // and when the drain wait last sent a NOOP.
    double drainStartedUs = 0;
    double drainNoopUs = 0;
    // The drain wait between NOOPs: the step runs again with a made-up 200
    // a few milliseconds from now, unless a reply is awaited or the step
    // changed by then.
    void watchDrain();
    // After "PROT P" was accepted: data channels are secured.
    void setDataProtection(bool on) { m_protectData = on; }
    bool dataProtection() const { return m_protectData; }
    // Hands a line to the running machine (the driver's core; public for the
    // internal step and tests).
    void dispatch(const Reply& reply);
    // The text of a failure that quotes a rejected line (and the file the
    // rejected command named).
    QString rejectText(const QString& line, RejectLineEnd end) const;

    // The end an operation that left items out has earned in place of its
    // success text (an own session ends with it after QUIT); empty: none.
    QString IncompleteText;

    // One listing line read into a record; a subclass may read another
    // listing form.
    virtual FTPParsedDirListLineClass ParseDirListLine(const QString& line);
    // LocalDirectory becomes the folder at `path`, or the folder holding the
    // file at `path`, whose name is then queued (AddFileName).
    virtual void SetLocalFolderItem(const QString& path);

    QString DirectCommandText;  // the text of the SITE and direct commands
    QString DeleteDirectory;
    int FileCount = 0;

protected:
    // The connections of a new logon or own-session operation; earlier ones
    // are closed.
    void makeNewConnections();
    void connectControl();
    bool SocketsActive();
    // Marks a new operation as running (its reports count from now on).
    void beginOperation();
    // Runs the table of `type` on the open connection from its first step;
    // `argument` goes to the table's preparation.
    void startOperation(const QString& type, const QString& argument = {});
    // Runs the table of `type` on new connections of its own, from the
    // server's greeting on.
    void startOwnSession(const QString& type);
    // New connections (earlier ones closed), the data channel's role, the
    // first step awaiting the greeting, the timer, and the connection to
    // the server: how a logon and an own-session operation begin.
    void runOnNewConnections(const Machine& machine);
    // The one place the step changes (traced as OLD -> NEW).
    void setStep(const QString& step);
    // The table of type; null (and the operation ended) when there is none.
    const Machine* machineFor(const QString& type);
    QString startStatusOf(const Machine& machine) const;
    void apply(const Next& next);
    void succeed(const QString& text);
    // Ends the running operation for good (timer off, no TLS step pending);
    // whether one was running.
    bool stopOperation();
    // The end an own-session operation has earned once its QUIT went out;
    // empty when none.
    QString quitEndText() const;
    void disposeSockets();

private:
    friend class FTPDataSocket;
    friend class FTPCommandSocket;
    friend class FTPConnectionTimer;

    void construct();
    // A port of the active-mode range, chosen at random.
    int randomDataPort() const;

    QString ServerDirectory;
    QString LocalDirectory;
    QStringList Files;
    int DataPortStart = 30003;
    int DataPortEnd = 30100;
    int PassivePort = 0;
    bool IgnoreCancel = false;
    QString FTPSessionType;
    QString FileDelimiter = QStringLiteral("/");
    FTPDataSocket* DataSocket = nullptr;
    QString CurrentFTPStep;
    FTPConnectionTimer* ConnectionTimer = nullptr;
    FTPCommandSocket* CommandSocket = nullptr;
    double SessionStartTime = 0;

    // Buffer before this offset holds no line end.
    qsizetype m_scanFrom = 0;
    // The reply being received: its lines and bytes so far, and when its
    // first line came.
    int m_replyLines = 0;
    QStringList m_replyText;
    qsizetype m_replyBytes = 0;
    double m_replyStartUs = 0;
    // A command went out whose final reply has not come yet.
    bool m_awaitingReply = false;
    // Final replies still to come for operations that have ended; they are
    // logged and dropped, never read by the next operation.
    int m_staleReplies = 0;
    // An operation waits to start until ABOR's answer makes sure no owed
    // reply is still to come; then m_pendingStart runs it.
    bool m_settling = false;
    std::function<void()> m_pendingStart;
    // Whether a completed reply line, read while settling, is ABOR's answer.
    bool isAbortAnswer(const QString& line, int code) const;
    void resetReplyState();
    // The last command that went out (for naming its file in a failure).
    QString m_lastCommand;
    std::unique_ptr<QTimer> m_drainTimer;
    QString m_drainStep;
    // Runs the table of `type` from its first step (startOperation, once no
    // reply is owed any more).
    void runTable(const QString& type, const QString& argument);

    bool m_running = false;
    double m_operationStartUs = 0;
    bool m_protectData = false;
    std::shared_ptr<Next> m_afterTls;
};
