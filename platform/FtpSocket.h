#pragma once

// The TCP/TLS socket under the FTP control and data connections. It gives the
// four events the FTP code is written against (connected, data available,
// send complete, error with a number) and fixes what Qt does differently:
//
// - Data that arrives while a data handler runs a nested event loop (every
//   status line runs one) gets no second readyRead from Qt; this layer
//   delivers it again once the handler has returned, so no reply waits for
//   the inactivity time-out.
// - The peer's orderly close is error 102, raised only after every byte that
//   arrived before it has been handed to the data handler.
// - A close this side asked for raises no error.
// - Active mode listens on one address and takes one connection, only from the
//   expected peer; anyone else is turned away.
// - TLS verifies the certificate and the host name against the system's CAs
//   plus an optional extra CA file.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>

#include <chrono>

class QTcpServer;

namespace platform {

// The numbers written into "Error: N" texts.
constexpr int kFtpPeerClosed = 102;    // the peer closed the connection
constexpr int kFtpHostNotFound = 103;  // the host name did not resolve
constexpr int kFtpAddressInUse = 105;  // a local port could not be bound
// Every other Qt socket error is 1000 + QAbstractSocket::SocketError.
int ftpSocketErrorNumber(QAbstractSocket::SocketError error);

struct FtpTlsSettings {
    QString verifyName;   // host name the certificate must name
    QString extraCaFile;  // PEM file added to the system's CAs; empty: none
    // A session of the control connection to resume on a data connection
    // (servers may insist on it); empty: a fresh session.
    QByteArray sessionTicket;
};

class FtpSocket : public QObject {
    Q_OBJECT
public:
    explicit FtpSocket(QObject* parent = nullptr);
    ~FtpSocket() override;

    // Opens a connection to host (a name or an address) over IPv4. An earlier
    // connection of this object is dropped first, without an event.
    void Connect(const QString& host, quint16 port);
    // Waits for one incoming connection on local:port, accepted only from
    // peer. False (with LastErrorCode set) when the port cannot be bound.
    bool Listen(const QHostAddress& local, quint16 port, const QHostAddress& peer);
    // With settings: every connection this object opens or accepts is secured
    // before Event_Connected. Without: plain.
    void setProtection(const FtpTlsSettings* settings);
    // Starts TLS on the connection that is open now (explicit TLS).
    void startTls(const FtpTlsSettings& settings);

    void Write(const QByteArray& bytes);
    // Bytes written and not yet handed to the system.
    qint64 bytesToWrite() const;
    // Hands as much of them to the system as it takes now, without waiting
    // for the event loop. The socket's bytes-written signal may come (and
    // Event_SendComplete with it) before this returns.
    void flush();
    // Event_SendComplete comes each time the bytes still to be handed to the
    // system drop to at most this many (0, the default: when all are gone),
    // so a sender can keep the line busy with a few pieces queued.
    void setSendQueueBound(qint64 bytes) { m_sendQueueBound = bytes; }
    // At most this many received bytes wait unread in this object (0, the
    // default: no bound); past it nothing more is taken from the system, so
    // a peer that sends faster than the handler reads is held back by TCP.
    // For connections opened from now on.
    void setReadBufferBound(qint64 bytes) { m_readBufferBound = bytes; }
    // After this much silence the system probes the peer every second, and
    // a peer that answers with a reset, or not three times running, ends the
    // connection with an error event: a server that lost the connection
    // while nothing was due on it (a reset that never reached us, a NAT that
    // forgot it) is noticed within seconds, not at the next reply awaited.
    // Zero (the default): no probes. For connections opened from now on.
    void setPeerWatch(std::chrono::seconds idle) { m_peerWatch = idle; }
    QByteArray ReadAll();
    qint64 bytesAvailable() const;
    // Orderly close after the written bytes have gone; no error event follows.
    // The connection is shut only once the peer has closed its side too, or
    // after closeWait; the object is free at once.
    void Close();
    void setCloseWait(std::chrono::milliseconds wait) { m_closeWait = wait; }
    // Drops the connection at once, unread and unsent bytes with it.
    void Abort() { dropSocket(); }
    // Delivers already received data (and a close seen behind it) now,
    // unless a handler of this socket is running.
    void Poll();

    bool IsConnected() const;
    bool isEncrypted() const;
    bool isListening() const;
    QHostAddress LocalAddress() const;
    QHostAddress PeerAddress() const;
    int LastErrorCode() const { return m_lastError; }
    QString lastErrorText() const { return m_lastErrorText; }
    QByteArray sessionTicket() const;

    // Detaches the events, drops the connection and deletes the object later.
    // The owner must not use the pointer afterwards.
    void dispose();

protected:
    virtual void Event_Connected() {}
    virtual void Event_DataAvailable() {}
    virtual void Event_SendComplete() {}
    virtual void Event_Error(int code) { Q_UNUSED(code); }
    // The explicit TLS of startTls is in place.
    virtual void Event_Secured() {}
    bool disposed() const { return m_disposed; }

private:
    void adopt(QSslSocket* socket);
    void dropSocket();
    void configureTls(const FtpTlsSettings& settings);
    void handleConnected();
    void handleReadyRead();
    void handleEncrypted();
    void handleSocketError(QAbstractSocket::SocketError error);
    void handleSslErrors();
    void handleBytesWritten();
    void deliverData();
    void raiseError(int code, const QString& text);
    void scheduleRedelivery();
    void finishHandler();

    QPointer<QSslSocket> m_socket;
    QPointer<QTcpServer> m_server;
    QHostAddress m_expectedPeer;
    FtpTlsSettings m_protection;
    bool m_protect = false;
    bool m_tlsStarting = false;  // explicit TLS on an open connection
    bool m_inHandler = false;
    bool m_dataPending = false;  // readyRead seen while a handler ran
    bool m_errorPending = false;
    int m_pendingErrorCode = 0;
    bool m_errorRaised = false;
    bool m_closing = false;
    bool m_redeliveryQueued = false;
    bool m_lastConsumed = true;  // the last data handler read something
    bool m_readInHandler = false;
    bool m_disposed = false;
    std::chrono::milliseconds m_closeWait = std::chrono::seconds(20);
    qint64 m_sendQueueBound = 0;
    qint64 m_readBufferBound = 0;
    std::chrono::seconds m_peerWatch{0};
    int m_lastError = 0;
    QString m_lastErrorText;
};

}  // namespace platform
