#pragma once

// A pseudo-terminal whose master end the test holds and plays the module
// with: what the program writes to the slave arrives here, and what is sent
// here arrives at the program.

#include <QByteArray>
#include <QString>

#include <chrono>

#include <termios.h>

namespace testsupport {

using namespace std::chrono_literals;

class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return m_master >= 0; }
    // The slave's path, which the program opens; this side keeps the slave
    // open too, so the pair lives until the test ends.
    QString path() const { return m_path; }
    termios attrs() const;

    void send(const QByteArray& bytes) const;
    // Reads until expected bytes came or limit passed.
    QByteArray receive(int expected, std::chrono::milliseconds limit = 2s) const;
    // Everything that arrives within span: only for checking that nothing
    // (more) comes.
    QByteArray receiveFor(std::chrono::milliseconds span) const;

    void closeSlave();
    // The module goes away (cable pulled).
    void closeMaster();

private:
    QByteArray readAvailable(int waitMs) const;
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};

}  // namespace testsupport
