#include "platform/ConfinedReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// O_NONBLOCK and O_NOCTTY matter only if a swap between the look and the
// open slips a pipe or a terminal in: the open then neither waits nor
// takes the terminal.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

ConfinedStatus statusOfErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ConfinedStatus::Missing;
    case EACCES:
        return ConfinedStatus::Unreadable;
    default:
        return ConfinedStatus::Refused;
    }
}

bool under(const QString& path, const QString& folder) { return path.startsWith(folder + u'/'); }

}  // namespace

ConfinedReader::ConfinedReader(const QString& folder)
{
    if (folder.isEmpty())
        return;
    m_root = QFileInfo(folder).canonicalFilePath();
    if (m_root.isEmpty())
        return;
    // Names are walked from the folder as named; only when that walk reaches
    // the real folder can the kernel walk from it instead.
    m_base = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(m_base).canonicalFilePath() == m_root)
        m_rootFd = ::open(QFile::encodeName(m_root).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

ConfinedReader::~ConfinedReader()
{
    closeFile();
    if (m_rootFd >= 0)
        ::close(m_rootFd);
}

QString ConfinedReader::relativeOf(const QString& absolutePath) const
{
    if (m_root.isEmpty())
        return {};
    const QString cleaned = QDir::cleanPath(absolutePath);
    if (under(cleaned, m_base))
        return cleaned.mid(m_base.size() + 1);
    if (under(cleaned, m_root))
        return cleaned.mid(m_root.size() + 1);
    // A name written outside may still lead inside through a link.
    char real[PATH_MAX];
    if (::realpath(QFile::encodeName(cleaned).constData(), real) == nullptr)
        return {};
    const QString realPath = QFile::decodeName(real);
    return under(realPath, m_root) ? realPath.mid(m_root.size() + 1) : QString();
}

int ConfinedReader::openPath(const QString& relative, ConfinedStatus* status) const
{
    *status = ConfinedStatus::Refused;
    if (m_root.isEmpty() || relative.isEmpty() || relative.startsWith(u'/'))
        return -1;
    const QByteArray name = QFile::encodeName(relative);
    if (name.contains('\0'))
        return -1;
    if (m_rootFd >= 0) {
        open_how how{};
        how.flags = O_PATH | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH;
        const int fd = int(::syscall(SYS_openat2, m_rootFd, name.constData(), &how, sizeof how));
        if (fd >= 0) {
            *status = ConfinedStatus::Ok;
            return fd;
        }
        if (errno == ENOENT || errno == ENOTDIR || errno == EACCES) {
            *status = statusOfErrno(errno);
            return -1;
        }
        // Refused by the kernel's stricter walk (an absolute link, a climb
        // that comes back) or not offered: the real place decides.
    }
    char real[PATH_MAX];
    if (::realpath((QFile::encodeName(m_base) + '/' + name).constData(), real) == nullptr) {
        *status = statusOfErrno(errno);
        return -1;
    }
    if (!under(QFile::decodeName(real), m_root))
        return -1;
    const int fd = ::open(real, O_PATH | O_CLOEXEC | O_NOFOLLOW);
    *status = fd >= 0 ? ConfinedStatus::Ok : statusOfErrno(errno);
    return fd;
}

ConfinedStatus ConfinedReader::look(int pathFd, FileIdentity* identity, qint64* size) const
{
    struct stat st {};
    if (::fstat(pathFd, &st) != 0)
        return ConfinedStatus::Unreadable;
    if (identity != nullptr)
        *identity = {quint64(st.st_dev), quint64(st.st_ino)};
    *size = qint64(st.st_size);
    return S_ISREG(st.st_mode) ? ConfinedStatus::Ok : ConfinedStatus::NotAFile;
}

ConfinedStatus ConfinedReader::find(const QString& relative, FileIdentity* identity) const
{
    ConfinedStatus status;
    const int fd = openPath(relative, &status);
    if (fd < 0)
        return status;
    qint64 size = 0;
    status = look(fd, identity, &size);
    ::close(fd);
    return status;
}

ConfinedStatus ConfinedReader::open(const QString& relative, qint64 maxBytes)
{
    closeFile();
    ConfinedStatus status;
    const int pathFd = openPath(relative, &status);
    if (pathFd < 0)
        return status;
    qint64 size = 0;
    status = look(pathFd, &m_identity, &size);
    if (status == ConfinedStatus::Ok && size > maxBytes)
        status = ConfinedStatus::TooBig;
    if (status == ConfinedStatus::Ok) {
        // The file the look saw is opened, not whatever its name reaches now.
        char self[32];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", pathFd);
        m_fd = ::open(self, kReadFlags);
        if (m_fd < 0 && errno == ENOENT)
            m_fd = reopenByName(relative);
        if (m_fd < 0)
            status = ConfinedStatus::Unreadable;
    }
    ::close(pathFd);
    if (status != ConfinedStatus::Ok)
        return status;
    m_maxBytes = maxBytes;
    m_size = size_t(size);
    return status;
}

bool ConfinedReader::fill(size_t count)
{
    if (m_fd < 0)
        return false;
    while (!m_atEnd && m_got < count) {
        if (m_buffer.size() < count)
            m_buffer.resize(count);
        const ssize_t n = ::read(m_fd, m_buffer.data() + m_got, count - m_got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        m_got += size_t(n);
        if (m_got > size_t(m_maxBytes))
            return false;
        // A regular file reads short only at its end.
        if (m_got < count)
            m_atEnd = true;
    }
    return true;
}

bool ConfinedReader::fillAll()
{
    // One byte more than the file claimed is asked for, so a file that grew
    // is read to its end too.
    for (size_t count = m_size + 1; !m_atEnd; count *= 2) {
        if (!fill(count))
            return false;
    }
    return true;
}

ConfinedStatus ConfinedReader::readAll(const QString& relative, qint64 maxBytes, QByteArray* out)
{
    ConfinedStatus status = open(relative, maxBytes);
    if (status == ConfinedStatus::Ok && !fillAll())
        status = m_got > size_t(maxBytes) ? ConfinedStatus::TooBig : ConfinedStatus::Unreadable;
    if (status == ConfinedStatus::Ok)
        *out = QByteArray(bytes(), got());
    closeFile();
    return status;
}

int ConfinedReader::reopenByName(const QString& relative) const
{
    // Without /proc the name is opened again, and it must still reach the
    // file that was looked at.
    char real[PATH_MAX];
    if (::realpath((QFile::encodeName(m_base) + '/' + QFile::encodeName(relative)).constData(), real) == nullptr ||
        !under(QFile::decodeName(real), m_root))
        return -1;
    const int fd = ::open(real, kReadFlags | O_NOFOLLOW);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || FileIdentity{quint64(st.st_dev), quint64(st.st_ino)} != m_identity)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void ConfinedReader::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = 0;
    m_got = 0;
    m_atEnd = false;
    m_identity = {};
}

}  // namespace platform
