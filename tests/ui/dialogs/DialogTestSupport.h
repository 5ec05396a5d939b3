#pragma once

// Shared by the dialog tests: a help folder of the test's own, recorded
// message boxes, the main window made safely, and ways to answer a window
// while its modal loop runs.

#include "core/Globals.h"
#include "platform/Effects.h"
#include "platform/Quit.h"
#include "platform/SerialLink.h"
#include "platform/SpecialFolders.h"
#include "tests/support/TestHome.h"
#include "ui/dialogs/AboutWindow.h"
#include "ui/dialogs/CommandMacroWin.h"
#include "ui/dialogs/LicenseAgreement.h"
#include "ui/dialogs/LicenseView.h"
#include "ui/dialogs/MessageWindow.h"
#include "ui/dialogs/MyMsgBoxWin.h"
#include "ui/dialogs/MyYesWindow.h"
#include "ui/dialogs/initWin.h"
#include "ui/main/Window1.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>

#include <functional>
#include <memory>

namespace dlgtest {

using testsupport::writeFile;

inline QByteArray readSourceFile(const QString& relative)
{
    QFile f(testsupport::sourceDir() + "/" + relative);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The main window, made so that a real first-start opening would not ask
// for the agreement (the preference "First" is already set), and with the
// agreement accepted should it appear anyway.
inline Window1& mainWindow()
{
    if (Window1* w = Window1::existing())
        return *w;
    // The machine's own serial ports must not matter: without any, the
    // opening would say so in a message box these tests do not expect.
    platform::setSerialPortLister([] { return QStringList{QStringLiteral("/dev/ttyQM27DT-none")}; });
    const QString prefs = platform::preferencesFolder() + "/QM27DTUtilPrefs";
    if (!QFile::exists(prefs)) {
        QFile f(prefs);
        if (f.open(QIODevice::WriteOnly))
            f.write("First\n1\n");
    }
    QTimer guard;
    guard.setInterval(20);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (LicenseAgreement* a = LicenseAgreement::existing())
            a->PushButton1->click();
    });
    guard.start();
    return Window1::instance();
}

// Runs fn as soon as the event loop turns (inside the modal loop that follows).
inline void soon(std::function<void()> fn, int ms = 0) { QTimer::singleShot(ms, qApp, std::move(fn)); }

inline void key(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &release);
}

// Closes every secondary window still open, so each test starts from none.
inline void closeAllDialogs()
{
    auto closeOne = [](dialogs::DialogWindow* w) {
        if (w)
            w->Close();
    };
    closeOne(MyMsgBoxWin::existing());
    closeOne(MyYesWindow::existing());
    closeOne(initWin::existing());
    closeOne(LicenseAgreement::existing());
    closeOne(LicenseView::existing());
    closeOne(AboutWindow::existing());
    closeOne(MessageWindow::existing());
    closeOne(CommandMacroWin::existing());
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Every dialog test: its own help folder with a licence, recorded effects,
// no quit left over, and no window left open afterwards. A watchdog closes
// any window a test forgot to answer, so a fault fails the test instead of
// hanging the run.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedHelp = Globals::appHelpFolder;
        const QString resources = testsupport::freshFolder("resources");
        helpFolder = resources + "/Help";
        QDir().mkpath(helpFolder);
        Globals::appHelpFolder = helpFolder;
        writeFile(helpFolder + "/License.rtf", readSourceFile("resources/Help/License.rtf"));
        m_scoped = std::make_unique<platform::ScopedEffects>(effects);
        platform::clearQuitRequest();
        m_watchdog.setSingleShot(true);
        m_watchdog.setInterval(10000);
        QObject::connect(&m_watchdog, &QTimer::timeout, [this] {
            m_watchdogFired = true;
            closeAllDialogs();
        });
        m_watchdog.start();
    }

    void TearDown() override
    {
        m_watchdog.stop();
        EXPECT_FALSE(m_watchdogFired) << "a window was left waiting for an answer";
        closeAllDialogs();
        m_scoped.reset();
        platform::clearQuitRequest();
        Globals::appHelpFolder = m_savedHelp;
    }

    QString helpFolder;
    platform::RecordingEffects effects;

private:
    QString m_savedHelp;
    std::unique_ptr<platform::ScopedEffects> m_scoped;
    QTimer m_watchdog;
    bool m_watchdogFired = false;
};

}  // namespace dlgtest
