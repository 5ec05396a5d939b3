#pragma once

// A private X server for tests that need a real window system: the program
// or the test itself shown on it with the xcb platform, typed at with xdotool.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace testsupport {

// An X server (Xvfb) on a display it chooses itself, gone with the object.
class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Empty when no server started.
    QString display() const { return m_display; }

    // The environment of a program shown on this server.
    QProcessEnvironment environment() const;

    // Runs program (xdotool, setxkbmap ...) with args against this server;
    // its output, or no value when it failed.
    std::optional<QByteArray> run(const QString& program, const QStringList& args) const;
    std::optional<QByteArray> xdotool(const QStringList& args) const { return run("xdotool", args); }

private:
    QProcess m_server;
    QString m_display;
};

// For a test that needs the xcb platform on an X server: the test runs again
// in a child process of this executable shown on a private X server, and must
// pass there. True here, after that run: the test returns. False inside the
// child: the test body runs, on the X server.
bool rerunOnXServer();

// Whether this process is such a child.
bool onXServer();

}  // namespace testsupport
