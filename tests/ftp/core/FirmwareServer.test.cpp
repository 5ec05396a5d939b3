// The firmware-server module end to end against real servers: the copy job's
// sequence (logon, change directory, name list, newest file with the Intel
// HEX check, release notes, logoff), with firmware files made by objcopy.

#include "tests/ftp/core/FirmwareJob.h"
#include "tests/support/FtpSession.h"

#include "core/Globals.h"
#include "ftp/core/FTP.h"
#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPWire.h"
#include "platform/Effects.h"
#include "platform/FolderHandle.h"
#include "tests/support/StatusRecorder.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <functional>

#include <sys/stat.h>

using namespace testsupport;

namespace {

class FirmwareServer : public ::testing::TestWithParam<FtpServer::Kind> {};

}  // namespace

TEST_P(FirmwareServer, NewerFileIsCopiedVerifiedAndTheNotesFollow)
{
    FirmwareSite site;
    site.put("xmcu0123.hex", firmwareHex(2048, 1));
    const QByteArray newest = site.put("xmcu0125.hex", firmwareHex(6000, 2));
    const QByteArray notes = site.put("qm27DTfwnotes.rtf", "{\\rtf1 new notes}");
    FtpServer server(GetParam(), site.root);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    StatusRecorder shown(false);
    CopyJob job;
    job.localVersion = "0124";
    writeFile(job.folder + "/qm27DTfwnotes.rtf", "old notes");
    ::chmod(QFile::encodeName(job.folder + "/qm27DTfwnotes.rtf").constData(), 0640);
    job.run(server.port());
    ASSERT_TRUE(job.listed);

    EXPECT_EQ(job.count, 1);
    EXPECT_TRUE(FTP::lastHexVersionCopied());
    EXPECT_EQ(job.files(), QStringList({"qm27DTfwnotes.rtf", "xmcu0125.hex"}));
    EXPECT_EQ(readFile(job.folder + "/xmcu0125.hex"), newest);
    EXPECT_EQ(readFile(job.folder + "/qm27DTfwnotes.rtf"), notes);
    EXPECT_EQ(
        shown.lines,
        QStringList({"Connecting to " + FTP::FirmwareServerHost + ". Please be patient, this takes a few seconds.",
                     "Connected to Tarnwell server.", "Copying files to \"" + job.folder + "/\"",
                     "Copied \"xmcu0125.hex\" from Tarnwell", "Copied \"qm27DTfwnotes.rtf\" from Tarnwell", "Ready"}));
}

TEST_P(FirmwareServer, OlderServerVersionCopiesNothing)
{
    FirmwareSite site;
    site.put("xmcu0125.hex", firmwareHex(2048, 4));
    site.put("qm27DTfwnotes.rtf", "{\\rtf1 notes}");
    FtpServer server(GetParam(), site.root);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    CopyJob job;
    job.localVersion = "0126";
    job.run(server.port());
    ASSERT_TRUE(job.listed);
    EXPECT_EQ(job.count, 0);
    EXPECT_FALSE(FTP::lastHexVersionCopied());
    EXPECT_TRUE(job.files().isEmpty());
}

TEST_P(FirmwareServer, FileThatFailsTheCheckThreeTimesIsNotKept)
{
    FirmwareSite site;
    site.put("xmcu0123.hex", firmwareHex(2048, 5));
    QByteArray bad = firmwareHex(2048, 6);
    bad[bad.size() / 2] = 'Z';  // a broken record in the middle
    site.put("xmcu0130.hex", bad);
    site.put("qm27DTfwnotes.rtf", "{\\rtf1 notes}");
    FtpServer server(GetParam(), site.root);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    StatusRecorder shown(false);
    CopyJob job;
    writeFile(job.folder + "/xmcu0123.hex", "local copy");
    job.localVersion = "0123";
    job.run(server.port());
    ASSERT_TRUE(job.listed);
    EXPECT_EQ(job.count, 3);
    EXPECT_FALSE(FTP::lastHexVersionCopied());
    EXPECT_EQ(shown.count("\"xmcu0130.hex\" verification failed"), 3);
    EXPECT_EQ(shown.count("Deleted file \"xmcu0130.hex\""), 3);
    EXPECT_EQ(shown.count("Unable to copy file \"xmcu0130.hex\""), 1);
    EXPECT_EQ(shown.count("Copied \"xmcu0130.hex\" from Tarnwell"), 3);
    // The bad file never stands in the folder; the old file is untouched.
    EXPECT_EQ(job.files(), QStringList({"qm27DTfwnotes.rtf", "xmcu0123.hex"}));
    EXPECT_EQ(readFile(job.folder + "/xmcu0123.hex"), "local copy");
}

// The copy job's files are the user's: under umask 077 the new firmware is
// open to nobody else, and the notes that replace older ones keep the old
// notes' permission bits (the group's reading here), as a program writing
// into the old file would.
TEST(FirmwareServerNames, TheFirmwareAndTheNotesAreMadeAsTheUmaskSays)
{
    if (rerunUnderUmasks({077}))
        return;
    FirmwareSite site;
    const QByteArray newest = site.put("xmcu0125.hex", firmwareHex(4096, 9));
    site.put("qm27DTfwnotes.rtf", "{\\rtf1 notes}");
    FtpServer server(FtpServer::Kind::Vsftpd, site.root);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    CopyJob job;
    job.localVersion = "0124";
    writeFile(job.folder + "/qm27DTfwnotes.rtf", "old notes");
    ::chmod(QFile::encodeName(job.folder + "/qm27DTfwnotes.rtf").constData(), 0640);
    job.run(server.port());
    ASSERT_TRUE(job.listed);
    EXPECT_TRUE(FTP::lastHexVersionCopied());
    EXPECT_EQ(readFile(job.folder + "/xmcu0125.hex"), newest);
    EXPECT_EQ(job.files(), QStringList({"qm27DTfwnotes.rtf", "xmcu0125.hex"}));
    EXPECT_EQ(readFile(job.folder + "/qm27DTfwnotes.rtf"), "{\\rtf1 notes}");
    for (const auto& [name, mode] : {std::pair{"qm27DTfwnotes.rtf", 0640u}, std::pair{"xmcu0125.hex", 0600u}}) {
        SCOPED_TRACE(name);
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(job.folder + "/" + name).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
}

// A flush the disk refuses. Before a file's rename it is a failed download:
// the old file stays. After the rename the file is in place under its name,
// so the job goes on as a success, and the log says, in every mode, that
// the disk has not confirmed it.
TEST(FirmwareServerNames, AFlushTheDiskRefusesIsToldAsItIs)
{
    const QString notOnDisk = "\" is in the folder, but the system could not confirm that it is on the disk yet: " +
                              QString::fromLocal8Bit(std::strerror(EIO)) + ".";
    struct Case {
        const char* name;
        std::function<bool(const QByteArray&)> refused;
        QByteArray notes;
        QStringList lines;
    };
    const QString copied = "Copied \"xmcu0125.hex\" from Tarnwell";
    const Case cases[] = {
        {"the folder after every rename",
         [](const QByteArray& what) { return what == "."; },
         "{\\rtf1 new}",
         {copied, "\"xmcu0125.hex" + notOnDisk, "\"qm27DTfwnotes.rtf" + notOnDisk,
          "Copied \"qm27DTfwnotes.rtf\" from Tarnwell", "Ready"}},
        {"the notes before their rename",
         [](const QByteArray& what) { return what.startsWith(".qm27DTfwnotes.rtf."); },
         "old notes",
         {copied,
          "Unable to copy file \"qm27DTfwnotes.rtf\". Error writing local file: <folder>/qm27DTfwnotes.rtf "
          "(Input/output error)",
          "Ready"}},
    };
    FirmwareSite site;
    const QByteArray newest = site.put("xmcu0125.hex", firmwareHex(4096, 10));
    site.put("qm27DTfwnotes.rtf", "{\\rtf1 new}");
    FtpServer server(FtpServer::Kind::Vsftpd, site.root);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusRecorder shown(false);
        CopyJob job;
        job.localVersion = "0124";
        writeFile(job.folder + "/qm27DTfwnotes.rtf", "old notes");
        platform::setFlushFault([&c](const QByteArray& what) { return c.refused(what) ? EIO : 0; });
        job.run(server.port());
        platform::setFlushFault({});
        ASSERT_TRUE(job.listed);
        EXPECT_EQ(job.count, 1);
        EXPECT_TRUE(FTP::lastHexVersionCopied());
        EXPECT_EQ(job.files(), QStringList({"qm27DTfwnotes.rtf", "xmcu0125.hex"}));
        EXPECT_EQ(readFile(job.folder + "/xmcu0125.hex"), newest);
        EXPECT_EQ(readFile(job.folder + "/qm27DTfwnotes.rtf"), c.notes);
        QStringList lines = c.lines;
        lines.replaceInStrings("<folder>", job.folder);
        EXPECT_EQ(shown.lines.mid(3), lines) << shown.joined().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, FirmwareServer,
                         ::testing::Values(FtpServer::Kind::Vsftpd, FtpServer::Kind::Pyftpdlib), [](const auto& info) {
                             return info.param == FtpServer::Kind::Vsftpd ? std::string("vsftpd")
                                                                          : std::string("pyftpdlib");
                         });

TEST(FirmwareServerNames, HostileNamesWriteNothingAnywhere)
{
    FirmwareSite site;
    site.put("xmcu0125.hex", firmwareHex(2048, 7));
    const QString hugeVersion = "xmcu" + QString(240, '9') + ".hex";
    const QString namesFile = testsupport::freshFolder("names") + "/nlst.txt";
    writeFile(namesFile, QByteArray("xmcu9999/../../x.hex\r\n../xmcu9998.hex\r\nxmcu9997\x01.hex\r\n"
                                    "..\\xmcu9996.hex\r\nxmcu9995\x85.hex\r\nxmcu9994\x9f.hex\r\n") +
                             hugeVersion.toLatin1() + "\r\nxmcu99999999999999999999.hex\r\nxmcu0125.hex\r\n");
    FtpServer::Options options;
    options.namesFile = namesFile;
    FtpServer server(FtpServer::Kind::Pyftpdlib, site.root, options);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    StatusRecorder shown(false);
    CopyJob job;
    job.run(server.port());
    ASSERT_TRUE(job.listed);
    // Names with "/", "\\", "..", control characters (C1 too) are passed
    // over, and so are versions no count holds: the real file is chosen.
    EXPECT_EQ(job.count, 1);
    EXPECT_EQ(FTP::strFileName, "xmcu0125.hex");
    EXPECT_EQ(job.files(), QStringList({"xmcu0125.hex"}));
    EXPECT_EQ(QDir(job.parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"QM27DT Firmware"}));
    EXPECT_EQ(shown.count("\"xmcu99999999999999999999.hex\" passed over: its version number is too large."), 1);
    EXPECT_EQ(shown.count("\"" + hugeVersion + "\" passed over: its version number is too large."), 1);
}

TEST(FirmwareServerNames, APlainNameOfAnyLengthCanBeFetched)
{
    // 250 characters: the temporary names must still fit the 255-byte limit.
    const QString name = "xmcu" + QString(239, '0') + "201.hex";
    ASSERT_EQ(name.size(), 250);
    FirmwareSite site;
    const QByteArray hex = site.put(name, firmwareHex(2048, 12));
    FtpServer server(FtpServer::Kind::Vsftpd, site.root);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    CopyJob job;
    job.run(server.port());
    ASSERT_TRUE(job.listed);
    EXPECT_TRUE(FTP::lastHexVersionCopied());
    EXPECT_EQ(job.files(), QStringList({name}));
    EXPECT_EQ(readFile(job.folder + "/" + name), hex);
}

TEST(FirmwareServerNames, IntelHexWithNothingForTheModuleIsNoFirmware)
{
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"only the end record", ":00000001FF\r\n"},
        {"a web page", "<html><body>Moved: :00000001FF</body></html>\r\n"},
        {"data outside the image", ":10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareSite site;
        site.put("xmcu0300.hex", c.content);
        FtpServer server(FtpServer::Kind::Vsftpd, site.root);
        ASSERT_TRUE(server.started()) << server.failure().toStdString();
        CopyJob job;
        writeFile(job.folder + "/xmcu0200.hex", "the real firmware");
        job.localVersion = "0200";
        job.run(server.port());
        ASSERT_TRUE(job.listed);
        EXPECT_FALSE(FTP::lastHexVersionCopied());
        EXPECT_EQ(job.files(), QStringList({"xmcu0200.hex"}));
    }
}

TEST(FirmwareServerNames, AFirmwareDownloadPastTheBoundIsRefusedAsItArrives)
{
    // Filler lines and then a real image: sound Intel HEX, but no firmware
    // file is anywhere near this size.
    QByteArray hex;
    const QByteArray filler = ":00000003FD\r\n";
    while (hex.size() <= FTP::kMaxFirmwareBytes)
        hex += filler;
    hex += firmwareHex(2048, 13);
    // Cut after the server sent it all (its 226 may already have come) and
    // while a throttled server is still sending.
    for (int throttle : {0, 8000000}) {
        SCOPED_TRACE(throttle);
        FirmwareSite site;
        site.put("xmcu0400.hex", hex);
        site.put("qm27DTfwnotes.rtf", "{\\rtf1 notes}");
        FtpServer::Options options;
        options.throttle = throttle;
        FtpServer server(FtpServer::Kind::Pyftpdlib, site.root, options);
        ASSERT_TRUE(server.started()) << server.failure().toStdString();
        StatusRecorder shown(true);
        CopyJob job;
        job.run(server.port());
        ASSERT_TRUE(job.listed);
        // A download that failed ends the tries, as any failed download does.
        EXPECT_EQ(job.count, 1);
        EXPECT_FALSE(FTP::lastHexVersionCopied());
        const QString refusal =
            "Error: \"xmcu0400.hex\" is larger than " + QString::number(FTP::kMaxFirmwareBytes) + " bytes.";
        EXPECT_EQ(shown.count(refusal), 1) << shown.joined().toStdString();
        // The notes still come over the same connection after the refusal: the
        // late answer of the refused download is not taken as theirs.
        EXPECT_EQ(job.files(), QStringList({"qm27DTfwnotes.rtf"}));
    }
}

TEST(FirmwareServerNames, AnEndlessNameListEndsWithAnError)
{
    FirmwareSite site;
    site.put("xmcu0125.hex", firmwareHex(2048, 14));
    const QString namesFile = testsupport::freshFolder("names") + "/nlst.txt";
    QByteArray names;
    for (int i = 0; i <= ftp::kMaxNameListNames; ++i)
        names += "file" + QByteArray::number(i) + "\r\n";
    writeFile(namesFile, names);
    FtpServer::Options options;
    options.namesFile = namesFile;
    FtpServer server(FtpServer::Kind::Pyftpdlib, site.root, options);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    StatusRecorder shown(true);
    FTP::FirmwareServerHost = "127.0.0.1:" + QString::number(server.port());
    ASSERT_TRUE(FTP::FTPLogon());
    ASSERT_TRUE(FTP::FTPChangeDir("/QM27DT/firmware"));
    EXPECT_EQ(FTP::FTPGetDirectory(), "ERROR");
    EXPECT_EQ(shown.count(ftp::listTooLong(ftp::kMaxNameListNames, ftp::kMaxNameListBytes)), 1);
    // The connection is still good for the next operation.
    EXPECT_TRUE(FTP::FTPChangeDir("/QM27DT"));
    FTP::FTPLogoff();
}

TEST(FirmwareServerNames, StaleTemporariesAreRemovedAndNothingElse)
{
    // The folder may be the home folder: only the names the firmware and
    // release-notes downloads make go, whatever else looks like them.
    const QString folder = testsupport::freshFolder("stale");
    for (const char* name :
         {".xmcu0200.hex.unverified", ".xmcu0200.hex.a1B2c3.part", ".qm27DTfwnotes.rtf.Zx81Qa.part",
          "..xmcu0200.hex.unverified.q1W2e3.part", ".XMCU0201.HEX.unverified", "xmcu0200.hex", ".hidden-notes",
          "keep.part", "notes.unverified.txt", ".my-notes.part", ".my-notes.abcdef.part", ".report.pdf.unverified",
          ".qm27DTfwnotes.rtf.part", ".xmcu0200.hex.toolong7.part", ".xmcu.hex.unverified"})
        writeFile(folder + "/" + name, "x");
    FTP::removeStaleTemporaries(folder);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({".hidden-notes", ".my-notes.abcdef.part", ".my-notes.part", ".qm27DTfwnotes.rtf.part",
                           ".report.pdf.unverified", ".xmcu.hex.unverified", ".xmcu0200.hex.toolong7.part", "keep.part",
                           "notes.unverified.txt", "xmcu0200.hex"}));
}

TEST(FirmwareServerNames, ConnectionCutMidDownloadLeavesNoFile)
{
    FirmwareSite site;
    site.put("xmcu0200.hex", firmwareHex(24000, 8));
    FtpServer::Options options;
    options.throttle = 20000;  // bytes a second: the download takes a few seconds
    FtpServer server(FtpServer::Kind::Pyftpdlib, site.root, options);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    CopyJob job;
    // Cut once the firmware file was asked for: the throttled server is then
    // seconds away from sending all of it.
    QTimer cut;
    QObject::connect(&cut, &QTimer::timeout, [&] {
        if (Globals::mRETR) {
            cut.stop();
            server.kill();
        }
    });
    cut.start(5);
    job.run(server.port());
    ASSERT_TRUE(job.listed);
    EXPECT_EQ(job.count, 1);
    EXPECT_FALSE(FTP::lastHexVersionCopied());
    EXPECT_TRUE(job.files().isEmpty()) << job.files().join(',').toStdString();
}

TEST(FirmwareServerTls, OnlyAVerifiedServerWithProtectedDataIsUsed)
{
    // The site's certificate is trusted (its own CA file), one for another
    // host name is trusted but names the wrong server, and an unknown
    // self-signed one is not trusted at all.
    const TestCertificate wrongHost = certificateFor(QStringLiteral("firmware.example"));
    const struct {
        const char* name;
        TestCertificate served;
        QString trusted;
        bool works;
    } cases[] = {
        {"trusted certificate", testCertificate(), testCertificate().certFile, true},
        {"self-signed certificate", testCertificate(), QString(), false},
        {"wrong host name", wrongHost, wrongHost.certFile, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareSite site;
        const QByteArray hex = site.put("xmcu0500.hex", firmwareHex(2048, 15));
        FtpServer::Options options;
        options.tls = true;
        options.certificate = c.served;
        FtpServer server(FtpServer::Kind::Vsftpd, site.root, options);
        ASSERT_TRUE(server.started()) << server.failure().toStdString();
        FTP::FirmwareServerTls = true;
        FTP::FirmwareServerCaFile = c.trusted;
        CopyJob job;
        if (c.works) {
            job.run(server.port());
            ASSERT_TRUE(job.listed);
            EXPECT_TRUE(FTP::lastHexVersionCopied());
            EXPECT_EQ(readFile(job.folder + "/xmcu0500.hex"), hex);
            EXPECT_TRUE(FTP::Session() && FTP::Session()->dataProtection());
        } else {
            StatusRecorder shown(true);
            FTP::FirmwareServerHost = "127.0.0.1:" + QString::number(server.port());
            EXPECT_FALSE(FTP::FTPLogon());
            EXPECT_FALSE(shown.contains("USER anonymous")) << shown.joined().toStdString();
            EXPECT_TRUE(job.files().isEmpty());
        }
        FTP::FirmwareServerTls = false;
        FTP::FirmwareServerCaFile.clear();
    }
}

namespace {

// The largest file in folder, looked at every millisecond and at each status
// line while the job runs (each status line lets events run).
class LargestFileWatch : public StatusRecorder {
public:
    LargestFileWatch(const QString& folder, bool verbose) : StatusRecorder(verbose), m_folder(folder)
    {
        QObject::connect(&m_sampler, &QTimer::timeout, [this] { sample(); });
        m_sampler.start(1);
    }
    void SetStatus() override
    {
        StatusRecorder::SetStatus();
        sample();
    }
    qint64 largest = 0;

private:
    void sample()
    {
        for (const QFileInfo& f : QDir(m_folder).entryInfoList(QDir::Files | QDir::Hidden))
            largest = std::max(largest, f.size());
    }
    QString m_folder;
    QTimer m_sampler;
};

}  // namespace

TEST(FirmwareServerNames, ReleaseNotesPastTheirBoundAreRefusedAsTheyArriveAndNotKept)
{
    // A real server with notes of 300 MB (a sparse file), and a scripted one
    // whose notes never end. Either way the firmware arrives whole, the notes
    // are refused at their bound with the firmware's kind of text, no file in
    // the folder ever holds more than the bound, and the reason is logged
    // with verbose logging off.
    const QByteArray firmware = firmwareHex(4096, 21);
    const QString refusal = "Unable to copy file \"qm27DTfwnotes.rtf\". Error: \"qm27DTfwnotes.rtf\" is larger than " +
                            QString::number(FTP::kMaxReleaseNotesBytes) + " bytes.";
    const auto check = [&](const CopyJob& job, const LargestFileWatch& watch) {
        EXPECT_EQ(job.count, 1);
        EXPECT_TRUE(FTP::lastHexVersionCopied());
        EXPECT_EQ(job.files(), QStringList({"xmcu0300.hex"})) << watch.joined().toStdString();
        EXPECT_EQ(readFile(job.folder + "/xmcu0300.hex"), firmware);
        EXPECT_EQ(watch.count(refusal), 1) << watch.joined().toStdString();
        EXPECT_LE(watch.largest, FTP::kMaxReleaseNotesBytes);
    };
    {
        SCOPED_TRACE("300 MB on pyftpdlib");
        FirmwareSite site;
        site.put("xmcu0300.hex", firmware);
        QFile notes(site.dir + "/qm27DTfwnotes.rtf");
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        ASSERT_TRUE(notes.resize(qint64(300) * 1024 * 1024));
        notes.close();
        FtpServer server(FtpServer::Kind::Pyftpdlib, site.root);
        ASSERT_TRUE(server.started()) << server.failure().toStdString();
        CopyJob job;
        LargestFileWatch watch(job.folder, false);
        job.run(server.port());
        ASSERT_TRUE(job.listed);
        check(job, watch);
    }
    {
        SCOPED_TRACE("endless notes");
        ScriptedSite site;
        site.retr = [&](const QString& name) {
            site.peer.send("150 here it comes\r\n");
            if (name == "qm27DTfwnotes.rtf") {
                site.peer.flood(QByteArray(64 * 1024, '{'), true);
                return;
            }
            QTimer::singleShot(20, &site.peer, [&] {
                site.peer.sendData(firmware);
                site.peer.closeData();
                site.peer.send("226 done\r\n");
            });
        };
        site.abor = [&] {
            site.peer.stopFlood();
            site.peer.send("225 No transfer to abort.\r\n");
        };
        CopyJob job;
        LargestFileWatch watch(job.folder, false);
        job.run(site.peer.port());
        site.peer.stopFlood();
        ASSERT_TRUE(job.listed);
        check(job, watch);
    }
}

// A server that refuses NLST without an argument (as Twisted's does, 500) is
// asked "NLST ." for the same names before the job gives up.
TEST(FirmwareServerNames, ARefusedBareNameListIsAskedAgainForTheDirectory)
{
    FirmwareSite site;
    const QByteArray newest = site.put("xmcu0125.hex", firmwareHex(3000, 4));
    site.put("qm27DTfwnotes.rtf", "{\\rtf1 notes}");
    FtpServer::Options options;
    options.refuseBareNlst = true;
    FtpServer server(FtpServer::Kind::Pyftpdlib, site.root, options);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    StatusRecorder log(true);
    CopyJob job;
    job.localVersion = "0124";
    job.run(server.port());
    ASSERT_TRUE(job.listed);
    EXPECT_EQ(job.count, 1);
    EXPECT_EQ(readFile(job.folder + "/xmcu0125.hex"), newest);
    const qsizetype bare = log.lines.indexOf("NLST");
    ASSERT_GE(bare, 0) << log.joined().toStdString();
    EXPECT_GT(log.lines.indexOf("NLST .", bare), bare) << log.joined().toStdString();
}
