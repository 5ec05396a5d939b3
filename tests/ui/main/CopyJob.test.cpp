// The copy-new-files job driven from the real button against a real FTP
// server on loopback.
#include "tests/support/MainWindowFixture.h"

#include "ftp/core/FTP.h"
#include "platform/Clock.h"
#include "platform/FolderHandle.h"
#include "tests/support/FtpPeers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

void runCopyJob(Window1& w)
{
    w.CopyNewFilesButton->click();
    EXPECT_FALSE(w.CopyNewFilesButton->isEnabled());
    ASSERT_TRUE(testsupport::waitUntil([&w] { return w.CopyNewFilesButton->isEnabled(); }, 60s));
    EXPECT_TRUE(w.SendQM27DTButton->isEnabled());
}

}  // namespace

TEST_F(MainWindowTest, CopyJobFetchesTheNewerFirmwareAndTheNotesThenFindsNothingNewer)
{
    const QString root = testsupport::serverRoot("copyjob");
    const QString site = root + "/QM27DT/firmware";
    QDir().mkpath(site);
    for (const QString& d : {root + "/QM27DT", site})
        QFile::setPermissions(d, QFile::permissions(root));
    const QByteArray older = testsupport::firmwareHex(2048, 1);
    const QByteArray newest = testsupport::firmwareHex(4096, 2);
    testsupport::writeFile(site + "/xmcu0123.hex", older);
    testsupport::writeFile(site + "/xmcu0125.hex", newest);
    testsupport::writeFile(site + "/qm27DTfwnotes.rtf", "{\\rtf1 notes}");
    testsupport::FtpServer server(testsupport::FtpServer::Kind::Vsftpd, root);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();

    const QString folder = testsupport::freshFolder("local") + "/";
    testsupport::writeFile(folder + "xmcu0124.hex", older);
    writePrefs("First\n1\nFolderPath\n" + folder.toUtf8() +
               "\nFirmwareServerHost\n127.0.0.1:" + QByteArray::number(server.port()) + "\n");
    Window1& w = open();
    ASSERT_EQ(w.MCUavailableText->text(), "01.24");

    // What reached the disk before the job went on: each file before its
    // rename, the folder after it.
    QStringList flushed;
    platform::setFlushObserver([&flushed](const QByteArray& what) { flushed << QString::fromUtf8(what); });
    runCopyJob(w);
    platform::setFlushObserver({});
    const QStringList partNames = flushed.filter(QRegularExpression(R"(^\..+\.[A-Za-z0-9]{6}\.part$)"));
    ASSERT_EQ(partNames.size(), 2) << flushed.join(" | ").toStdString();
    EXPECT_TRUE(partNames[0].startsWith("..xmcu0125.hex.unverified.")) << partNames[0].toStdString();
    EXPECT_TRUE(partNames[1].startsWith(".qm27DTfwnotes.rtf.")) << partNames[1].toStdString();
    // The firmware: its file, the folder after its fetch and after its check's
    // rename; the notes: the file and the folder.
    EXPECT_EQ(flushed, (QStringList{partNames[0], ".", ".", partNames[1], "."}));
    EXPECT_EQ(testsupport::readFile(folder + "xmcu0125.hex"), newest);
    EXPECT_EQ(testsupport::readFile(folder + "qm27DTfwnotes.rtf"), "{\\rtf1 notes}");
    EXPECT_EQ(w.MCUavailableText->text(), "01.25");
    QStringList lines = logLines(w);
    EXPECT_TRUE(lines.contains("Connected to Tarnwell server.")) << lines.join(" | ").toStdString();
    EXPECT_TRUE(lines.contains("Copied 2 files from Tarnwell to \"" + folder + "\""))
        << lines.join(" | ").toStdString();
    EXPECT_TRUE(lines.contains("QM27DT is not responding."));
    // Only the two finished files are in the folder: no temporary leftovers.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"qm27DTfwnotes.rtf", "xmcu0124.hex", "xmcu0125.hex"}));

    w.StatusField->clear();
    runCopyJob(w);
    lines = logLines(w);
    EXPECT_TRUE(lines.contains("Your folder has the most recent QM27DT firmware files from Tarnwell."))
        << lines.join(" | ").toStdString();
}

TEST_F(MainWindowTest, CopyJobRefusesReleaseNotesPastTheirBoundAndCountsOnlyTheFirmware)
{
    // 300 MB of notes (a sparse file) on a plain server, verbose logging off.
    const QString root = testsupport::serverRoot("bignotes");
    const QString site = root + "/QM27DT/firmware";
    QDir().mkpath(site);
    for (const QString& d : {root + "/QM27DT", site})
        QFile::setPermissions(d, QFile::permissions(root));
    const QByteArray newest = testsupport::firmwareHex(4096, 3);
    testsupport::writeFile(site + "/xmcu0125.hex", newest);
    QFile notes(site + "/qm27DTfwnotes.rtf");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    ASSERT_TRUE(notes.resize(qint64(300) * 1024 * 1024));
    notes.close();
    testsupport::FtpServer server(testsupport::FtpServer::Kind::Pyftpdlib, root);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();

    const QString folder = testsupport::freshFolder("local") + "/";
    writePrefs("First\n1\nFolderPath\n" + folder.toUtf8() +
               "\nFirmwareServerHost\n127.0.0.1:" + QByteArray::number(server.port()) + "\n");
    Window1& w = open();
    runCopyJob(w);
    EXPECT_EQ(testsupport::readFile(folder + "xmcu0125.hex"), newest);
    const QStringList lines = logLines(w);
    EXPECT_TRUE(
        lines.contains("Unable to copy file \"qm27DTfwnotes.rtf\". Error: \"qm27DTfwnotes.rtf\" is larger than " +
                       QString::number(FTP::kMaxReleaseNotesBytes) + " bytes."))
        << lines.join(" | ").toStdString();
    EXPECT_TRUE(lines.contains("Copied 1 files from Tarnwell to \"" + folder + "\""))
        << lines.join(" | ").toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"xmcu0125.hex"});
}

TEST_F(MainWindowTest, CopyJobWithoutAServerSaysSoAndEnablesItsButtons)
{
    // A port nobody listens on: the logon fails at once.
    writePrefs("First\n1\nFirmwareServerHost\n127.0.0.1:1\n");
    Window1& w = open();
    fx.messages.clear();
    runCopyJob(w);
    EXPECT_EQ(fx.messages, QStringList{"Logon to Tarnwell FTP server failed"});
}

TEST_F(MainWindowTest, ClosingTheWindowDuringAHungCopyJobEndsItAtOnce)
{
    // The server logs on and then never answers the change of directory.
    testsupport::ScriptedPeer peer;
    peer.onCommand = [&](const QString& c) {
        if (c.startsWith("USER"))
            peer.send("331 password please\r\n");
        else if (c.startsWith("PASS"))
            peer.send("230 in\r\n");
    };
    const QString folder = testsupport::freshFolder("hung") + "/";
    writePrefs("First\n1\nFolderPath\n" + folder.toUtf8() +
               "\nFirmwareServerHost\n127.0.0.1:" + QByteArray::number(peer.port()) + "\n");
    Window1& w = open();
    fx.messages.clear();
    // The job runs in nested event loops: the close comes from a timer
    // inside them, as a click on Quit would.
    QElapsedTimer sinceClose;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!sinceClose.isValid() && peer.commands.contains("CWD /QM27DT/firmware")) {
            sinceClose.start();
            w.close();
        }
    });
    watcher.start(20);
    w.CopyNewFilesButton->click();
    ASSERT_TRUE(testsupport::waitUntil(
        [] {
            Window1* open = Window1::existing();
            return !open || !open->isVisible();
        },
        20s));
    ASSERT_TRUE(sinceClose.isValid());
    // Well inside the session's minute of patience, and without a box.
    EXPECT_LT(sinceClose.elapsed(), 2000);
    EXPECT_TRUE(fx.messages.isEmpty()) << fx.messages.join('|').toStdString();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !peer.controlOpen(); }, 2s));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
