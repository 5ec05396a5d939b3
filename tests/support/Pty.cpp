/*
 * Opens a pseudo-terminal pair and lets a test write to and read from its master end. Reads poll
 * in short slices, so waiting is bounded by a time limit and never blocks on a silent line.
 */
#include "tests/support/Pty.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace testsupport {

Pty::Pty()
{
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        // With both ends at -1, ok() is false and the destructor closes nothing.
        m_master = m_slave = -1;
        return;
    }
    m_path = QString::fromLocal8Bit(name);
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

Pty::~Pty()
{
    closeMaster();
    closeSlave();
}

termios Pty::attrs() const
{
    termios t{};
    tcgetattr(m_master, &t);
    return t;
}

void Pty::send(const QByteArray& bytes) const
{
    ASSERT_EQ(::write(m_master, bytes.constData(), size_t(bytes.size())), bytes.size());
}

QByteArray Pty::readAvailable(int waitMs) const
{
    QByteArray got;
    pollfd p{m_master, POLLIN, 0};
    if (::poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN)) {
        char buf[512];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0)
            got.append(buf, n);
    }
    return got;
}

QByteArray Pty::receive(int expected, std::chrono::milliseconds limit) const
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    // Each pass waits at most 10 ms and takes up to 512 bytes, so the result can be longer than
    // expected, or shorter once the limit has passed.
    while (got.size() < expected && t.elapsed() < limit.count())
        got += readAvailable(10);
    return got;
}

QByteArray Pty::receiveFor(std::chrono::milliseconds span) const
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < span.count())
        got += readAvailable(10);
    return got;
}

void Pty::closeSlave()
{
    if (m_slave >= 0)
        ::close(m_slave);
    // The -1 makes a second call, such as the destructor's, do nothing.
    m_slave = -1;
}

void Pty::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

}  // namespace testsupport
