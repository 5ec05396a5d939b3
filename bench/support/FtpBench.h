#pragma once

// What the FTP benchmarks share: a loopback vsftpd to time against, the
// folders it serves, and the median they report.

#include <QProcess>
#include <QString>

#include <sys/types.h>
#include <functional>
#include <vector>

namespace bench {

quint16 freePort();

double median(std::vector<double> v);

// mkpath, then the mode vsftpd wants to see (it refuses a world-writable root).
void makeFolder(const QString& path, mode_t mode);

// Starts the operation `start` begins and turns the event loop until it ends;
// true for a success.
bool runToEnd(const std::function<void()>& start);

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
