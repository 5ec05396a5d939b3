#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <initializer_list>

#include <sys/types.h>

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

// For a test of what the user's umask does to the files the program makes.
// The program reads its umask once as it starts, so the test runs again in
// a child process of this executable under each mask, and each run must
// pass. True here, after those runs: the test returns. False inside such a
// child: the test body runs, under the mask.
bool rerunUnderUmasks(std::initializer_list<mode_t> masks);

// Runs the test that is running again, alone, in a child process of this
// executable with env (beforeExec, where given, runs in the child between
// fork and exec), and expects it to pass there.
void expectPassesInChild(const QProcessEnvironment& env, const std::function<void()>& beforeExec = {});

}  // namespace testsupport
