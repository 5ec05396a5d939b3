#pragma once

#include <QString>

namespace testsupport {

// The private folder that stands in for HOME during a test run.
QString testHome();

// A fresh empty folder under the test home, removed at process exit.
QString freshFolder(const QString& label);

// Where the source tree and the build tree are, for fixtures and tools.
QString sourceDir();
QString binaryDir();

}  // namespace testsupport
