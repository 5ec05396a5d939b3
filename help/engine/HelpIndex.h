#pragma once

// The help book's index, "twindex.xml": a flat list of topics shown in the
// order of the file, and the type-ahead that scrolls it to the first topic
// beginning with what the user typed.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace help {

inline const QString kIndexFileName = QStringLiteral("twindex.xml");
inline const QString kIndexMissingText = QStringLiteral(
    "Tomewise cannot read the twindex.xml file. Please make sure that it is located in the help folder and that it "
    "is compatible with Tomewise.");
inline const QString kIndexInvalidText = QStringLiteral(
    "Tomewise cannot read the twindex.xml file. Please make sure that it is a valid XML file that is compatible with "
    "Tomewise's Index format.");

// The largest index file read. An index this size holds some 80,000
// topics, far beyond any help book; a larger file is refused before it is
// read, with the invalid-file message.
constexpr qint64 kMaxIndexBytes = 4 * 1024 * 1024;

// One row of the index list: the text shown, the row's position path, its
// kind ("topic") and the source it opens.
struct IndexTopic {
    QString name;
    QString position;
    QString kind;
    QString source;
};

struct IndexFile {
    enum class Status { Ok, Missing, Invalid };
    Status status = Status::Ok;
    QList<IndexTopic> topics;
    // The message to show when status is not Ok.
    QString error;
};

// Reads "twindex.xml" from the help folder; a file over kMaxIndexBytes is Invalid.
IndexFile readIndexFile(const QString& helpFolder);

// The topics of an index document held in memory: only the root's own
// "topic" children (letter case ignored), in document order; everything
// else, and whatever lies inside it, is skipped.
IndexFile readIndexXml(const QByteArray& xml);

// The type-ahead over the index rows' names, prepared once per list so that
// each key typed costs a search over the sorted names, not a walk of the rows.
class IndexTypeAhead {
public:
    IndexTypeAhead() = default;
    explicit IndexTypeAhead(const QStringList& names);

    // The row the type-ahead scrolls to: the first in file order whose name
    // begins with typed, letter case ignored (an empty text matches the first
    // row), or -1 when no row does and the list stays where it is.
    int row(const QString& typed) const;

private:
    struct Key {
        QString folded;
        int row;
    };
    std::vector<Key> m_keys;  // by folded name, then row
    // The smallest row over ranges of m_keys: a segment tree in an array.
    std::vector<int> m_least;
};

// One-off form of IndexTypeAhead(names).row(typed).
int typeAheadRow(const QStringList& names, const QString& typed);

}  // namespace help
