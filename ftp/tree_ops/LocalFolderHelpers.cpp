/*
 * Splits local and server paths at "/", finds directory records by name, and turns a local folder
 * into the ordered steps of a tree upload. GetFiles checks the top folder and hands it to a
 * Walker, whose folder() and item() call each other depth first and append to one shared plan. A
 * skipped item only adds a line to the plan and the walk goes on, while a text in plan.error stops
 * it at every level, and GetFiles then returns no entries.
 */
#include "ftp/tree_ops/LocalFolderHelpers.h"

#include "ftp/core/FTPWire.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <set>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

namespace ftp {

QString GetDirFromPath(const QString& path)
{
    const qsizetype i = path.lastIndexOf(QLatin1Char('/'));
    return i < 0 ? QString() : path.left(i + 1);
}

QString UpOneLocalDirectory(const QString& path)
{
    // Without this, "/" would start the search below at -1, which Qt takes as the last character,
    // and "/" would be its own parent.
    if (path.size() < 2)
        return {};
    // Starting one before the last character passes over a closing "/": "/a/b/" gives "/a/", and
    // "/a" gives "/".
    const qsizetype i = path.lastIndexOf(QLatin1Char('/'), path.size() - 2);
    return i < 0 ? QString() : path.left(i + 1);
}

QString GetFileFromPath(const QString& serverPath)
{
    const qsizetype i = serverPath.lastIndexOf(QLatin1Char('/'));
    return i < 0 ? serverPath : serverPath.mid(i + 1);
}

int GetCurrentDirectoryIndex(const std::vector<FTPDirectoryClass>& dirList, const QString& name)
{
    // The exact pass runs over the whole list first, so with "Docs" before "docs" a search for
    // "docs" gives 1, not 0.
    for (size_t i = 0; i < dirList.size(); ++i)
        if (dirList[i].GetName() == name)
            return int(i);
    for (size_t i = 0; i < dirList.size(); ++i)
        if (dirList[i].GetName().compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

bool isLocalName(const QString& name) { return ftp::isPlainName(name) && ftp::isSafeCommandText(name); }

platform::FolderHandle makeChildFolder(const platform::FolderHandle& parent, const QString& name)
{
    if (!isLocalName(name) || !parent.isOpen())
        return {};
    // An existing item is reused only when it is a real folder: a link there
    // would lead the download out of the target.
    return parent.makeSubfolder(QFile::encodeName(name));
}

namespace {

// The names in a folder as the disk holds them (bytes, sorted), without "."
// and ".."; false when the folder cannot be read.
bool namesIn(const QByteArray& folder, std::vector<QByteArray>* names)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names->push_back(name);
    }
    ::closedir(dir);
    // readdir gives no fixed order; sorting makes the plan the same for the same folder content.
    std::sort(names->begin(), names->end());
    return true;
}

struct Walker {
    PlanLimits limits;
    UploadPlan plan;
    // Device and inode together identify a folder, since inode numbers repeat across file systems.
    std::set<std::pair<dev_t, ino_t>> visited;

    // Called before each entry is added; it also sets the error that ends the walk. Up entries
    // count too: a folder with one file needs a limit of at least 3.
    bool full()
    {
        if (int(plan.entries.size()) < limits.maxEntries)
            return false;
        plan.error = QStringLiteral("Error: The folder holds more than %1 items.").arg(limits.maxEntries);
        return true;
    }

    void folder(const QByteArray& path, const UploadEntry& entry, const struct stat& st, int depth)
    {
        if (depth > limits.maxDepth) {
            plan.error = QStringLiteral("Error: The folder is nested deeper than %1 levels: ").arg(limits.maxDepth) +
                         printableBytes(path);
            return;
        }
        // Links are never followed, so a folder can only come round again
        // through a bind mount; either way it is walked once.
        if (!visited.insert({st.st_dev, st.st_ino}).second) {
            plan.skipped << QStringLiteral("Skipped (already sent): ") + printableBytes(path);
            // Leaves before the Folder entry is added, so no Up is owed and the two stay paired.
            return;
        }
        if (full())
            return;
        plan.entries.push_back(entry);
        std::vector<QByteArray> names;
        if (!namesIn(path, &names)) {
            plan.error = QStringLiteral("Cannot read folder: ") + printableBytes(path);
            return;
        }
        for (const QByteArray& child : names) {
            // An error set anywhere below is seen here on the way back, so no further sibling is
            // read.
            if (!plan.error.isEmpty())
                return;
            // The top is depth 0 and its items depth 1; with a limit of 64, a folder at depth 65
            // ends the plan.
            item(path + '/' + child, child, depth + 1);
        }
        if (plan.error.isEmpty() && !full())
            plan.entries.push_back({UploadEntry::Kind::Up, {}, {}, 0, {}, true});
    }

    void item(const QByteArray& path, const QByteArray& localName, int depth)
    {
        UploadEntry entry;
        entry.name = QFile::decodeName(localName);
        entry.path = QFile::decodeName(path);
        entry.localPath = path;
        // Bytes that do not decode come back different when encoded again; localPath still holds
        // the real ones for reaching the item.
        entry.readable = QFile::encodeName(entry.name) == localName;
        struct stat st {};
        // lstat describes a link itself; stat would report its target and the link test below
        // would never match.
        if (::lstat(path.constData(), &st) != 0) {
            plan.skipped << QStringLiteral("Skipped (gone): ") + printableBytes(path);
            return;
        }
        if (S_ISLNK(st.st_mode)) {
            plan.skipped << QStringLiteral("Skipped (symbolic link): ") + printableBytes(path);
            return;
        }
        // A local name is sent as it is, a backslash included; only what
        // would break the command line is refused.
        if (!ftp::isSafeCommandText(entry.name)) {
            plan.skipped << QStringLiteral("Skipped (name cannot be sent): ") + printableBytes(path);
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            entry.kind = UploadEntry::Kind::Folder;
            folder(path, entry, st, depth);
            return;
        }
        if (!S_ISREG(st.st_mode)) {
            plan.skipped << QStringLiteral("Skipped (not a file): ") + printableBytes(path);
            return;
        }
        if (full())
            return;
        entry.kind = UploadEntry::Kind::File;
        entry.size = qint64(st.st_size);
        plan.entries.push_back(entry);
    }
};

}  // namespace

UploadPlan GetFiles(const QString& path, PlanLimits limits)
{
    Walker w;
    w.limits = limits;
    QString clean = path;
    // "/home/a//" becomes "/home/a", so the last field is "a" and not empty; a lone "/" is kept.
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    struct stat st {};
    // The top folder itself may be reached through a link: the user named it.
    if (clean.isEmpty() || ::stat(QFile::encodeName(clean).constData(), &st) != 0) {
        w.plan.error = QStringLiteral("Cannot find this path: ") + path;
        return w.plan;
    }
    if (!S_ISDIR(st.st_mode)) {
        w.plan.error = QStringLiteral("Error: Not a folder: ") + path;
        return w.plan;
    }
    const QByteArray top = QFile::encodeName(clean);
    UploadEntry entry{UploadEntry::Kind::Folder, GetFileFromPath(clean), clean, 0, {}, true};
    entry.localPath = top;
    // The top goes straight to folder(), because item() would skip it when it is a link.
    w.folder(top, entry, st, 0);
    // A partial plan must not be sent as if it were whole; the skipped lines are kept.
    if (!w.plan.error.isEmpty())
        w.plan.entries.clear();
    return w.plan;
}

}  // namespace ftp
