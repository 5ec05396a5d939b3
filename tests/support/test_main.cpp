// Every test executable starts here: the tests run headless, and HOME and the
// XDG folders point into a private temporary folder so nothing touches the
// real home of whoever runs them.
#include "platform/Effects.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + "/qm27dt-test-XXXXXX");
    if (!home.isValid())
        return 2;
    const QByteArray h = home.path().toUtf8();
    setenv("HOME", h.constData(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (h + "/.local/share").constData(), 1);
    setenv("XDG_CACHE_HOME", (h + "/.cache").constData(), 1);
    setenv("XDG_STATE_HOME", (h + "/.local/state").constData(), 1);
    setenv("XDG_RUNTIME_DIR", (h + "/run").constData(), 1);
    QDir(home.path()).mkpath("run");
    QFile::setPermissions(home.path() + "/run",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The input context the xcb platform makes when none is asked for, also
    // offscreen and whatever the desktop running the tests asks for: keys
    // typed as the window system gives them pass it (tests/support/XKeys.h).
    setenv("QT_IM_MODULE", "compose", 1);

    // The licence was accepted on this "machine" before: windows open without
    // the first-start question unless a test removes this file.
    QDir(home.path()).mkpath(".config");
    QFile prefs(home.path() + "/.config/QM27DTUtilPrefs");
    if (prefs.open(QIODevice::WriteOnly))
        prefs.write("First\n1\n");
    prefs.close();

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName("QM27DT Utility");
    QApplication::setApplicationVersion(QM27DT_VERSION);
    // No test may block on a real message box: they are recorded instead.
    platform::RecordingEffects quietEffects;
    platform::setEffects(&quietEffects);
    const int result = RUN_ALL_TESTS();
    platform::setEffects(nullptr);
    return result;
}
