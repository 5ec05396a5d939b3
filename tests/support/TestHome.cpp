/*
 * Gives tests their folders, their files and a way to run the current test again in a child
 * process. The folders hang off HOME, so HOME must point at the test folder first.
 * rerunUnderUmasks marks its children with an environment variable, and expectPassesInChild starts
 * this executable with a filter naming the running test and checks how it ended.
 */
#include "tests/support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace testsupport {

QString testHome() { return qEnvironmentVariable("HOME"); }

QString freshFolder(const QString& label)
{
    // Eight hex digits of a random UUID keep folders with the same label apart, as in
    // work/log-1a2b3c4d.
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
    // A short write counts as a failure too. ADD_FAILURE doesn't stop the test, so the path is
    // returned either way.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    f.close();
    ::chmod(QFile::encodeName(path).constData(), 0644);
    return path;
}

bool rerunUnderUmasks(std::initializer_list<mode_t> masks)
{
    static const char kChild[] = "QM27DT_TEST_UMASK";
    // Without this check each child would start children of its own, without end.
    if (qEnvironmentVariableIsSet(kChild))
        return false;
    for (const mode_t mask : masks) {
        // Octal in three digits: 18 becomes 022 and 7 becomes 007.
        const QString octal = QString::number(mask, 8).rightJustified(3, QLatin1Char('0'));
        SCOPED_TRACE("umask " + octal.toStdString());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChild, octal);
        // Set between fork and exec, as a shell's umask reaches a program.
        expectPassesInChild(env, [mask] { ::umask(mask); });
    }
    return true;
}

void expectPassesInChild(const QProcessEnvironment& env, const std::function<void()>& beforeExec)
{
    // Null outside a running test, so call this from a test only.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    if (beforeExec)
        child.setChildProcessModifier(beforeExec);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    const bool ended = child.waitForFinished(300000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    const QByteArray out = child.readAll();
    EXPECT_TRUE(ended) << out.constData();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.constData();
    EXPECT_EQ(child.exitCode(), 0) << out.constData();
    // Exit code 0 isn't enough: a filter that matches nothing gives it too.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test.")) << out.constData();
}

}  // namespace testsupport
