/*
 * Looks up the user's folders through QStandardPaths and keeps one temporary folder for the
 * process.
 */
#include "platform/SpecialFolders.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace platform {

QString preferencesFolder()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDir().mkpath(path);
    return path;
}

QString applicationDataFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }

QString temporaryFolder()
{
    // Static, so every call returns the same folder; its destructor removes it at normal exit.
    static QTemporaryDir dir(QDir::tempPath() + "/qm27dt-XXXXXX");
    return dir.path();
}

}  // namespace platform
