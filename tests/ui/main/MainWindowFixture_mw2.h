#pragma once

// The real main window for the tester, editing, download and notes tests:
// opened with a private preferences file (no first-start agreement), no
// serial ports, recorded effects; the fields a test needs are set directly.
// A pseudo-terminal stands in for the module's line where one is needed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextEdit>
#include <cerrno>

#include "core/EasyPrefs.h"
#include "core/Globals.h"
#include "platform/Effects.h"
#include "platform/SerialLink.h"
#include "ui/main/Window1.h"

namespace mw2 {

// Runs events until pred holds or ms passed; answers pred.
template <class Pred>
bool waitFor(Pred pred, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return pred();
}

// The module's end of a pseudo-terminal: what the program writes to the
// slave arrives here, and what is written here arrives at the program.
class PtyModule {
public:
    PtyModule()
    {
        int slave = -1;
        char name[256] = {};
        if (openpty(&m_master, &slave, name, nullptr, nullptr) == 0) {
            m_path = QString::fromLocal8Bit(name);
            // The program opens the slave by its path; this descriptor only
            // keeps the pair alive until then.
            m_slaveKeepAlive = slave;
            fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~PtyModule()
    {
        closeMaster();
        if (m_slaveKeepAlive >= 0)
            ::close(m_slaveKeepAlive);
    }
    PtyModule(const PtyModule&) = delete;
    PtyModule& operator=(const PtyModule&) = delete;

    bool ok() const { return m_master >= 0; }
    QString slavePath() const { return m_path; }

    void send(const QByteArray& bytes) { ASSERT_EQ(::write(m_master, bytes.constData(), bytes.size()), bytes.size()); }

    // Everything the program wrote within ms (waits the whole time, so a
    // test can tell that nothing came).
    QByteArray receiveFor(int ms)
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
                char buf[512];
                const ssize_t n = ::read(m_master, buf, sizeof buf);
                if (n > 0)
                    got.append(buf, n);
            }
        }
        return got;
    }

    // The module goes away (cable pulled).
    void closeMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    int m_slaveKeepAlive = -1;
    QString m_path;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EasyPrefs::reset();
        QFile prefs(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/QM27DTUtilPrefs");
        if (prefs.open(QIODevice::WriteOnly))
            prefs.write("First\n1\n");
        // On disk before the window reads it, else the opening sees a first start.
        prefs.close();
        platform::setSerialPortLister([] { return QStringList(); });
        Globals::m_Verbose = false;
        w = &Window1::instance();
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
        // What the opening showed is not the test's business.
        openingMessages = fx.messages;
        fx.messages.clear();
        fx.events.clear();
        fx.opened.clear();
    }

    void TearDown() override
    {
        if (Window1* open = Window1::existing()) {
            open->Serial1->Close();
            open->close();
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        platform::setSerialPortLister(nullptr);
        EasyPrefs::reset();
        Globals::m_Verbose = false;
    }

    void showPage(int page)
    {
        w->TabPanel1->setCurrentIndex(page);
        Globals::m_TabPanel = page;
    }

    // Links the window's serial control to the pseudo-terminal.
    void linkTo(PtyModule& module)
    {
        ASSERT_TRUE(module.ok());
        w->Serial1->setSerialPort(module.slavePath());
        ASSERT_TRUE(w->Serial1->Open()) << w->Serial1->lastError().toStdString();
    }

    QString log() const { return w->StatusField->toPlainText(); }

    Window1* w = nullptr;
    QStringList openingMessages;
    platform::RecordingEffects fx;
    platform::ScopedEffects scopedFx{fx};
};

}  // namespace mw2
