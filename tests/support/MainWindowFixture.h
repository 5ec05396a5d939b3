#pragma once

// The real main window for one test, opened the way the program opens it:
// a private preferences file, an injected port list, recorded effects and the
// help folder of the build tree. Closed again at the end of each test.

#include "core/EasyPrefs.h"
#include "core/Globals.h"
#include "core/LinkGuard.h"
#include "platform/Effects.h"
#include "platform/Quit.h"
#include "platform/SerialLink.h"
#include "tests/support/Pty.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestHome.h"
#include "tests/support/Wait.h"
#include "ui/main/Window1.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextEdit>

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EasyPrefs::reset();
        platform::clearQuitRequest();
        Globals::appHelpFolder = testsupport::binaryDir() + "/Resources/Help";
        Globals::m_FolderPath.clear();
        Globals::m_Verbose = false;
        Globals::m_TraceMode = false;
        platform::setSerialPortLister([this] { return ports; });
        // On disk before the window reads it, else the opening sees a first start.
        writePrefs("First\n1\n");
    }

    void TearDown() override
    {
        if (Window1* open = Window1::existing())
            open->Serial1->Close();
        closeWindow();
        w = nullptr;
        platform::setSerialPortLister(nullptr);
        EasyPrefs::reset();
        platform::clearQuitRequest();
        Globals::m_Verbose = false;
    }

    static QString prefsPath()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/QM27DTUtilPrefs";
    }
    static void writePrefs(const QByteArray& content)
    {
        QFile f(prefsPath());
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
    }
    static QByteArray readPrefs()
    {
        QFile f(prefsPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Opens the window as the program does, with whatever the opening shows.
    Window1& open()
    {
        // A window an earlier test closed goes first: its destructor lets go
        // of the hooks (the job-ended one among them) that the new one sets.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EasyPrefs::reset();
        w = &Window1::instance();
        return *w;
    }

    // Opens the window and puts it in a known state for tests of what the
    // user does next: sixteen named macros without commands, empty log and
    // terminal, the first page, and what the opening showed forgotten.
    Window1& openReady()
    {
        open();
        w->mStartup = false;
        w->mCommandMacroButtonText.clear();
        w->mCommandMacroCommandText.clear();
        for (int i = 0; i < 16; ++i) {
            w->mCommandMacroButtonText << "Macro " + QString::number(i + 1);
            w->mCommandMacroCommandText << QString();
        }
        w->StatusField->clear();
        w->TesterTermField->clear();
        showPage(0);
        openingMessages = fx.messages;
        fx.messages.clear();
        fx.events.clear();
        fx.opened.clear();
        return *w;
    }

    static void closeWindow()
    {
        if (Window1* open = Window1::existing()) {
            open->close();
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    void showPage(int page)
    {
        w->TabPanel1->setCurrentIndex(page);
        Globals::m_TabPanel = page;
    }

    // Links the window's serial control to the test's end of a pseudo-terminal.
    void linkTo(testsupport::Pty& module)
    {
        ASSERT_TRUE(module.ok());
        w->Serial1->setSerialPort(module.path());
        ASSERT_TRUE(w->Serial1->Open()) << w->Serial1->lastError().toStdString();
    }

    // The activity log as shown, and its lines without their time stamps.
    QString log() const { return w->StatusField->toPlainText(); }
    static QStringList logLines(Window1& window)
    {
        QStringList lines;
        for (const QString& l : window.StatusField->toPlainText().split('\n', Qt::SkipEmptyParts))
            lines << l.mid(9);
        return lines;
    }

    QStringList ports;  // the machine's serial ports as the window sees them
    Window1* w = nullptr;
    QStringList openingMessages;
    platform::RecordingEffects fx;
    platform::ScopedEffects scopedFx{fx};
};
