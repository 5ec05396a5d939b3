#include "tests/support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace testsupport {

QString testHome() { return qEnvironmentVariable("HOME"); }

QString freshFolder(const QString& label)
{
    QString path = testHome() + "/work/" + label + "-" + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QDir().mkpath(path);
    return path;
}

#ifndef QM27DT_SOURCE_DIR
#define QM27DT_SOURCE_DIR "."
#endif
#ifndef QM27DT_BINARY_DIR
#define QM27DT_BINARY_DIR "."
#endif

QString sourceDir() { return qEnvironmentVariable("QM27DT_SOURCE_DIR", QStringLiteral(QM27DT_SOURCE_DIR)); }
QString binaryDir() { return qEnvironmentVariable("QM27DT_BINARY_DIR", QStringLiteral(QM27DT_BINARY_DIR)); }

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    f.close();
    ::chmod(QFile::encodeName(path).constData(), 0644);
    return path;
}

}  // namespace testsupport
