#pragma once

// Files read from below one folder and never from outside it: each name is
// walked from the folder by the kernel (openat2 with RESOLVE_BENEATH), or,
// where the kernel can't decide, by where its links really lead. A file's
// kind is looked at before it is opened, so a device node, a pipe or a
// folder is refused without being opened, and a file past the caller's size
// bound is never read.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace platform {

enum class ConfinedStatus {
    Ok,
    Missing,     // no such file
    Refused,     // it lies outside the folder, or there is no folder
    NotAFile,    // a folder, device node, pipe or socket
    TooBig,      // more bytes than the caller reads
    Unreadable,  // there, but the system refuses to read it
};

// Which file a name reached, so that two names of one file can be told apart from two files.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

class ConfinedReader {
public:
    // listFolders: the reader is to read many files, so it lists each folder
    // once and knows the kind of a name without asking the system each time.
    explicit ConfinedReader(const QString& folder, bool listFolders = false);
    ~ConfinedReader();
    ConfinedReader(const ConfinedReader&) = delete;
    ConfinedReader& operator=(const ConfinedReader&) = delete;

    // The folder's real place; empty when there is no such folder.
    const QString& root() const { return m_root; }

    // The name below the folder of an absolute path, "/" between names: its
    // place as written when that lies inside, else its real place (links
    // followed); empty when it leads outside.
    QString relativeOf(const QString& absolutePath) const;

    // Looks at the file a name below the folder reaches ("/" between names)
    // without opening it for reading.
    ConfinedStatus find(const QString& relative, FileIdentity* identity = nullptr) const;

    // Opens the file for reading; a regular file of at most maxBytes only.
    ConfinedStatus open(const QString& relative, qint64 maxBytes);
    // The open file.
    const FileIdentity& identity() const { return m_identity; }

    // Reads on until count bytes of the open file are at hand or its end
    // is; false on a read error or a file grown past maxBytes.
    bool fill(size_t count);
    // The whole open file, also when it grew since it was opened.
    bool fillAll();
    bool atEnd() const { return m_atEnd; }
    const char* bytes() const { return m_buffer.data(); }
    qsizetype got() const { return qsizetype(m_got); }

    // open and fillAll in one: the file's bytes in out.
    ConfinedStatus readAll(const QString& relative, qint64 maxBytes, QByteArray* out);

private:
    // A descriptor of the file the name reaches inside the folder, opened
    // with flags, or -1 with the status in *status.
    int openBeneath(const QByteArray& name, int flags, ConfinedStatus* status) const;
    void closeFile();

    // What a folder's listing says of a name; Unknown when there is no
    // listing (or it says only that the name is a link). Regular stands
    // for a regular file or no file at all.
    enum class Kind { Unknown, Regular, Other };
    Kind kindOf(const QByteArray& name);
    // The names of a folder that are no regular file, with their kinds
    // (DT_*), or nullopt for a folder too big to list or not listed.
    std::optional<QHash<QByteArray, unsigned char>> listFolder(const QByteArray& folder) const;
    static constexpr qsizetype kMaxListed = 100000;

    QString m_root;
    QString m_base;
    int m_rootFd = -1;
    bool m_listFolders = false;
    QHash<QByteArray, std::optional<QHash<QByteArray, unsigned char>>> m_listings;
    QByteArray m_lastFolder;
    const std::optional<QHash<QByteArray, unsigned char>>* m_lastListing = nullptr;
    int m_fd = -1;
    qint64 m_maxBytes = 0;
    size_t m_size = 0;
    size_t m_got = 0;
    bool m_atEnd = false;
    FileIdentity m_identity;
    std::vector<char> m_buffer;
};

}  // namespace platform
