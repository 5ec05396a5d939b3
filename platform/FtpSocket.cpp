#include "platform/FtpSocket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTimer>

#include <cerrno>
#include <functional>

namespace platform {

int ftpSocketErrorNumber(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
        return kFtpPeerClosed;
    case QAbstractSocket::HostNotFoundError:
        return kFtpHostNotFound;
    case QAbstractSocket::AddressInUseError:
        return kFtpAddressInUse;
    default:
        return 1000 + static_cast<int>(error);
    }
}

namespace {

// QTcpServer hands out plain QTcpSockets; the data channel may need TLS, so
// the accepted descriptor is wrapped in a QSslSocket here.
class ListenServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;
    std::function<void(qintptr)> onIncoming;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (onIncoming)
            onIncoming(descriptor);
    }
};

bool sameHost(const QHostAddress& a, const QHostAddress& b)
{
    bool okA = false;
    bool okB = false;
    const quint32 v4a = a.toIPv4Address(&okA);
    const quint32 v4b = b.toIPv4Address(&okB);
    if (okA && okB)
        return v4a == v4b;
    return a.isEqual(b, QHostAddress::TolerantConversion);
}

// Ends a connection in both directions without a reset. Qt closes the
// descriptor as soon as its own close went out, and a descriptor closed with
// bytes still unread in the kernel sends a reset, which makes the peer drop
// whatever of our data it has not read yet. A TLS 1.3 server sends session
// tickets at any time, even on a channel that only carries our upload, so a
// close right after the last write cut stored files short. Here the socket
// lives on in a duplicate descriptor: after Qt's close (TLS close_notify
// included) has gone out, our side is shut for writing, and what the peer
// still sends is read and dropped until it closes too, or the wait ends.
class LingeringClose : public QObject {
public:
    LingeringClose(QSslSocket* socket, std::chrono::milliseconds wait)
        : QObject(QCoreApplication::instance()), m_socket(socket)
    {
        socket->setParent(this);
        m_limit.setSingleShot(true);
        connect(&m_limit, &QTimer::timeout, this, &LingeringClose::finish);
        m_limit.start(wait);
        if (socket->state() == QAbstractSocket::ConnectedState && socket->socketDescriptor() >= 0)
            m_fd = ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
        if (m_fd < 0) {
            // Nothing to wait on: the plain close is the best there is.
            socket->disconnectFromHost();
            finishWhenClosed();
            return;
        }
        connect(socket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
            if (state == QAbstractSocket::UnconnectedState)
                qtClosed();
        });
        socket->disconnectFromHost();
        if (m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
            qtClosed();
    }
    ~LingeringClose() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    void finishWhenClosed()
    {
        if (!m_socket || m_socket->state() == QAbstractSocket::UnconnectedState) {
            finish();
            return;
        }
        connect(m_socket, &QAbstractSocket::disconnected, this, &LingeringClose::finish);
    }
    void qtClosed()
    {
        if (m_done || m_notifier)
            return;
        ::shutdown(m_fd, SHUT_WR);
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &LingeringClose::drain);
        drain();
    }
    void drain()
    {
        char scrap[16384];
        for (;;) {
            const ssize_t n = ::recv(m_fd, scrap, sizeof scrap, MSG_DONTWAIT);
            if (n > 0)
                continue;
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            // The peer's close, or an error: nothing more will come.
            finish();
            return;
        }
    }
    void finish()
    {
        if (m_done)
            return;
        m_done = true;
        m_limit.stop();
        if (m_notifier)
            m_notifier->setEnabled(false);
        if (m_socket) {
            disconnect(m_socket, nullptr, this, nullptr);
            m_socket->abort();
        }
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        deleteLater();
    }

    QPointer<QSslSocket> m_socket;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_limit;
    int m_fd = -1;
    bool m_done = false;
};

}  // namespace

FtpSocket::FtpSocket(QObject* parent) : QObject(parent) {}

FtpSocket::~FtpSocket() { dropSocket(); }

void FtpSocket::dropSocket()
{
    if (m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
    m_dataPending = false;
    m_errorPending = false;
    m_errorRaised = false;
    m_closing = false;
    m_tlsStarting = false;
}

void FtpSocket::adopt(QSslSocket* socket)
{
    m_socket = socket;
    socket->setReadBufferSize(m_readBufferBound);
    connect(socket, &QAbstractSocket::connected, this, &FtpSocket::handleConnected);
    connect(socket, &QIODevice::readyRead, this, &FtpSocket::handleReadyRead);
    connect(socket, &QIODevice::bytesWritten, this, &FtpSocket::handleBytesWritten);
    connect(socket, &QAbstractSocket::errorOccurred, this, &FtpSocket::handleSocketError);
    connect(socket, &QSslSocket::encrypted, this, &FtpSocket::handleEncrypted);
    connect(socket, qOverload<const QList<QSslError>&>(&QSslSocket::sslErrors), this, &FtpSocket::handleSslErrors);
}

void FtpSocket::Connect(const QString& host, quint16 port)
{
    dropSocket();
    m_lastError = 0;
    m_lastErrorText.clear();
    auto* socket = new QSslSocket(this);
    adopt(socket);
    socket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
}

bool FtpSocket::Listen(const QHostAddress& local, quint16 port, const QHostAddress& peer)
{
    dropSocket();
    m_lastError = 0;
    m_lastErrorText.clear();
    m_expectedPeer = peer;
    auto* server = new ListenServer(this);
    m_server = server;
    if (!server->listen(local, port)) {
        m_lastError = ftpSocketErrorNumber(server->serverError());
        m_lastErrorText = server->errorString();
        server->deleteLater();
        m_server = nullptr;
        return false;
    }
    server->onIncoming = [this](qintptr descriptor) {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            socket->deleteLater();
            return;
        }
        // Only the server we talk to may open the channel; anyone else who
        // found the port is turned away and the wait goes on.
        if (!sameHost(socket->peerAddress(), m_expectedPeer)) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        if (m_server) {
            m_server->close();
            m_server->deleteLater();
            m_server = nullptr;
        }
        adopt(socket);
        handleConnected();
    };
    return true;
}

void FtpSocket::setProtection(const FtpTlsSettings* settings)
{
    m_protect = settings != nullptr;
    if (settings)
        m_protection = *settings;
}

void FtpSocket::configureTls(const FtpTlsSettings& settings)
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setProtocol(QSsl::SecureProtocols);
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Kept so that a data connection can resume this session.
    conf.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    if (!settings.extraCaFile.isEmpty())
        conf.addCaCertificates(QSslCertificate::fromPath(settings.extraCaFile));
    if (!settings.sessionTicket.isEmpty())
        conf.setSessionTicket(settings.sessionTicket);
    m_socket->setSslConfiguration(conf);
    m_socket->setPeerVerifyName(settings.verifyName);
}

void FtpSocket::startTls(const FtpTlsSettings& settings)
{
    if (!m_socket)
        return;
    configureTls(settings);
    m_tlsStarting = true;
    m_socket->startClientEncryption();
}

void FtpSocket::handleConnected()
{
    if (m_disposed || !m_socket)
        return;
    if (m_peerWatch.count() > 0) {
        const int fd = int(m_socket->socketDescriptor());
        const int on = 1;
        const int idle = int(m_peerWatch.count());
        const int interval = 1;
        const int probes = 3;
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    }
    if (m_protect) {
        configureTls(m_protection);
        m_socket->startClientEncryption();
        return;
    }
    Event_Connected();
}

void FtpSocket::handleEncrypted()
{
    if (m_disposed)
        return;
    if (m_tlsStarting) {
        m_tlsStarting = false;
        Event_Secured();
        return;
    }
    Event_Connected();
}

void FtpSocket::handleReadyRead()
{
    if (m_disposed)
        return;
    // Encrypted sockets say readyRead before the handshake; nothing to read yet.
    if (m_socket && m_socket->bytesAvailable() <= 0)
        return;
    deliverData();
}

void FtpSocket::deliverData()
{
    if (m_inHandler) {
        m_dataPending = true;
        return;
    }
    QPointer<FtpSocket> self(this);
    m_inHandler = true;
    m_dataPending = false;
    m_readInHandler = false;
    Event_DataAvailable();
    if (!self)
        return;
    m_inHandler = false;
    m_lastConsumed = m_readInHandler;
    if (m_disposed)
        return;
    // Qt does not signal again for bytes that came in while the handler ran
    // a nested event loop: look for them here.
    if ((m_lastConsumed && bytesAvailable() > 0) || m_dataPending || m_errorPending)
        scheduleRedelivery();
}

void FtpSocket::scheduleRedelivery()
{
    if (m_redeliveryQueued)
        return;
    m_redeliveryQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_redeliveryQueued = false;
            if (m_disposed || m_inHandler)
                return;
            // A handler that leaves data unread is not called again for it.
            if (m_dataPending || (m_lastConsumed && bytesAvailable() > 0)) {
                m_dataPending = false;
                deliverData();
                return;
            }
            if (m_errorPending) {
                m_errorPending = false;
                raiseError(m_pendingErrorCode, m_lastErrorText);
            }
        },
        Qt::QueuedConnection);
}

void FtpSocket::handleSslErrors()
{
    if (!m_socket)
        return;
    QStringList texts;
    for (const QSslError& e : m_socket->sslHandshakeErrors())
        texts << e.errorString();
    m_lastErrorText = texts.join(QStringLiteral("; "));
}

void FtpSocket::handleSocketError(QAbstractSocket::SocketError error)
{
    if (m_disposed || m_closing || m_errorRaised)
        return;
    int code = ftpSocketErrorNumber(error);
    // A protected channel that closes before its handshake completed carried
    // nothing: that is no orderly end of a transfer.
    if (code == kFtpPeerClosed && (m_protect || m_tlsStarting) && m_socket && !m_socket->isEncrypted())
        code = ftpSocketErrorNumber(QAbstractSocket::SslHandshakeFailedError);
    if (m_socket && m_lastErrorText.isEmpty())
        m_lastErrorText = m_socket->errorString();
    if (m_inHandler) {
        m_errorPending = true;
        m_pendingErrorCode = code;
        return;
    }
    // Everything that came before the close belongs to the transfer: hand it
    // over first; the close follows from the redelivery.
    if (code == kFtpPeerClosed && bytesAvailable() > 0) {
        m_errorPending = true;
        m_pendingErrorCode = code;
        deliverData();
        return;
    }
    raiseError(code, m_lastErrorText);
}

void FtpSocket::raiseError(int code, const QString& text)
{
    if (m_errorRaised || m_disposed)
        return;
    m_errorRaised = true;
    m_lastError = code;
    m_lastErrorText = text;
    QPointer<FtpSocket> self(this);
    Event_Error(code);
    // Answer the peer's close with ours: TLS servers wait for it before they
    // report the transfer complete.
    if (self && !m_disposed && code == kFtpPeerClosed && m_socket) {
        m_closing = true;
        m_socket->disconnectFromHost();
    }
}

void FtpSocket::handleBytesWritten()
{
    if (m_disposed || m_closing || !m_socket)
        return;
    if (m_socket->bytesToWrite() <= m_sendQueueBound)
        Event_SendComplete();
}

void FtpSocket::Write(const QByteArray& bytes)
{
    if (m_socket)
        m_socket->write(bytes);
}

qint64 FtpSocket::bytesToWrite() const { return m_socket ? m_socket->bytesToWrite() : 0; }

void FtpSocket::flush()
{
    if (m_socket)
        m_socket->flush();
}

QByteArray FtpSocket::ReadAll()
{
    m_readInHandler = true;
    return m_socket ? m_socket->readAll() : QByteArray();
}

qint64 FtpSocket::bytesAvailable() const { return m_socket ? m_socket->bytesAvailable() : 0; }

void FtpSocket::Close()
{
    m_closing = true;
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
    if (m_socket) {
        // The socket leaves this object: no event of its close reaches the
        // owner, and disposing of the owner can't cut the close short.
        QSslSocket* socket = m_socket;
        disconnect(socket, nullptr, this, nullptr);
        m_socket = nullptr;
        new LingeringClose(socket, m_closeWait);
    }
}

void FtpSocket::Poll()
{
    if (m_inHandler || m_disposed)
        return;
    if (bytesAvailable() > 0 && (m_lastConsumed || !m_errorPending)) {
        deliverData();
        return;
    }
    if (m_errorPending) {
        m_errorPending = false;
        raiseError(m_pendingErrorCode, m_lastErrorText);
    }
}

bool FtpSocket::IsConnected() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }

bool FtpSocket::isEncrypted() const { return m_socket && m_socket->isEncrypted(); }
bool FtpSocket::isListening() const { return m_server && m_server->isListening(); }
QHostAddress FtpSocket::LocalAddress() const { return m_socket ? m_socket->localAddress() : QHostAddress(); }
QHostAddress FtpSocket::PeerAddress() const { return m_socket ? m_socket->peerAddress() : QHostAddress(); }

QByteArray FtpSocket::sessionTicket() const
{
    return m_socket ? m_socket->sslConfiguration().sessionTicket() : QByteArray();
}

void FtpSocket::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    dropSocket();
    deleteLater();
}

}  // namespace platform
