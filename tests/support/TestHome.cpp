#include "tests/support/TestHome.h"

#include <QDir>
#include <QUuid>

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

}  // namespace testsupport
