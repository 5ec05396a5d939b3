/*
 * Gives a fuzz target a headless application, a scratch folder and a reader that cuts one input
 * into several values. The setup runs once per process and is kept in function-local statics, so
 * later inputs pay only for a flag test. The scratch folder sits in the same temporary home the
 * application is pointed at, made by whichever of the two needs it first.
 */
#include "fuzz/support/FuzzSupport.h"

#include "platform/Effects.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace fuzzsupport {

namespace {

// Boxes and beeps go nowhere: a recorder would grow with every input.
class SilentEffects : public platform::Effects {
public:
    void msgBox(const QString&) override {}
    void beep() override {}
    bool openWithDesktop(const QUrl&) override { return false; }
};

QTemporaryDir* home()
{
    // Held by a plain pointer and never deleted, so the path stays valid even while other statics
    // are destroyed at exit.
    static QTemporaryDir* dir = [] {
        auto* d = new QTemporaryDir(QDir::tempPath() + "/qm27dt-fuzz-XXXXXX");
        return d;
    }();
    return dir;
}

}  // namespace

void ensureApplication()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The replay tests run under the shared test main, which has already
    // made the application and its private home.
    if (!QCoreApplication::instance()) {
        // The environment must be set before the QApplication below, which picks its platform
        // plugin while it is constructed.
        const QByteArray h = home()->path().toUtf8();
        setenv("HOME", h.constData(), 1);
        setenv("XDG_CONFIG_HOME", (h + "/.config").constData(), 1);
        setenv("XDG_DATA_HOME", (h + "/.local/share").constData(), 1);
        setenv("XDG_CACHE_HOME", (h + "/.cache").constData(), 1);
        setenv("XDG_RUNTIME_DIR", (h + "/run").constData(), 1);
        QDir(home()->path()).mkpath("run");
        QFile::setPermissions(home()->path() + "/run",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // QApplication keeps references to argc and argv, so they must outlive it.
        static int argc = 1;
        static char name[] = "qm27dt-fuzz";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    if (!platform::installedEffects()) {
        static SilentEffects silent;
        platform::setEffects(&silent);
    }
}

QString scratchFolder()
{
    static const QString folder = [] {
        const QString f = home()->path() + "/scratch";
        QDir().mkpath(f);
        return f;
    }();
    return folder;
}

// Past the end it gives 0 and does not move.
std::uint8_t Input::byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

QByteArray Input::field(char separator)
{
    const std::size_t start = m_pos;
    while (m_pos < m_size && m_data[m_pos] != static_cast<std::uint8_t>(separator))
        ++m_pos;
    QByteArray out(reinterpret_cast<const char*>(m_data + start), qsizetype(m_pos - start));
    // Stepping over the separator makes even an empty field advance, so a loop until atEnd() ends.
    // The bytes 'a', 0, 'b' give "a" (position 2), then "b" (position 3, the end).
    if (m_pos < m_size)
        ++m_pos;
    return out;
}

QByteArray Input::rest()
{
    QByteArray out(reinterpret_cast<const char*>(m_data + m_pos), qsizetype(m_size - m_pos));
    m_pos = m_size;
    return out;
}

}  // namespace fuzzsupport
