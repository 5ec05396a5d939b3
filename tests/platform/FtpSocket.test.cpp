// The close of an FTP connection against a raw loopback peer. A TLS server's
// late session ticket crosses our close only in some runs; a peer that sends
// after it has seen our close makes that crossing happen every time.
#include "platform/FtpSocket.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

using namespace testsupport;

namespace {

// The far end of one connection, on plain non-blocking POSIX calls so that
// the client's event loop runs while the test waits on it.
class RawPeer {
public:
    RawPeer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 1);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~RawPeer()
    {
        if (m_conn >= 0)
            ::close(m_conn);
        ::close(m_listen);
    }
    quint16 port() const { return m_port; }
    bool accept()
    {
        return waitUntil([this] {
            m_conn = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK);
            return m_conn >= 0;
        });
    }
    // Reads until the client's close; false if that never comes.
    bool readToEnd(QByteArray& got)
    {
        return waitUntil([&] { return readOnce(got) == 0; });
    }
    // The outcome of the next read that does not wait: 0 for an orderly end,
    // an errno value for a failure, -1 while nothing has come.
    int readOnce(QByteArray& got)
    {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(m_conn, buf, sizeof buf, 0);
            if (n > 0) {
                got.append(buf, n);
                continue;
            }
            if (n == 0)
                return 0;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return -1;
            return errno;
        }
    }
    bool send(const QByteArray& bytes) { return ::send(m_conn, bytes.constData(), bytes.size(), MSG_NOSIGNAL) > 0; }
    // 0 when the bytes went out, else the errno of the refusal.
    int sendError(const QByteArray& bytes)
    {
        return ::send(m_conn, bytes.constData(), bytes.size(), MSG_NOSIGNAL) >= 0 ? 0 : errno;
    }
    bool closed() const
    {
        tcp_info info{};
        socklen_t len = sizeof info;
        return ::getsockopt(m_conn, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 && info.tcpi_state == TCP_CLOSE;
    }
    int pendingError() const
    {
        int error = 0;
        socklen_t len = sizeof error;
        ::getsockopt(m_conn, SOL_SOCKET, SO_ERROR, &error, &len);
        return error;
    }
    void shutdownWrite() { ::shutdown(m_conn, SHUT_WR); }

private:
    int m_listen = -1;
    int m_conn = -1;
    quint16 m_port = 0;
};

QByteArray pattern(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char(i * 31 + i / 251);
    return b;
}

}  // namespace

TEST(FtpSocketClose, WaitsForThePeerSoItsLateBytesCauseNoReset)
{
    RawPeer peer;
    auto* socket = new platform::FtpSocket;
    socket->Connect(QStringLiteral("127.0.0.1"), peer.port());
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(waitUntil([socket] { return socket->IsConnected(); }));

    const QByteArray sent = pattern(300000);
    socket->Write(sent);
    socket->Close();
    socket->dispose();  // the owner lets go at once; the close goes on

    QByteArray got;
    ASSERT_TRUE(peer.readToEnd(got));
    EXPECT_EQ(got, sent);
    // What a TLS server sends after our last byte: a ticket, its close.
    ASSERT_TRUE(peer.send("late bytes the client never asked for"));
    peer.shutdownWrite();
    // The client reads them and then closes: the connection ends without a
    // reset. A client that had gone already would answer them with one.
    ASSERT_TRUE(waitUntil([&] { return peer.closed(); }));
    EXPECT_EQ(peer.pendingError(), 0);
}

TEST(FtpSocketClose, PeerThatNeverClosesIsLeftAfterTheWait)
{
    RawPeer peer;
    platform::FtpSocket socket;
    socket.setCloseWait(std::chrono::milliseconds(200));
    socket.Connect(QStringLiteral("127.0.0.1"), peer.port());
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(waitUntil([&] { return socket.IsConnected(); }));
    socket.Write("x");
    socket.Close();
    QByteArray got;
    ASSERT_TRUE(peer.readToEnd(got));
    EXPECT_EQ(got, QByteArray("x"));
    // The peer keeps its side open; once the wait is over the client is gone
    // for good, and what the peer sends then is refused.
    int outcome = 0;
    ASSERT_TRUE(waitUntil([&] { return (outcome = peer.sendError("still here")) != 0; }));
    EXPECT_TRUE(outcome == ECONNRESET || outcome == EPIPE) << "errno " << outcome;
}
