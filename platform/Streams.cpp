#include "platform/Streams.h"

#include "platform/FileMode.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<TextInputStream> TextInputStream::open(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return TextInputStream(f.readAll());
}

TextInputStream::TextInputStream(const QByteArray& content) : m_data(content) {}

QString TextInputStream::ReadLine()
{
    // A byte-order mark that opens the file marks the file, not its first
    // line; one that opens any other line is part of it.
    if (m_pos == 0 && m_data.startsWith("\xEF\xBB\xBF"))
        m_pos = 3;
    qsizetype end = m_pos;
    while (end < m_data.size() && m_data[end] != '\n' && m_data[end] != '\r')
        ++end;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString line = decoder(QByteArrayView(m_data.constData() + m_pos, end - m_pos));
    m_pos = end;
    if (m_pos < m_data.size() && m_data[m_pos] == '\r')
        ++m_pos;
    if (m_pos < m_data.size() && m_data[m_pos] == '\n' && (m_pos == end || m_data[m_pos - 1] == '\r'))
        ++m_pos;
    return line;
}

std::optional<BinaryStream> BinaryStream::open(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return BinaryStream(f.readAll());
}

bool saveAtomically(const QString& path, const QByteArray& content, QString* error)
{
    // Written with plain POSIX calls: every short write is seen, and the old
    // file is replaced only by a rename after the new one is whole on disk.
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo target(path);
    const QByteArray tmpl = QFile::encodeName(target.absolutePath() + "/." + target.fileName() + ".XXXXXX");
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(name.data());
        return fail(QString::fromLocal8Bit(std::strerror(err)));
    };
    // mkstemp made it readable by its owner alone.
    ::fchmod(fd, newFileMode());
    const char* p = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon(errno);
        }
        p += n;
        left -= n;
    }
    if (::fsync(fd) != 0)
        return abandon(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(name.data());
        return fail(QString::fromLocal8Bit(std::strerror(err)));
    }
    int err = 0;
    if (!replaceFile(QFile::decodeName(name.data()), target.absoluteFilePath(), &err))
        return fail(QString::fromLocal8Bit(std::strerror(err)));
    return true;
}

bool replaceFile(const QString& from, const QString& to, int* error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    const auto abandon = [&](int err) {
        ::unlink(source.constData());
        if (error)
            *error = err;
        return false;
    };
    // The new file takes the permission bits of the one it replaces (a
    // private file stays private), or the umask's where it is new. It is
    // reached without following a link: only the caller's own file is
    // changed.
    const int fd = ::open(source.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return abandon(errno);
    const bool moded = ::fchmod(fd, modeForReplacing(AT_FDCWD, target.constData())) == 0;
    const int modeError = errno;
    ::close(fd);
    if (!moded)
        return abandon(modeError);
    if (::rename(source.constData(), target.constData()) != 0)
        return abandon(errno);
    return true;
}

}  // namespace platform
