#pragma once

// Test peers for the FTP code: vsftpd and pyftpdlib started on free loopback
// ports over a temporary anonymous root, a certificate made at test time, and
// a scripted peer for the faults real servers do not produce.

#include "tests/support/QtPrinters.h"
#include "tests/support/TestHome.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

namespace testsupport {

// A self-signed certificate for CN=localhost / 127.0.0.1, made once per run.
struct TestCertificate {
    QString certFile;
    QString keyFile;
};
const TestCertificate& testCertificate();
// A self-signed certificate for another host name only.
TestCertificate certificateFor(const QString& hostName);

QByteArray readFile(const QString& path);
QByteArray randomBytes(int size, quint32 seed);
// size random bytes at 0x800 as Intel HEX, made by objcopy.
QByteArray firmwareHex(int size, quint32 seed);

// The first of `count` consecutive loopback ports that are free now, or 0:
// a data port range for a client in active mode. Each call starts at a random
// port below the kernel's ephemeral range (32768 up), so two test runs at once
// don't probe the same ports, and no port the kernel hands a server falls in it.
int freePortRun(int count);

// A real FTP server on 127.0.0.1. The root is served to "anonymous".
class FtpServer {
public:
    enum class Kind { Vsftpd, Pyftpdlib };
    struct Options {
        bool tls = false;
        // vsftpd with tls: every logon and data channel must be protected;
        // with sslReuse, each data channel must resume the control
        // connection's TLS session as well.
        bool tlsForced = false;
        bool sslReuse = false;
        // pyftpdlib: after PASV, every command waits until the data
        // connection comes (as Twisted's server holds them).
        bool holdUntilData = false;
        bool refuseBareNlst = false;  // pyftpdlib: NLST without an argument is refused (500)
        QString namesFile;            // pyftpdlib: NLST answers with this file's bytes
        QString listingFile;          // pyftpdlib: LIST answers with this file's bytes
        QString listReply;            // pyftpdlib: the whole answer to LIST, nothing sent
        QString nlstReply;            // pyftpdlib: the whole answer to NLST, nothing sent
        // pyftpdlib: LIST with options ("LIST -a") is refused, 500 as an
        // unknown option or 550 as a path that is not there; 0: taken.
        int refuseListOptions = 0;
        bool listHidesDots = false;      // pyftpdlib: LIST leaves out dot names, NLST gives them
        bool nameListHidesDots = false;  // pyftpdlib: NLST leaves them out too
        // pyftpdlib: LIST and NLST give at most this many names of a folder,
        // and say so as Pure-FTPd does ("226 Output truncated to N
        // matches"); 0: no limit.
        int listLimit = 0;
        // pyftpdlib: the whole answer to "OPTS UTF8 ON" (FEAT still lists
        // UTF8 and names stay UTF-8); empty: its own.
        QString optsUtf8Reply;
        int throttle = 0;  // pyftpdlib: bytes per second on data channels
        // Anonymous may change the tree: all of it (pyftpdlib), or what lies
        // in folders of mode 0777 (vsftpd, which refuses a writable root).
        bool writable = false;
        bool ignoreRest = false;      // pyftpdlib: REST is accepted, and ignored
        bool noAnonPassword = false;  // vsftpd: anonymous is logged on at USER (230)
        // pyftpdlib: "fold-case" (names in any letter case are one, and the
        // greeting is Microsoft's) or "nfc" (names are stored in NFC).
        QString fileSystem;
        bool rawNames = false;        // pyftpdlib: names that are no UTF-8 keep their bytes
        QString greeting;             // pyftpdlib: the greeting's text after "220 ", in place of its own
        QString syst;                 // pyftpdlib: the whole answer to SYST, in place of its own
        TestCertificate certificate;  // for tls; empty: testCertificate()
    };
    FtpServer(Kind kind, const QString& root, Options options);
    FtpServer(Kind kind, const QString& root) : FtpServer(kind, root, Options{}) {}
    ~FtpServer();
    bool started() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QString name() const { return m_kind == Kind::Vsftpd ? QStringLiteral("vsftpd") : QStringLiteral("pyftpdlib"); }
    QString failure() const { return m_failure; }
    void kill();

private:
    bool startVsftpd(const QString& root, const Options& options);
    bool startPyftpdlib(const QString& root, const Options& options);
    bool waitForPort(quint16 port);
    Kind m_kind;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_failure;
};

// A folder that a server may serve: mode 0755, files 0644.
QString serverRoot(const QString& label);

// An FTP server played from the test: `onCommand` answers each command line.
class ScriptedPeer : public QObject {
public:
    ScriptedPeer();
    ~ScriptedPeer() override;
    quint16 port() const { return m_server.serverPort(); }

    // Sent when a client connects; empty: nothing.
    QByteArray greeting = "220 scripted peer\r\n";
    std::function<void(const QString& command)> onCommand;
    // The answer to FEAT, given by the peer itself (onCommand never sees
    // FEAT); empty: FEAT goes to onCommand. The default announces no UTF8.
    QByteArray featReply = "211-Features:\r\n MDTM\r\n SIZE\r\n211 End\r\n";
    // The text encoding commands are read in (UTF-8 once "OPTS UTF8 ON"
    // was taken: onCommand answers that).
    bool utf8 = false;
    QStringList commands;  // as received, without CR LF

    void send(const QByteArray& bytes);
    // Opens a data listener and returns its 227 reply line (with CR LF); the
    // data connection is the one that comes after it.
    QByteArray passiveReply();
    bool dataConnected() const { return m_data && m_data->state() == QAbstractSocket::ConnectedState; }
    // Both wait for the data connection first, as a server does: the
    // client's command may come before its connection is accepted.
    void sendData(const QByteArray& bytes);
    void closeData();
    void closeControl();
    // Keeps `chunk` going out on the control connection (or the data
    // connection) as fast as the client takes it, until stopFlood or the
    // connection closes.
    void flood(const QByteArray& chunk, bool onData = false);
    void stopFlood();
    bool clientConnected() const { return m_control != nullptr; }
    // The client connected and its control connection is still open.
    bool controlOpen() const { return m_control && m_control->state() == QAbstractSocket::ConnectedState; }

private:
    QTcpServer m_server;
    QTcpServer m_dataServer;
    QTcpSocket* m_control = nullptr;
    QTcpSocket* m_data = nullptr;
    QByteArray m_in;
    QMetaObject::Connection m_flood;

    QTcpSocket* dataConnection();
};

// A relay for a real server's control connection alone: the client connects
// here and the server sees the relay, while the data channels go straight
// to the server (a passive channel goes to the control peer's address, the
// same loopback). The test cuts the client's side while data still flows.
class ControlRelay : public QObject {
public:
    explicit ControlRelay(quint16 serverPort);
    quint16 port() const { return m_server.serverPort(); }
    // A reset (RST) of the client's connection, or an orderly close (FIN).
    void cut(bool reset);

private:
    QTcpServer m_server;
    QTcpSocket* m_client = nullptr;
    QTcpSocket m_upstream;
    quint16 m_serverPort;
};

// A firmware server played from the test: logon, directories and the name
// list answered; `nlst`, when set, answers NLST instead of sending `names`;
// `retr` answers each RETR (the name after "RETR "), `abor` each ABOR.
struct ScriptedSite {
    ScriptedSite();
    ScriptedPeer peer;
    QByteArray names = "xmcu0300.hex\r\n";
    std::function<void()> nlst;
    std::function<void(const QString& name)> retr;
    std::function<void()> abor;
};

}  // namespace testsupport
