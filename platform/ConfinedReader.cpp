#include "platform/ConfinedReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

ConfinedReader::ConfinedReader(const QString& folder, bool listFolders) : m_listFolders(listFolders)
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

int ConfinedReader::openBeneath(const QByteArray& name, int flags, ConfinedStatus* status) const
{
    *status = ConfinedStatus::Refused;
    if (m_root.isEmpty() || name.isEmpty() || name.startsWith('/') || name.contains('\0'))
        return -1;
    if (m_rootFd >= 0) {
        open_how how{};
        how.flags = quint64(flags);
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
    const int fd = ::open(real, flags | O_NOFOLLOW);
    *status = fd >= 0 ? ConfinedStatus::Ok : statusOfErrno(errno);
    return fd;
}

ConfinedStatus ConfinedReader::find(const QString& relative, FileIdentity* identity) const
{
    // O_PATH asks no driver to open anything.
    ConfinedStatus status;
    const int fd = openBeneath(QFile::encodeName(relative), O_PATH | O_CLOEXEC, &status);
    if (fd < 0)
        return status;
    struct stat st {};
    status = ::fstat(fd, &st) != 0  ? ConfinedStatus::Unreadable
             : !S_ISREG(st.st_mode) ? ConfinedStatus::NotAFile
                                    : ConfinedStatus::Ok;
    if (identity != nullptr)
        *identity = {quint64(st.st_dev), quint64(st.st_ino)};
    ::close(fd);
    return status;
}

ConfinedStatus ConfinedReader::open(const QString& relative, qint64 maxBytes)
{
    closeFile();
    if (m_root.isEmpty())
        return ConfinedStatus::Refused;
    const QByteArray name = QFile::encodeName(relative);
    if (name.contains('\0'))
        return ConfinedStatus::Refused;
    // The kind is known before the file is opened, so no device is ever
    // asked to open: from the folder's listing where the reader keeps one,
    // else by a look at the name, which follows links wherever they lead.
    // Only a regular file goes on to the confined walk; anything else is
    // looked at again by that walk, for the answer the folder's rule gives.
    Kind kind = kindOf(name);
    if (kind == Kind::Unknown) {
        struct stat seen {};
        const int looked = m_rootFd >= 0 ? ::fstatat(m_rootFd, name.constData(), &seen, 0)
                                         : ::stat((QFile::encodeName(m_base) + '/' + name).constData(), &seen);
        kind = looked == 0 && S_ISREG(seen.st_mode) ? Kind::Regular : Kind::Other;
    }
    if (kind == Kind::Other) {
        const ConfinedStatus found = find(relative);
        return found == ConfinedStatus::Ok ? ConfinedStatus::Unreadable : found;
    }
    ConfinedStatus status;
    m_fd = openBeneath(name, kReadFlags, &status);
    if (m_fd < 0)
        return status;
    // Something put in the name's place since the look is not read.
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        closeFile();
        return ConfinedStatus::Unreadable;
    }
    if (qint64(st.st_size) > maxBytes) {
        closeFile();
        return ConfinedStatus::TooBig;
    }
    m_identity = {quint64(st.st_dev), quint64(st.st_ino)};
    m_maxBytes = maxBytes;
    m_size = size_t(st.st_size);
    return ConfinedStatus::Ok;
}

ConfinedReader::Kind ConfinedReader::kindOf(const QByteArray& name)
{
    if (!m_listFolders || m_rootFd < 0)
        return Kind::Unknown;
    // Pages of one folder tend to follow one another, so the last listing
    // is tried first; names are looked up in place, without a copy.
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray folder =
        slash < 0 ? QByteArray::fromRawData(".", 1) : QByteArray::fromRawData(name.constData(), slash);
    if (m_lastListing == nullptr || m_lastFolder != folder) {
        auto listed = m_listings.find(folder);
        if (listed == m_listings.end())
            listed = m_listings.insert(QByteArray(folder.constData(), folder.size()), listFolder(folder));
        m_lastFolder = listed.key();
        m_lastListing = &*listed;
    }
    if (!m_lastListing->has_value())
        return Kind::Unknown;
    const QByteArray base = QByteArray::fromRawData(name.constData() + slash + 1, name.size() - slash - 1);
    const auto entry = (*m_lastListing)->constFind(base);
    // Only what is not a regular file is listed: a name not there is a
    // regular file or none, which the open tells apart.
    if (entry == (*m_lastListing)->cend())
        return Kind::Regular;
    switch (*entry) {
    case DT_LNK:
    case DT_UNKNOWN:
        return Kind::Unknown;
    default:
        return Kind::Other;
    }
}

std::optional<QHash<QByteArray, unsigned char>> ConfinedReader::listFolder(const QByteArray& folder) const
{
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH;
    const QByteArray path(folder.constData(), folder.size());
    const int fd = int(::syscall(SYS_openat2, m_rootFd, path.constData(), &how, sizeof how));
    if (fd < 0)
        return std::nullopt;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return std::nullopt;
    }
    QHash<QByteArray, unsigned char> kinds;
    errno = 0;
    bool whole = true;
    qsizetype names = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (++names > kMaxListed) {
            whole = false;
            break;
        }
        if (entry->d_type != DT_REG)
            kinds.insert(QByteArray(entry->d_name), entry->d_type);
    }
    whole = whole && errno == 0;
    ::closedir(dir);
    return whole ? std::optional(std::move(kinds)) : std::nullopt;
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
