#include "platform/Streams.h"

#include <QFile>
#include <QSaveFile>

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
    qsizetype end = m_pos;
    while (end < m_data.size() && m_data[end] != '\n' && m_data[end] != '\r')
        ++end;
    const QString line = QString::fromUtf8(m_data.constData() + m_pos, end - m_pos);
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
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    if (f.write(content) != content.size()) {
        if (error)
            *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

}  // namespace platform
