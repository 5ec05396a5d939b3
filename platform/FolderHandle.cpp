#include "platform/FolderHandle.h"

#include "platform/FileMode.h"

#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

namespace {

std::function<void(const QByteArray&)>& flushObserver()
{
    static std::function<void(const QByteArray&)> observer;
    return observer;
}

std::function<int(const QByteArray&)>& flushFault()
{
    static std::function<int(const QByteArray&)> fault;
    return fault;
}

bool flushed(int fd, const QByteArray& what)
{
    if (const auto& fault = flushFault()) {
        if (const int error = fault(what)) {
            errno = error;
            return false;
        }
    }
    if (::fsync(fd) != 0)
        return false;
    if (const auto& observer = flushObserver())
        observer(what);
    return true;
}

bool failWith(int* error, int value)
{
    if (error)
        *error = value;
    return false;
}

// With O_DIRECTORY the kernel reports a link as "not a folder" (ENOTDIR);
// callers are told it was a link (ELOOP), as without it.
int linkOrErrno(int folder, const char* name, int error)
{
    struct stat st {};
    if (error == ENOTDIR && ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return ELOOP;
    return error;
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

bool isOneName(const QByteArray& name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

void setFlushObserver(std::function<void(const QByteArray& what)> observer) { flushObserver() = std::move(observer); }

void setFlushFault(std::function<int(const QByteArray& what)> fault) { flushFault() = std::move(fault); }

FolderHandle::~FolderHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FolderHandle FolderHandle::open(const QString& path, bool followLast, int* error)
{
    // A trailing "/" would make the kernel follow a last name that is a link.
    QString clean = path;
    while (clean.size() > 1 && clean.endsWith(u'/'))
        clean.chop(1);
    if (clean.isEmpty()) {
        failWith(error, ENOENT);
        return {};
    }
    const QByteArray name = QFile::encodeName(clean);
    const int fd = ::open(name.constData(), followLast ? kFolderFlags & ~O_NOFOLLOW : kFolderFlags);
    if (fd < 0)
        failWith(error, linkOrErrno(AT_FDCWD, name.constData(), errno));
    return FolderHandle(fd);
}

FolderHandle FolderHandle::duplicate() const { return FolderHandle(m_fd < 0 ? -1 : ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0)); }

FolderHandle FolderHandle::openSubfolder(const QByteArray& name, int* error) const
{
    if (!isOneName(name)) {
        failWith(error, EINVAL);
        return {};
    }
    const int fd = ::openat(m_fd, name.constData(), kFolderFlags);
    if (fd < 0)
        failWith(error, linkOrErrno(m_fd, name.constData(), errno));
    return FolderHandle(fd);
}

FolderHandle FolderHandle::makeSubfolder(const QByteArray& name, int* error) const
{
    if (!isOneName(name)) {
        failWith(error, EINVAL);
        return {};
    }
    // mkdirat never follows a link in the name's place (EEXIST), and the
    // open after it refuses one put there since. 0777: the umask takes off
    // what the user's other programs' folders don't give.
    if (::mkdirat(m_fd, name.constData(), 0777) != 0 && errno != EEXIST) {
        failWith(error, errno);
        return {};
    }
    return openSubfolder(name, error);
}

ConfinedStatus statusOfOpenError(int error)
{
    switch (error) {
    case ENOENT:
        return ConfinedStatus::Missing;
    case ELOOP:
        return ConfinedStatus::Refused;
    case ENOTDIR:
        return ConfinedStatus::NotAFile;
    default:
        return ConfinedStatus::Unreadable;
    }
}

int FolderHandle::openForReading(const QByteArray& name, qint64* size, ConfinedStatus* status) const
{
    const auto fail = [status](ConfinedStatus why) {
        if (status)
            *status = why;
        return -1;
    };
    if (!isOneName(name))
        return fail(ConfinedStatus::Refused);
    // O_NONBLOCK and O_NOCTTY: a pipe or terminal swapped in is neither
    // waited on nor taken; it is refused below without a byte read.
    const int fd = ::openat(m_fd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(statusOfOpenError(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(ConfinedStatus::NotAFile);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (size)
        *size = qint64(st.st_size);
    if (status)
        *status = ConfinedStatus::Ok;
    return fd;
}

int FolderHandle::createTemporary(const QByteArray& prefix, const QByteArray& suffix, QByteArray* name,
                                  int* error) const
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray candidate = prefix;
        for (int i = 0; i < 6; ++i)
            candidate += kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters - 1))];
        candidate += suffix;
        if (!isOneName(candidate)) {
            failWith(error, EINVAL);
            return -1;
        }
        // O_EXCL: an existing name, a link included, is never opened.
        const int fd =
            ::openat(m_fd, candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            *name = candidate;
            return fd;
        }
        if (errno != EEXIST) {
            failWith(error, errno);
            return -1;
        }
    }
    failWith(error, EEXIST);
    return -1;
}

Commit FolderHandle::commit(int fd, const QByteArray& from, const QByteArray& to, bool flush, int* error) const
{
    const auto abandon = [&](int err) {
        ::unlinkat(m_fd, from.constData(), 0);
        failWith(error, err);
        return Commit::Failed;
    };
    if (!isOneName(from) || !isOneName(to))
        return abandon(EINVAL);
    // Made readable by its owner alone, the file is opened up only now: as
    // far as the file it replaces was, or a new file may be under the umask.
    if (::fchmod(fd, modeForReplacing(m_fd, to.constData())) != 0)
        return abandon(errno);
    if (flush && !flushed(fd, from))
        return abandon(errno);
    if (::renameat(m_fd, from.constData(), m_fd, to.constData()) != 0)
        return abandon(errno);
    // The rename is done and not undone: the file is under its name.
    if (flush && !flushed(m_fd, ".")) {
        failWith(error, errno);
        return Commit::PlacedNotFlushed;
    }
    return Commit::Placed;
}

bool FolderHandle::remove(const QByteArray& name) const
{
    return isOneName(name) && ::unlinkat(m_fd, name.constData(), 0) == 0;
}

bool FolderHandle::flush() const { return flushed(m_fd, "."); }

}  // namespace platform
