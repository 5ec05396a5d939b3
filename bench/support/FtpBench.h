#pragma once

// What the FTP benchmarks add to the shared support: a loopback vsftpd to
// time against, lftp doing the same work, and an operation run to its end.

#include "support/Bench.h"

#include <QProcess>
#include <QString>

#include <functional>

namespace bench {

// Starts the operation `start` begins and turns the event loop until it ends;
// true for a success.
bool runToEnd(const std::function<void()>& start);

// lftp running `script` in one anonymous session on the loopback server at
// port, doing what our client does and nothing more: no TLS attempt, no
// SITE UTIME (and `mirror` is to be given --no-perms, so no SITE CHMOD).
// True when lftp reports success.
bool runLftp(quint16 port, const QString& script);

// An anonymous vsftpd on 127.0.0.1, serving `root`, killed when it goes.
class LoopbackVsftpd {
public:
    ~LoopbackVsftpd();
    // `extraConf` holds the lines the benchmark adds (write rights, limits).
    // False, with a message on stderr, when the server did not answer.
    bool start(const QString& workDir, const QString& root, const QString& empty, const QString& extraConf);
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

}  // namespace bench
