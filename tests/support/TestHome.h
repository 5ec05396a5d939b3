#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// The private folder that stands in for HOME during a test run.
QString testHome();

// A fresh empty folder under the test home, removed at process exit.
QString freshFolder(const QString& label);

// Where the source tree and the build tree are, for fixtures and tools.
QString sourceDir();
QString binaryDir();

// Writes bytes as the whole of path, making its folders, readable by all (a
// server under test may run as another user); a failure fails the test.
// Returns path.
QString writeFile(const QString& path, const QByteArray& bytes);

}  // namespace testsupport
