#pragma once

// Whole-file reading and writing the way the program's logic reads files:
// a text file as lines, a binary file one byte at a time, and saving that
// never leaves a half-written file under the final name.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// Lines of a text file without their ends; LF, CR LF and CR all end a line.
class TextInputStream {
public:
    // nullopt when the file cannot be opened.
    static std::optional<TextInputStream> open(const QString& path);
    explicit TextInputStream(const QByteArray& content);
    bool EOF_() const { return m_pos >= m_data.size(); }
    QString ReadLine();

private:
    QByteArray m_data;
    qsizetype m_pos = 0;
};

// A file's bytes, one at a time.
class BinaryStream {
public:
    static std::optional<BinaryStream> open(const QString& path);
    explicit BinaryStream(QByteArray content) : m_data(std::move(content)) {}
    bool EOF_() const { return m_pos >= m_data.size(); }
    // The next byte, or nullopt past the end.
    std::optional<unsigned char> Read1()
    {
        if (EOF_())
            return std::nullopt;
        return static_cast<unsigned char>(m_data[m_pos++]);
    }
    qsizetype position() const { return m_pos; }

private:
    QByteArray m_data;
    qsizetype m_pos = 0;
};

// Write content to path through a temporary file renamed over it, so the old
// file stays whole when anything fails; the new one keeps the old one's
// permission bits (replaceFile). Returns false with a reason.
bool saveAtomically(const QString& path, const QByteArray& content, QString* error = nullptr);

// Puts the whole file at from in the place of to in one step (rename(2), so
// from must be in to's file system): a reader sees the old file or the new
// one, never a part. The new file gets the permission bits of the regular
// file it replaces, or newFileMode() where there is none (a link at to is
// replaced, never followed). On failure the file at from is deleted, to
// stays as it was, and errno's value goes to error.
bool replaceFile(const QString& from, const QString& to, int* error = nullptr);

}  // namespace platform
