#pragma once

// Opens the real main window the way the program does, with a private
// preferences file, an injected port list, recorded effects and the help
// folder of the build tree; closes it again at the end of each test.

#include "core/EasyPrefs.h"
#include "core/Globals.h"
#include "core/LinkGuard.h"
#include "platform/Effects.h"
#include "platform/Quit.h"
#include "platform/SerialLink.h"
#include "tests/support/TestHome.h"
#include "ui/main/Window1.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QStandardPaths>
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
        writePrefs("First\n1\n");
    }

    void TearDown() override
    {
        closeWindow();
        platform::setSerialPortLister(nullptr);
        EasyPrefs::reset();
        platform::clearQuitRequest();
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

    Window1& open()
    {
        EasyPrefs::reset();
        return Window1::instance();
    }

    static void closeWindow()
    {
        if (Window1* w = Window1::existing()) {
            w->close();
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The activity log's lines without their time stamps.
    static QStringList logLines(Window1& w)
    {
        QStringList lines;
        for (const QString& l : w.StatusField->toPlainText().split('\n', Qt::SkipEmptyParts))
            lines << l.mid(9);
        return lines;
    }

    QStringList ports;
    platform::RecordingEffects fx;
    platform::ScopedEffects scopedFx{fx};
};
