// The curl road, run with the real curl against a real FTP server on loopback
// (pyftpdlib) and against a peer that accepts and never answers.
#include "ui/main/ShellDownload.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>

#include "ftp/core/FTP.h"
#include "tests/support/FtpPeers.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/TestHome.h"

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// Tests the download that runs curl as a separate process, from its text helpers up to whole runs
// of DoDownload. Some tests call the ShellDownload functions directly; others put a shell script
// in curl's place, or aim the shared server host at a closed or silent port. The server tests add
// a real FTP site with firmware files. Results are read from the local folder and the activity
// log. Host, folder and time limit are shared by the whole program, so set-up assigns them for
// each test and teardown puts them back.
int freePort()
{
    QTcpServer probe;
    // Port 0 lets the system choose an unused port. The probe gives it up on return, so nothing in
    // the test listens there.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// True only if the program starts, ends within ten seconds and exits with 0. The exit code means
// something only after a normal exit, so that is asked first.
bool haveProgram(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// pyftpdlib, anonymous and read-only, rooted at a folder holding /QM27DT/firmware.
class FirmwareSite {
public:
    FirmwareSite() : m_root(testsupport::serverRoot("shellroad"))
    {
        QDir(m_root).mkpath("QM27DT/firmware");
        // mkpath creates the folders with the process's default permissions; they get those of the
        // root so that the server meets the same access throughout.
        for (const QString& d : {m_root + "/QM27DT", m_root + "/QM27DT/firmware"})
            QFile::setPermissions(d, QFile::permissions(m_root));
    }
    QString dir() const { return m_root + "/QM27DT/firmware/"; }
    // Kept apart from the constructor, so a test skipped for missing tools starts no server.
    bool start()
    {
        m_server = std::make_unique<testsupport::FtpServer>(testsupport::FtpServer::Kind::Pyftpdlib, m_root);
        return m_server->started();
    }
    // Call only after start(), which creates the server this reads the port from.
    QString host() const { return "127.0.0.1:" + QString::number(m_server->port()); }

private:
    QString m_root;
    std::unique_ptr<testsupport::FtpServer> m_server;
};

using testsupport::pump;
using testsupport::readFile;
using testsupport::waitUntil;
using testsupport::writeFile;

TEST(ShellDownload, CurlOutputIsReadAsTheRoadNeedsIt)
{
    // vsftpd's retrieval reply names the file in the ninth field; pyftpdlib's names none.
    EXPECT_EQ(
        ShellDownload::binaryReplyFileName("< 150 Opening BINARY mode data connection for xmcu0125.hex (1234 bytes)."),
        QString("xmcu0125.hex"));
    EXPECT_EQ(ShellDownload::binaryReplyFileName("< 125 Data connection already open. Transfer starting."), QString());
    // curl's connection line carries "#0"; it is not progress output.
    EXPECT_FALSE(ShellDownload::isProgress("* Connected to 127.0.0.1 (127.0.0.1) port 21 (#0)"));
    EXPECT_TRUE(ShellDownload::isProgress("######################################## 100.0%"));
    // The moving bar curl draws when it does not know the size; it has no percentage but still
    // counts as progress.
    EXPECT_TRUE(ShellDownload::isProgress("#=#=#    "));
    // The argument of PASS is dropped before logging, while that of USER below is kept.
    EXPECT_EQ(ShellDownload::loggable("> PASS secret@example.com"), QString("> PASS"));
    EXPECT_EQ(ShellDownload::loggable("> USER anonymous"), QString("> USER anonymous"));
    // The progress text goes but its line break stays, which leaves the empty line between the two
    // names.
    EXPECT_EQ(ShellDownload::cleanListing("xmcu0123.hex\n#### 100.0%\nqm27DTfwnotes.rtf\n"),
              QString("xmcu0123.hex\n\nqm27DTfwnotes.rtf"));
    // Nothing in a name can change the address curl is given.
    EXPECT_EQ(ShellDownload::fileUrl("h:2121", "xmcu01[2-5] $(x);#?.hex"),
              QString("ftp://h:2121/QM27DT/firmware/xmcu01%5B2-5%5D%20%24%28x%29%3B%23%3F.hex"));
}

class ShellRoadTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        openReady();
        // Kept so that a test may overwrite the host freely; teardown restores it.
        m_savedHost = FTP::FirmwareServerHost;
        folder = testsupport::freshFolder("fwfolder") + "/";
        Globals::m_FolderPath = folder;
        // Short enough that a stuck transfer cannot hold up the run. Teardown sets 120 seconds,
        // since the limit outlives the fixture.
        ShellDownload::setTimeLimit(10s);
    }
    void TearDown() override
    {
        FTP::FirmwareServerHost = m_savedHost;
        ShellDownload::setTimeLimit(120s);
        Globals::m_FolderPath.clear();
        Globals::m_Data.clear();
        MainWindowTest::TearDown();
    }
    // Hidden files are included, so a leftover under a dotted name would show up. Sorting by name
    // puts capitals before small letters, and the expected lists follow that order.
    QStringList folderNames() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    QString folder;

    // Runs script as the road's curl, its output read by the window as it comes, verbose lines shown.
    void runShellOutput(const QString& script)
    {
        Globals::m_Verbose = true;
        // Clears what an earlier run may have set, so the script's first connection line is
        // handled as the first of a run.
        w->bGettingDIR = false;
        w->bConnected = false;
        Globals::m_Data.clear();
        // Takes effect at the next start, so it comes before it. Standard output and error then
        // arrive as one stream.
        w->MyShell->setProcessChannelMode(QProcess::MergedChannels);
        w->MyShell->start("/bin/sh", {"-c", script});
    }

private:
    QString m_savedHost;
};

TEST_F(ShellRoadTest, NewestServerFileIsChosenByValue)
{
    struct Case {
        QStringList names;
        QString local;
        bool chosen;
        QString name;
    };
    // Prefix and suffix match in either case and the digits compare as a number: 0125 beats a
    // local 0124, an equal 0124 does not. With no local version 0130 is chosen, but a value of 0
    // is not. The last row fails by having no digits, the value 0, text before the prefix, and
    // another suffix.
    const Case cases[] = {
        {{"xmcu0123.hex", "XMCU0125.HEX", "qm27DTfwnotes.rtf"}, "0124", true, "XMCU0125.HEX"},
        {{"xmcu0125.hex", "XMCU0125.HEX"}, "0124", true, "xmcu0125.hex"},  // equal values: the first listed
        {{"xmcu0124.hex"}, "0124", false, "unchanged"},
        {{"  xmcu0130.hex\r"}, "", true, "xmcu0130.hex"},  // names are trimmed
        {{}, "", false, "unchanged"},
        {{"xmcu.hex", "xmcu000.hex", "axmcu0200.hex", "xmcu0200.bin"}, "", false, "unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.join(",").toStdString());
        w->hmcuVersion = c.local;
        // A marker that shows the name is written only when a file is chosen.
        w->strFileName = "unchanged";
        EXPECT_EQ(w->cURLGetNewVersion(c.names, "xmcu", ".hex"), c.chosen);
        EXPECT_EQ(w->strFileName, c.name);
    }
}

TEST_F(ShellRoadTest, OutputLinesAreHandledWholeAndConnectionIsReportedOnce)
{
    // A line split across two pieces of output, and a second "connected" line.
    runShellOutput(
        "printf '* Conn'; sleep 0.3; printf 'ected to server\\n"
        "< 150 Opening BINARY mode data connection for xmcu0125.hex (12 bytes).\\n"
        "* Connected again\\n> PASS a@b\\n'");
    // The output is handled as it comes, so all of it has been by the end.
    ASSERT_TRUE(waitUntil([&] { return w->MyShell->state() == QProcess::NotRunning; }, 5000ms));
    const QString text = log();
    EXPECT_EQ(text.count("* Connected to server"), 1) << text.toStdString();
    // The first piece must not have been logged as a line of its own.
    EXPECT_EQ(text.count("* Conn\n"), 0);
    EXPECT_EQ(text.count("Connected to Tarnwell server."), 1);
    EXPECT_EQ(text.count("Copying files to \"" + folder + "\""), 1);
    EXPECT_EQ(text.count("Copied \"xmcu0125.hex\" from Tarnwell"), 1);
    // The argument of PASS stays out of the log even with verbose lines shown.
    EXPECT_FALSE(text.contains("a@b"));
}

// Each status line lets events run, and curl's next output with them: output
// that arrives while the connection line is being written is read after it,
// not inside it, where it would report the connection a second time.
TEST_F(ShellRoadTest, OutputArrivingWhileALineIsWrittenIsReadAfterIt)
{
    // The script waits at "read go" until the test writes to it, so the second line cannot come
    // early.
    runShellOutput("printf '* Connected to server\\n'; read go; printf '* Connected again\\n'");
    bool released = false;
    const QMetaObject::Connection c = QObject::connect(w->StatusField, &QTextEdit::textChanged, [&] {
        // The signal fires for each change of the log. Changes before the status text appears, and
        // those after the release, are passed over.
        if (released || !w->StatusField->toPlainText().contains("Connected to Tarnwell server."))
            return;
        // Set before the write and the wait: waiting can deliver output, which may change the log
        // and enter this handler again.
        released = true;
        // The next output arrives while the line is still being written.
        w->MyShell->write("go\n");
        // Blocks until the new output is there and announces it from inside the log write, which
        // is the nesting under test.
        w->MyShell->waitForReadyRead(5000);
    });
    ASSERT_TRUE(waitUntil([&] { return w->MyShell->state() == QProcess::NotRunning; }, 5000ms));
    QApplication::processEvents();
    // The handler refers to local variables, so it is detached before they go.
    QObject::disconnect(c);
    const QString text = log();
    // Without this the test could pass although no output ever arrived during the write.
    EXPECT_TRUE(released);
    EXPECT_EQ(text.count("Connected to Tarnwell server."), 1) << text.toStdString();
    EXPECT_LT(text.indexOf("Connected to Tarnwell server."), text.indexOf("* Connected again")) << text.toStdString();
}

class ShellRoadServerTest : public ShellRoadTest {
protected:
    void SetUp() override
    {
        ShellRoadTest::SetUp();
        // A skip in SetUp leaves out the test body, but TearDown still runs and restores the
        // shared settings.
        if (!haveProgram("/usr/bin/python3", {"-c", "import pyftpdlib"}) || !haveProgram("curl", {"--version"}))
            GTEST_SKIP() << "needs python3-pyftpdlib and curl";
        hex = testsupport::firmwareHex(64, 9);
        ASSERT_FALSE(hex.isEmpty()) << "objcopy made no Intel HEX";
        ASSERT_TRUE(server.start());
        // The port is known only once the server runs, so the host is set last.
        FTP::FirmwareServerHost = server.host();
    }

    FirmwareSite server;
    QByteArray hex;
};

TEST_F(ShellRoadServerTest, FetchesANewerVerifiedFileAndTheNotes)
{
    writeFile(server.dir() + "xmcu0123.hex", hex);
    // Both files hold the same bytes, so the choice shows in the name: 0123 is older than the
    // local 0124, and 0125 is newer.
    writeFile(server.dir() + "XMCU0125.HEX", hex);
    writeFile(server.dir() + "qm27DTfwnotes.rtf", "{\\rtf1 notes}");
    w->hmcuVersion = "0124";
    // The checks follow without running events, so DoDownload must return only when the whole run
    // is over.
    w->DoDownload();
    EXPECT_EQ(folderNames(), (QStringList{"XMCU0125.HEX", "qm27DTfwnotes.rtf"}));
    EXPECT_EQ(readFile(folder + "XMCU0125.HEX"), hex);
    const QString text = log();
    EXPECT_TRUE(text.contains("Connecting to " + server.host() + ". Please be patient, this takes a few seconds."));
    EXPECT_EQ(text.count("Connected to Tarnwell server."), 1) << text.toStdString();
    // The firmware and the notes each count as one file.
    EXPECT_TRUE(text.contains("Copied 2 files from Tarnwell."));
    EXPECT_TRUE(text.trimmed().endsWith("Ready"));
    EXPECT_TRUE(w->CopyNewFilesButton->isEnabled());
}

TEST_F(ShellRoadServerTest, BadFirmwareIsNotKeptNorCounted)
{
    QByteArray bad = hex;
    // Three places before the first newline stands a digit of the first record. It is swapped for
    // another valid digit, so the record keeps its form and only its sum is wrong.
    bad[bad.indexOf('\n') - 3] = bad[bad.indexOf('\n') - 3] == '0' ? '1' : '0';  // spoils a checksum
    writeFile(server.dir() + "XMCU0126.HEX", bad);
    writeFile(server.dir() + "qm27DTfwnotes.rtf", "{\\rtf1 notes}");
    // The older local file must outlive the failed download.
    writeFile(folder + "xmcu0124.hex", hex);
    w->hmcuVersion = "0124";
    w->DoDownload();
    EXPECT_EQ(folderNames(), (QStringList{"qm27DTfwnotes.rtf", "xmcu0124.hex"}));
    const QString text = log();
    EXPECT_TRUE(text.contains("\"XMCU0126.HEX\" verification failed")) << text.toStdString();
    // The notes are still fetched after the firmware fails, and they alone make up the count.
    EXPECT_TRUE(text.contains("Copied 1 files from Tarnwell."));
}

TEST_F(ShellRoadServerTest, SameVersionFetchesNothing)
{
    writeFile(server.dir() + "xmcu0124.hex", hex);
    w->hmcuVersion = "0124";
    w->DoDownload();
    // Equal is not newer, so 0124 against 0124 copies nothing.
    EXPECT_TRUE(folderNames().isEmpty());
    EXPECT_TRUE(log().contains("Your folder has the most recent QM27DT firmware files from Tarnwell."));
}

TEST_F(ShellRoadServerTest, ANameWithShellCharactersIsFetchedUnderThatName)
{
    // Passed through a shell, this name would run the touch commands. The number 0127 is still
    // read, although other text stands between it and the suffix.
    const QString odd = "xmcu0127 $(touch PWNED);`touch PWNED2`.hex";
    writeFile(server.dir() + odd, hex);
    w->hmcuVersion = "0124";
    w->DoDownload();
    EXPECT_EQ(folderNames(), QStringList{odd});
    EXPECT_FALSE(QFile::exists(folder + "PWNED"));
    // A relative path, so this looks in the working directory of the test process, where a child
    // process would start by default.
    EXPECT_FALSE(QFile::exists("PWNED"));
    EXPECT_FALSE(QFile::exists("PWNED2"));
    // The notes were missing on the server: only the firmware counts.
    EXPECT_TRUE(log().contains("Copied 1 files from Tarnwell.")) << log().toStdString();
}

TEST_F(ShellRoadServerTest, ReleaseNotesPastTheirBoundAreNeitherKeptNorCounted)
{
    writeFile(server.dir() + "xmcu0125.hex", hex);
    QFile notes(server.dir() + "qm27DTfwnotes.rtf");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    // Growing the file by resize reaches 314,572,800 bytes without writing them one by one.
    ASSERT_TRUE(notes.resize(qint64(300) * 1024 * 1024));
    notes.close();
    w->hmcuVersion = "0124";
    w->DoDownload();
    // Refusing the notes must not cost the firmware already fetched.
    EXPECT_EQ(folderNames(), QStringList{"xmcu0125.hex"});
    const QString text = log();
    EXPECT_TRUE(
        text.contains("Unable to copy file \"qm27DTfwnotes.rtf\". Error: \"qm27DTfwnotes.rtf\" is larger than " +
                      QString::number(FTP::kMaxReleaseNotesBytes) + " bytes."))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Copied 1 files from Tarnwell.")) << text.toStdString();
}

TEST(ShellDownload, NoFileGrowsPastTheBoundWhateverItsSizeWasSaidToBe)
{
    // A file whose size curl cannot know ahead (a FIFO fed without end)
    // stops at the bound.
    if (!haveProgram("curl", {"--version"}))
        GTEST_SKIP() << "needs curl";
    const QString folder = testsupport::freshFolder("fsize");
    const QString fifo = folder + "/endless";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess feeder;
    // The path goes in as $0 and so needs no quoting in the script. exec puts yes in the shell's
    // place, so the kill below reaches the writer itself. Opening the FIFO blocks until curl opens
    // it for reading.
    feeder.start("sh", {"-c", "exec yes > \"$0\"", fifo});
    ASSERT_TRUE(feeder.waitForStarted());
    QProcess curl;
    const qint64 bound = 1024 * 1024;
    const ShellDownload::RunResult r =
        ShellDownload::run(curl, {"-sS", "-o", folder + "/out", "file://" + fifo}, bound);
    feeder.kill();
    feeder.waitForFinished();
    EXPECT_FALSE(r.ok());
    // The output stops at exactly 1,048,576 bytes, and the cut file is still there after run
    // returns.
    EXPECT_EQ(QFileInfo(folder + "/out").size(), bound);
}

TEST_F(ShellRoadTest, NoServerEndsTheRoadWithCurlsCode)
{
    FTP::FirmwareServerHost = "127.0.0.1:" + QString::number(freePort());
    w->DoDownload();
    const QString text = log();
    // 7 is curl's exit code for a failed connection.
    EXPECT_TRUE(text.contains("Unable to connect to Tarnwell server. Error: 7")) << text.toStdString();
    EXPECT_FALSE(text.contains("Ready"));
    // The button must be usable again after a failure too, so that the user can retry.
    EXPECT_TRUE(w->CopyNewFilesButton->isEnabled());
}

TEST_F(ShellRoadTest, AHungPeerMeetsTheTimeLimit)
{
    QTcpServer silent;  // accepts and never says a word
    // The system completes connections to a listening socket by itself, so curl gets through and
    // then waits for a greeting that does not come.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    FTP::FirmwareServerHost = "127.0.0.1:" + QString::number(silent.serverPort());
    // Replaces the fixture's ten seconds, since this test always waits the limit out.
    ShellDownload::setTimeLimit(1s);
    w->DoDownload();
    const QString text = log();
    // 28 is curl's exit code for a timeout. The wording is the same as for a refused connection,
    // and only the code tells the two apart.
    EXPECT_TRUE(text.contains("Unable to connect to Tarnwell server. Error: 28")) << text.toStdString();
    EXPECT_TRUE(w->CopyNewFilesButton->isEnabled());
}

}  // namespace
