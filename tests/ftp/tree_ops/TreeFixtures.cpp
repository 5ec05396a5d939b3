/*
 * Builds trees on disk from raw path bytes, reads them back as maps from relative path to content,
 * and compares two such maps as text. Paths are handled as bytes through POSIX calls, so a name
 * that is no valid text keeps its exact form. One recursive walk fills each snapshot, and the
 * helper that opens a tree for writing uses a snapshot to find what to change. The rest serves the
 * sessions: the logon commands to expect from a server, and a port range for active mode.
 */
#include "TreeFixtures.h"

#include "core/Globals.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace treetest {

namespace {

void walkInto(const QByteArray& abs, const QByteArray& rel, Snapshot& out)
{
    DIR* d = ::opendir(abs.constData());
    // A folder that cannot be opened keeps the "<dir>" entry its caller wrote and shows no
    // children.
    if (!d)
        return;
    while (dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = abs + '/' + name;
        const QByteArray key = rel.isEmpty() ? name : rel + '/' + name;
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            char buf[4096];
            // readlink writes no closing zero, so the length must come from n; a failed call
            // leaves a bare "-> ".
            const ssize_t n = ::readlink(path.constData(), buf, sizeof buf);
            out[key] = "-> " + QByteArray(buf, n > 0 ? int(n) : 0);
        } else if (S_ISDIR(st.st_mode)) {
            out[key] = "<dir>";
            walkInto(path, key, out);
        } else {
            QByteArray bytes;
            const int fd = ::open(path.constData(), O_RDONLY);
            if (fd >= 0) {
                char buf[65536];
                ssize_t n;
                while ((n = ::read(fd, buf, sizeof buf)) > 0)
                    bytes.append(buf, int(n));
                ::close(fd);
            } else {
                // The entry is still made, so a file this process may not open counts as present.
                bytes = "<unreadable>";
            }
            out[key] = bytes;
        }
    }
    ::closedir(d);
}

QByteArray absolute(const QString& root, const QByteArray& rel) { return QFile::encodeName(root) + '/' + rel; }

}  // namespace

Snapshot snapshot(const QString& root)
{
    Snapshot out;
    walkInto(QFile::encodeName(root), {}, out);
    return out;
}

Snapshot below(const Snapshot& snap, const QByteArray& prefix)
{
    Snapshot out;
    // The prefix needs its closing "/": "R/" turns "R/S/c" into "S/c" and leaves out "R" itself,
    // while "R" alone would also match "R2/x".
    for (auto it = snap.begin(); it != snap.end(); ++it)
        if (it.key().startsWith(prefix))
            out[it.key().mid(prefix.size())] = it.value();
    return out;
}

QString diff(const Snapshot& want, const Snapshot& got)
{
    QStringList lines;
    for (auto it = want.begin(); it != want.end(); ++it) {
        if (!got.contains(it.key()))
            lines << "missing: " + QString::fromLatin1(it.key());
        else if (got[it.key()] != it.value())
            lines << "differs: " + QString::fromLatin1(it.key());
    }
    for (auto it = got.begin(); it != got.end(); ++it)
        if (!want.contains(it.key()))
            lines << "extra: " + QString::fromLatin1(it.key());
    return lines.join('\n');
}

void makeFolder(const QString& root, const QByteArray& relPath)
{
    QByteArray path = absolute(root, {});
    // Makes one level at a time: "x/T/S1" gives x, x/T and x/T/S1. The result of mkdir is ignored
    // because a level may exist already; root itself must exist.
    for (const QByteArray& part : relPath.split('/')) {
        path += '/' + part;
        ::mkdir(path.constData(), 0755);
    }
}

void makeFile(const QString& root, const QByteArray& relPath, const QByteArray& bytes)
{
    const qsizetype slash = relPath.lastIndexOf('/');
    if (slash > 0)
        makeFolder(root, relPath.left(slash));
    const int fd = ::open(absolute(root, relPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A fatal assertion in a helper ends the helper only; the calling test runs on.
    ASSERT_GE(fd, 0) << relPath.toStdString();
    if (!bytes.isEmpty()) {
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    }
    ::close(fd);
}

void makeLink(const QString& root, const QByteArray& relPath, const QByteArray& target)
{
    ASSERT_EQ(::symlink(target.constData(), absolute(root, relPath).constData()), 0);
}

// FTW_DEPTH visits the contents before their folder, so the folder is empty when its turn comes.
// FTW_PHYS removes a link itself, not what it leads to.
void removeTree(const QString& path)
{
    ::nftw(
        QFile::encodeName(path).constData(),
        [](const char* item, const struct stat*, int, struct FTW*) {
            ::remove(item);
            // Zero keeps the walk going even when an item could not be removed.
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

QStringList loggedOn(testsupport::FtpServer::Kind kind)
{
    QStringList commands = {"USER anonymous", "PASS", "FEAT"};
    if (kind == testsupport::FtpServer::Kind::Pyftpdlib)
        commands << "OPTS UTF8 ON";
    return commands;
}

void activeMode(FTPSessionClass& s)
{
    const int first = testsupport::freePortRun(16);
    EXPECT_GT(first, 0);
    // Both ends count: first to first + 15 is the run of 16.
    s.SetDataPortRange(first, first + 15);
    s.DataPort = first;
    s.PassiveMode = false;
}

void openForWriting(const QString& root, const QByteArray& rel, bool filesToo)
{
    const QByteArray base = QFile::encodeName(root) + '/';
    ::chmod((base + rel).constData(), 0777);
    const Snapshot items = snapshot(root);
    for (auto it = items.begin(); it != items.end(); ++it) {
        // The added "/" keeps a sibling such as "x2" out when rel is "x"; rel itself was opened
        // above.
        if (!it.key().startsWith(rel + '/'))
            continue;
        if (it.value() == "<dir>")
            ::chmod((base + it.key()).constData(), 0777);
        else if (filesToo)
            ::chmod((base + it.key()).constData(), 0666);
    }
}

}  // namespace treetest
