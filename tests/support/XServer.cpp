/*
 * Runs an Xvfb for the life of one object, and runs tools or the current test against it. The
 * constructor waits for the display number, and environment() turns it into settings for child
 * processes. rerunOnXServer adds a marker variable to these, by which the child knows to run the
 * test body rather than start another server.
 */
#include "tests/support/XServer.h"

#include "tests/support/TestHome.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

namespace testsupport {

namespace {

constexpr char kChild[] = "QM27DT_TEST_ON_X";

}  // namespace

XServer::XServer()
{
    // Xvfb takes the first free display and writes its number to the given descriptor.
    m_server.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    // The wait also ends when the process stops, so an Xvfb that can't start doesn't cost the
    // whole 20 seconds.
    if (!waitUntil([&] { return m_server.canReadLine() || m_server.state() == QProcess::NotRunning; }, 20s))
        return;
    const QByteArray number = m_server.readLine().trimmed();
    // On failure m_display stays empty, which callers check; the number 99 gives ":99".
    if (m_server.state() == QProcess::Running && !number.isEmpty())
        m_display = ":" + QString::fromLatin1(number);
}

XServer::~XServer()
{
    m_server.terminate();
    if (!m_server.waitForFinished(5000))
        m_server.kill();
}

QProcessEnvironment XServer::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("WAYLAND_DISPLAY");
    return env;
}

std::optional<QByteArray> XServer::run(const QString& program, const QStringList& args) const
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(program, args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput().trimmed();
}

bool onXServer() { return qEnvironmentVariableIsSet(kChild); }

bool rerunOnXServer()
{
    if (onXServer())
        return false;
    // Has to outlive the child, which is shown on its display.
    XServer x;
    EXPECT_FALSE(x.display().isEmpty()) << "no X server started";
    if (x.display().isEmpty())
        return true;
    QProcessEnvironment env = x.environment();
    env.insert(kChild, "1");
    expectPassesInChild(env);
    return true;
}

}  // namespace testsupport
