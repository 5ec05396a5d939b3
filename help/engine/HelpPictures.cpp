/*
 * Loads bitmaps by name from one folder and keeps each successful read in a table for later calls.
 * The accessors at the end pass fixed names to byName, which tries the table first and goes to the
 * disk only on a miss. Folder, table and read counter are shared by the whole process without a
 * lock, so calls must not overlap between threads.
 */
#include "help/engine/HelpPictures.h"

#include "core/App.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace help {

namespace {

// Empty means no folder was set, and folder() then works one out from the executable.
QString g_folder;
int g_reads = 0;

QHash<QString, QImage>& cache()
{
    static QHash<QString, QImage> held;
    return held;
}

}  // namespace

const QStringList& names()
{
    static const QStringList all = {
        "bookblue",     "bookblueopen", "contentsmask",  "docwhite",     "grabber",      "navback",
        "navbackcr",    "navbackmask",  "navfind",       "navhistory",   "navhistorycr", "navhistorymask",
        "navhome",      "navhomemask",  "navindex",      "navindexmask", "navlstcoll",   "navlstdown",
        "navlstexp",    "navlstup",     "navnext",       "navnextcr",    "navnextmask",  "navprint",
        "navprintmask", "navsearch",    "navsearchmask", "navtslarge",   "navtssmall",
    };
    return all;
}

QString folder()
{
    if (!g_folder.isEmpty())
        return g_folder;
    const QString exe = App::ExecutableFile();
    if (exe.isEmpty())
        return {};
    // An executable at /opt/app/bin/run gives /opt/app/Resources; cleanPath drops the ".." as
    // text, so the folder need not exist.
    return QDir::cleanPath(QFileInfo(exe).absolutePath() + "/../Resources");
}

void setFolder(const QString& f) { g_folder = f; }

int readCount() { return g_reads; }

// The read count stays as it is, so compare counts before and after rather than expecting zero.
void forget() { cache().clear(); }

QImage byName(const QString& name)
{
    // Keys hold the name without the folder, so after setFolder a held picture still comes from
    // the old folder until forget().
    auto it = cache().constFind(name);
    if (it != cache().constEnd())
        return *it;
    const QString dir = folder();
    if (dir.isEmpty())
        return {};
    // Counted before loading, so failed attempts count too: a missing picture asked for three
    // times adds three.
    ++g_reads;
    QImage image;
    if (!image.load(dir + "/" + name + ".bmp", "BMP") || image.isNull())
        return {};
    // QImage shares its pixels until written to, so a caller that paints on its copy leaves the
    // held one unchanged.
    cache().insert(name, image);
    return image;
}

QImage bookblue() { return byName(QStringLiteral("bookblue")); }
QImage bookblueopen() { return byName(QStringLiteral("bookblueopen")); }
QImage contentsmask() { return byName(QStringLiteral("contentsmask")); }
QImage docwhite() { return byName(QStringLiteral("docwhite")); }
QImage grabber() { return byName(QStringLiteral("grabber")); }
QImage navback() { return byName(QStringLiteral("navback")); }
QImage navbackcr() { return byName(QStringLiteral("navbackcr")); }
QImage navbackmask() { return byName(QStringLiteral("navbackmask")); }
QImage navfind() { return byName(QStringLiteral("navfind")); }
QImage navhistory() { return byName(QStringLiteral("navhistory")); }
QImage navhistorycr() { return byName(QStringLiteral("navhistorycr")); }
QImage navhistorymask() { return byName(QStringLiteral("navhistorymask")); }
QImage navhome() { return byName(QStringLiteral("navhome")); }
QImage navhomemask() { return byName(QStringLiteral("navhomemask")); }
QImage navindex() { return byName(QStringLiteral("navindex")); }
QImage navindexmask() { return byName(QStringLiteral("navindexmask")); }
QImage navlstcoll() { return byName(QStringLiteral("navlstcoll")); }
QImage navlstdown() { return byName(QStringLiteral("navlstdown")); }
QImage navlstexp() { return byName(QStringLiteral("navlstexp")); }
QImage navlstup() { return byName(QStringLiteral("navlstup")); }
QImage navnext() { return byName(QStringLiteral("navnext")); }
QImage navnextcr() { return byName(QStringLiteral("navnextcr")); }
QImage navnextmask() { return byName(QStringLiteral("navnextmask")); }
QImage navprint() { return byName(QStringLiteral("navprint")); }
QImage navprintmask() { return byName(QStringLiteral("navprintmask")); }
QImage navsearch() { return byName(QStringLiteral("navsearch")); }
QImage navsearchmask() { return byName(QStringLiteral("navsearchmask")); }
QImage navtslarge() { return byName(QStringLiteral("navtslarge")); }
QImage navtssmall() { return byName(QStringLiteral("navtssmall")); }

}  // namespace help
