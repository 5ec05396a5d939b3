#pragma once

// A help book delivered as one file: a Qt binary resource (made with
// "rcc --binary", uncompressed or zlib-compressed) holding the help folder's
// tree. It is copied into a fresh private temporary folder, which then serves
// as the help folder and goes when this object goes.
//
// The file is read by our own bounded reader, not registered with Qt's
// resource system, which trusts the offsets inside such a file: a truncated
// or hostile file must give a message, never a read outside the file.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class QTemporaryDir;

namespace help {

inline const QString kBookFileName = QStringLiteral("TomewiseGuide.vv");
inline const QString kFolderText =
    QStringLiteral("A temporary help folder for extracting the VirtualVolume files could not be created.");
inline const QString kCopyText =
    QStringLiteral("One or more VirtualVolume files could not be copied to the temporary help folder.");

// One item of the book's tree as read from the file.
struct Item {
    QString name;
    bool isFolder = false;
    bool sound = true;    // false: the item could not be read; it is reported and skipped
    QByteArray contents;  // a file's bytes, uncompressed
    QList<Item> children;
};

struct Tree {
    bool opened = false;  // false: not a book at all (or cut short before its tree)
    QList<Item> items;    // the root folder's items, in the book's order
};

// Reads the tree of a book held in memory. No item's contents go past the
// limit on the whole book's size, each item belongs to one folder, and no
// item is built that the file does not hold.
Tree readBook(const QByteArray& bytes);

// Whether a name may become a file or folder name in the extraction folder.
bool isPlainName(const QString& name);

class PackedHelpBook {
public:
    PackedHelpBook();
    ~PackedHelpBook();
    PackedHelpBook(const PackedHelpBook&) = delete;
    PackedHelpBook& operator=(const PackedHelpBook&) = delete;

    // Copies the book at path into a new private folder. Returns the folder
    // ("" when none could be made or the file is no book); the copy goes on
    // where it can. However many items fail, error() is one message, the
    // first failure's, and one log line counts them.
    QString extract(const QString& path);

    QString folder() const;
    const QString& error() const { return m_error; }

private:
    void extractItem(const Item& item, const QString& target);
    void fail(const QString& text);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_error;
    int m_failures = 0;
};

}  // namespace help
