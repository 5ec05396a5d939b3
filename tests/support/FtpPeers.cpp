/*
 * Gives the FTP tests something to talk to: real servers run as child processes on the loopback
 * address, a relay whose connection can be cut, and peers that answer from a script. A server is
 * started by its constructor and killed by its destructor; if the start fails, its port is 0 and a
 * reason is kept. The relay and the scripted peers act in socket signal handlers, so their thread
 * has to process events for them to move. For a passive transfer, passiveReply() has to come
 * before any use of the data connection.
 */
#include "tests/support/FtpPeers.h"

#include "ftp/FtpOperations.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>

namespace testsupport {

namespace {

// A test program with these peers runs the program's own FTP operations, as
// the program installs them at start.
class FtpOperationsInstalled : public ::testing::Environment {
public:
    void SetUp() override { installFtpOperations(); }
};
// Registration happens during static initialisation, before the tests run, and the framework takes
// ownership of the object. The constant exists only to make that call happen.
[[maybe_unused]] ::testing::Environment* const kFtpOperations =
    ::testing::AddGlobalTestEnvironment(new FtpOperationsInstalled);

}  // namespace

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The same size and seed give the same bytes. The array can start uninitialised because the loop
// writes every position.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        out[i] = static_cast<char>(gen.bounded(256));
    return out;
}

// Random content as Intel HEX that starts at address 0x800. objcopy works on files, so the bytes
// take the way through a fresh folder; if it makes no output, the result is empty.
QByteArray firmwareHex(int size, quint32 seed)
{
    const QString dir = testsupport::freshFolder(QStringLiteral("hex"));
    writeFile(dir + "/fw.bin", randomBytes(size, seed));
    QProcess p;
    p.start(QStringLiteral("objcopy"),
            {"-I", "binary", "-O", "ihex", "--change-addresses", "0x800", dir + "/fw.bin", dir + "/fw.hex"});
    p.waitForFinished(30000);
    return readFile(dir + "/fw.hex");
}

// Mode 0755 whatever the umask, because a server started by root serves anonymous sessions under
// another account, which must be able to enter and list the folder.
QString serverRoot(const QString& label)
{
    const QString root = testsupport::freshFolder(label);
    ::chmod(QFile::encodeName(root).constData(), 0755);
    return root;
}

// Folder for a server's own files, apart from the root it serves. Mode 0755 lets a server that
// runs under another account get at them.
static QString privateFolder(const QString& label)
{
    const QString dir = testsupport::freshFolder(label);
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    return dir;
}

// Makes a new self-signed pair at each call, for tests that need a certain host name. The name
// also goes into subjectAltName, where TLS clients look for it; as a DNS entry it does not match a
// numeric address.
TestCertificate certificateFor(const QString& hostName)
{
    const QString dir = privateFolder(QStringLiteral("cert-") + hostName);
    TestCertificate c{dir + "/cert.pem", dir + "/key.pem"};
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", c.keyFile, "-out", c.certFile, "-days", "2",
             "-subj", "/CN=" + hostName, "-addext", "subjectAltName=DNS:" + hostName});
    p.waitForFinished(60000);
    ::chmod(QFile::encodeName(c.keyFile).constData(), 0644);
    return c;
}

const TestCertificate& testCertificate()
{
    static TestCertificate cert = [] {
        const QString dir = privateFolder(QStringLiteral("cert"));
        TestCertificate c{dir + "/cert.pem", dir + "/key.pem"};
        QProcess p;
        p.start(QStringLiteral("openssl"),
                {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", c.keyFile, "-out", c.certFile, "-days",
                 "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
        p.waitForFinished(60000);
        ::chmod(QFile::encodeName(c.keyFile).constData(), 0644);
        return c;
    }();
    return cert;
}

// Port 0 lets the kernel choose. The socket closes on return, so the number is free at that moment
// but not reserved.
static quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Looks for count neighbouring free ports and returns the first, or 0 after 200 random tries.
// Nothing is reserved: each probe closes before the next one opens.
int freePortRun(int count)
{
    constexpr int kLowest = 20000;
    // Linux by default takes the ports of outgoing connections from here upwards; staying below
    // keeps such connections out of the run.
    constexpr int kEphemeral = 32768;
    for (int attempt = 0; attempt < 200; ++attempt) {
        // The bound is exclusive: for a count of 10 the first port is at most 32757 and the run
        // ends at 32766. The count must stay below 12768 to leave a choice.
        const int first = kLowest + int(QRandomGenerator::global()->bounded(kEphemeral - kLowest - count));
        bool free = true;
        for (int p = first; free && p < first + count; ++p) {
            QTcpServer probe;
            free = probe.listen(QHostAddress::LocalHost, quint16(p));
        }
        if (free)
            return first;
    }
    return 0;
}

FtpServer::FtpServer(Kind kind, const QString& root, Options options) : m_kind(kind)
{
    const bool ok = kind == Kind::Vsftpd ? startVsftpd(root, options) : startPyftpdlib(root, options);
    // startPyftpdlib sets the port before its last check, so a late failure has to clear it again.
    if (!ok)
        m_port = 0;
}

FtpServer::~FtpServer() { kill(); }

// Ends the server without a goodbye, so a client sees its connection break. The wait lets the
// process be gone before the caller goes on. Calling it again, as the destructor does, has no
// effect.
void FtpServer::kill()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

// How long a server may take to start. A normal start takes a fraction of
// a second; the bound only ends a start that failed, and a machine running
// builds beside the tests (load 70 was seen) took pyftpdlib past 10 s.
constexpr qint64 kServerStartLimitMs = 60000;

// Tries to connect until something accepts, the process exits or the time limit passes. Success
// shows that the port answers, not that this process is the one answering.
bool FtpServer::waitForPort(quint16 port)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < kServerStartLimitMs) {
        // A new socket for each try, so no state is left from a refused one.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return true;
        }
        // A process that has exited will not open the port, so the rest of the limit is not waited
        // out.
        if (m_process->state() == QProcess::NotRunning)
            break;
        QThread::msleep(20);
    }
    m_failure = name() + " did not start: " + QString::fromLocal8Bit(m_process->readAllStandardError());
    return false;
}

bool FtpServer::startVsftpd(const QString& root, const Options& options)
{
    const QString dir = privateFolder(QStringLiteral("vsftpd"));
    const QString empty = dir + "/empty";
    QDir().mkpath(empty);
    ::chmod(QFile::encodeName(empty).constData(), 0755);
    // With background=NO vsftpd stays the direct child of QProcess, so kill() reaches it. The
    // secure_chroot_dir has to be an empty folder.
    QStringList conf = {
        "listen=YES",
        "listen_ipv6=NO",
        "listen_address=127.0.0.1",
        "background=NO",
        "anonymous_enable=YES",
        "anon_root=" + root,
        options.noAnonPassword ? "no_anon_password=YES" : "no_anon_password=NO",
        "local_enable=NO",
        options.writable ? "write_enable=YES" : "write_enable=NO",
        "seccomp_sandbox=NO",
        "secure_chroot_dir=" + empty,
        "pasv_enable=YES",
        "port_enable=YES",
        "connect_from_port_20=NO",
        "xferlog_enable=NO",
        "dirmessage_enable=NO",
        "use_localtime=NO",
        // vsftpd's default, said here: no UTF8 in FEAT, names are bytes.
        "utf8_filesystem=NO",
    };
    // Anonymous sessions need these permissions on top of write_enable. The umask 022 leaves an
    // uploaded file readable for other accounts, such as the one the test runs under.
    if (options.writable)
        conf << "anon_upload_enable=YES"
             << "anon_mkdir_write_enable=YES"
             << "anon_other_write_enable=YES"
             << "anon_umask=022";
    if (options.tls) {
        // The shared pair serves unless the options bring their own.
        const TestCertificate& c = options.certificate.certFile.isEmpty() ? testCertificate() : options.certificate;
        const QString forced = options.tlsForced ? "YES" : "NO";
        conf << "ssl_enable=YES"
             << "allow_anon_ssl=YES"
             << "force_anon_logins_ssl=" + forced << "force_anon_data_ssl=" + forced << "ssl_ciphers=HIGH"
             << QString("require_ssl_reuse=") + (options.sslReuse ? "YES" : "NO") << "rsa_cert_file=" + c.certFile
             << "rsa_private_key_file=" + c.keyFile;
    }
    // Between the kernel naming a free port and vsftpd binding it, another
    // process may take it; vsftpd then exits at once and the next port is tried.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        const quint16 port = freePort();
        const QStringList withPort = conf + QStringList{"listen_port=" + QString::number(port)};
        // The same file is rewritten for each try; only the port line differs.
        const QString confFile = writeFile(dir + "/vsftpd.conf", withPort.join('\n').toUtf8() + '\n');
        m_process = std::make_unique<QProcess>();
        m_process->start(QStringLiteral("/usr/sbin/vsftpd"), {confFile});
        if (!m_process->waitForStarted(5000)) {
            m_failure = "vsftpd could not be run";
            return false;
        }
        // If another process took the port, the probe reaches that one while vsftpd exits. Only
        // both conditions together show that the right server answers.
        if (waitForPort(port) && m_process->state() == QProcess::Running) {
            m_port = port;
            return true;
        }
        // Still running but not answering within the limit: another port would not help. A process
        // that has exited goes on to the next try.
        if (m_process->state() == QProcess::Running)
            return false;
    }
    return false;
}

// Passes on only the options that are set, so the script's own defaults hold for the rest. The
// script reports the port it uses, so none is picked here and no retry is needed.
bool FtpServer::startPyftpdlib(const QString& root, const Options& options)
{
    QStringList args = {testsupport::sourceDir() + "/tests/support/pyftpd_server.py", "--root", root};
    if (options.tls) {
        // The shared pair is used here in every case; options.certificate counts for vsftpd only.
        const TestCertificate& c = testCertificate();
        args << "--cert" << c.certFile << "--key" << c.keyFile;
    }
    if (!options.namesFile.isEmpty())
        args << "--names" << options.namesFile;
    if (!options.listingFile.isEmpty())
        args << "--listing" << options.listingFile;
    if (!options.listReply.isEmpty())
        args << "--list-reply" << options.listReply;
    if (!options.nlstReply.isEmpty())
        args << "--nlst-reply" << options.nlstReply;
    if (options.refuseListOptions != 0)
        args << "--refuse-list-a" << QString::number(options.refuseListOptions);
    if (options.listHidesDots)
        args << "--list-hides-dots";
    if (options.nameListHidesDots)
        args << "--nlst-hides-dots";
    if (options.listLimit > 0)
        args << "--list-limit" << QString::number(options.listLimit);
    if (!options.optsUtf8Reply.isEmpty())
        args << "--opts-utf8-reply" << options.optsUtf8Reply;
    if (options.writable)
        args << "--writable";
    if (options.ignoreRest)
        args << "--ignore-rest";
    if (!options.fileSystem.isEmpty())
        args << "--fs" << options.fileSystem;
    if (!options.greeting.isEmpty())
        args << "--greeting" << options.greeting;
    if (!options.syst.isEmpty())
        args << "--syst" << options.syst;
    if (options.rawNames)
        args << "--raw-names";
    if (options.throttle > 0)
        args << "--throttle" << QString::number(options.throttle);
    if (options.holdUntilData)
        args << "--hold-until-data";
    if (options.refuseBareNlst)
        args << "--refuse-bare-nlst";
    m_process = std::make_unique<QProcess>();
    // Debian's interpreter: the one that has the pyftpdlib package.
    m_process->start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_process->waitForStarted(5000)) {
        m_failure = "python3 could not be run";
        return false;
    }
    QElapsedTimer t;
    t.start();
    QByteArray out;
    // The line may come through the pipe in pieces, so output is gathered until a line end. The
    // state is checked after the read, so that what a process printed before it exited is kept.
    while (t.elapsed() < kServerStartLimitMs && !out.contains('\n')) {
        m_process->waitForReadyRead(100);
        out += m_process->readAllStandardOutput();
        if (m_process->state() == QProcess::NotRunning)
            break;
    }
    if (!out.startsWith("PORT ")) {
        m_failure = "pyftpdlib did not start: " + QString::fromLocal8Bit(m_process->readAllStandardError());
        return false;
    }
    // From "PORT 40123" and its line end, the text after the fifth character is trimmed and read
    // as 40123.
    m_port = static_cast<quint16>(out.mid(5).trimmed().toInt());
    return waitForPort(m_port);
}

// Listens on a port of the kernel's choice and opens the way to the real server only when a client
// connects. There is a single m_upstream socket, so a relay serves one client.
ControlRelay::ControlRelay(quint16 serverPort) : m_serverPort(serverPort)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        m_client = m_server.nextPendingConnection();
        connect(m_client, &QTcpSocket::readyRead, this, [this] { m_upstream.write(m_client->readAll()); });
        connect(&m_upstream, &QTcpSocket::readyRead, this, [this] {
            if (m_client)
                m_client->write(m_upstream.readAll());
        });
        // Written while it connects, the client's bytes wait in its buffer.
        m_upstream.connectToHost(QHostAddress::LocalHost, m_serverPort);
    });
}

// With reset the client sees a connection reset; without it, an orderly close after the bytes
// already queued. The server side is dropped at once in both cases. Before a client has connected
// there is nothing to cut.
void ControlRelay::cut(bool reset)
{
    if (!m_client)
        return;
    if (reset) {
        // No linger: the close is a reset, as a crashed middlebox or a
        // killed connection gives.
        const linger none{1, 0};
        ::setsockopt(int(m_client->socketDescriptor()), SOL_SOCKET, SO_LINGER, &none, sizeof none);
        m_client->abort();
    } else {
        m_client->disconnectFromHost();
    }
    m_upstream.abort();
}

ScriptedPeer::ScriptedPeer()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        m_control = m_server.nextPendingConnection();
        connect(m_control, &QTcpSocket::readyRead, this, [this] {
            m_in += m_control->readAll();
            qsizetype end;
            // One read may hold part of a command or several commands. Only text up to a line end
            // is taken: "PWD\r\nNO" runs PWD and leaves "NO" for the next read.
            while ((end = m_in.indexOf("\r\n")) >= 0) {
                const QString line = utf8 ? QString::fromUtf8(m_in.left(end)) : QString::fromLatin1(m_in.left(end));
                // Removed before the handler runs, so the buffer then holds only text not yet
                // handled.
                m_in.remove(0, end + 2);
                // Recorded before any answer, so the list also holds commands that get none and a
                // FEAT answered from featReply.
                commands << line;
                // With an empty featReply, FEAT goes to onCommand like any other command. With no
                // handler either, the client gets no answer and has to wait.
                if (line == QLatin1String("FEAT") && !featReply.isEmpty())
                    m_control->write(featReply);
                else if (onCommand)
                    onCommand(line);
            }
        });
        // Read at the moment of connection, so a test sets it beforehand. An empty one makes a
        // server that accepts and stays silent.
        if (!greeting.isEmpty())
            m_control->write(greeting);
    });
    connect(&m_dataServer, &QTcpServer::newConnection, this, [this] { m_data = m_dataServer.nextPendingConnection(); });
}

ScriptedPeer::~ScriptedPeer() = default;

void ScriptedPeer::send(const QByteArray& bytes)
{
    if (m_control)
        m_control->write(bytes);
}

// One listener serves all transfers. Forgetting the last data connection makes the next
// dataConnection() wait for a new one instead of returning the old.
QByteArray ScriptedPeer::passiveReply()
{
    if (!m_dataServer.isListening())
        m_dataServer.listen(QHostAddress::LocalHost, 0);
    const quint16 p = m_dataServer.serverPort();
    m_data = nullptr;
    // The port goes out as its high and low byte: 40000 becomes 156,64, as 156 * 256 + 64 = 40000.
    return "227 Entering Passive Mode (127,0,0,1," + QByteArray::number(p / 256) + "," + QByteArray::number(p % 256) +
           ").\r\n";
}

// Waits up to 5 s for the client and returns null if none comes or no passive reply was made. The
// wait can itself emit newConnection, whose handler then takes the socket. Hence the second test
// of m_data: without it, the empty queue would overwrite the pointer with null.
QTcpSocket* ScriptedPeer::dataConnection()
{
    // The kernel completes the client's connect without either event loop.
    if (!m_data && m_dataServer.isListening() && m_dataServer.waitForNewConnection(5000) && !m_data)
        m_data = m_dataServer.nextPendingConnection();
    return m_data;
}

void ScriptedPeer::sendData(const QByteArray& bytes)
{
    if (dataConnection())
        m_data->write(bytes);
}

// The close waits until queued bytes are written, so the client gets all the data before the end.
// If no data connection exists yet, this waits for one like dataConnection() does.
void ScriptedPeer::closeData()
{
    if (dataConnection()) {
        m_data->flush();
        m_data->disconnectFromHost();
    }
}

// Keeps sending the chunk until stopFlood() or the end of the connection. A flood already running
// is stopped first, so there is one at a time.
void ScriptedPeer::flood(const QByteArray& chunk, bool onData)
{
    stopFlood();
    QTcpSocket* socket = onData ? dataConnection() : m_control;
    if (!socket || chunk.isEmpty())
        return;
    // A few chunks wait queued, so the system's buffers never run dry.
    const auto topUp = [socket, chunk] {
        // For a chunk of 1000 bytes, writes until 4000 are waiting. Each bytesWritten signal tops
        // it up again, so the queue stays bounded while the client reads slowly.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * chunk.size())
            socket->write(chunk);
    };
    m_flood = connect(socket, &QTcpSocket::bytesWritten, this, topUp);
    topUp();
}

// Stops the refilling only; bytes already queued still go out. Without a flood it does nothing.
void ScriptedPeer::stopFlood() { disconnect(m_flood); }

void ScriptedPeer::closeControl()
{
    if (m_control) {
        m_control->flush();
        m_control->disconnectFromHost();
    }
}

// Answers a whole session by default: login, folder change, passive mode and name list. Tests set
// nlst, retr or abor to take over those commands. RETR and ABOR without such a function, and
// commands not named here, get no answer.
ScriptedSite::ScriptedSite()
{
    // The order of the branches counts: NLST goes to the test's function if there is one and to
    // the default list otherwise. For RETR the function gets the text after the fifth character,
    // so "RETR fw.hex" passes on "fw.hex".
    peer.onCommand = [this](const QString& c) {
        if (c.startsWith("USER"))
            peer.send("331 password please\r\n");
        else if (c.startsWith("PASS"))
            peer.send("230 in\r\n");
        else if (c.startsWith("CWD"))
            peer.send("250 ok\r\n");
        else if (c.startsWith("PASV"))
            peer.send(peer.passiveReply());
        else if (c.startsWith("TYPE") || c == "NOOP")
            peer.send("200 ok\r\n");
        else if (c.startsWith("PWD"))
            peer.send("257 \"/QM27DT/firmware\" is here\r\n");
        else if (c.startsWith("NLST") && nlst)
            nlst();
        else if (c.startsWith("NLST")) {
            peer.send("150 list\r\n");
            // The pause lets events run, so the client can read the 150 and connect before data is
            // sent. The names are read when the timer fires, and the 226 follows the close, as at
            // the end of a real transfer. With the peer as context, the call is dropped if the
            // peer is destroyed first.
            QTimer::singleShot(20, &peer, [this] {
                peer.sendData(names);
                peer.closeData();
                peer.send("226 done\r\n");
            });
        } else if (c.startsWith("RETR") && retr)
            retr(c.mid(5));
        else if (c == "ABOR" && abor)
            abor();
        else if (c.startsWith("QUIT"))
            peer.send("221 bye\r\n");
    };
}

}  // namespace testsupport
