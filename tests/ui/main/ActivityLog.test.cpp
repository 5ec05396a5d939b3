// The activity log under a flood of lines: it keeps the newest lines up to
// its bound, and the start of a long one; and a copy job whose server floods it with preliminary replies,
// verbose logging on, still ends at the operation deadline.
#include "tests/support/MainWindowFixture.h"

#include "ftp/core/FTP.h"
#include "tests/support/FtpPeers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTextDocument>

using namespace std::chrono_literals;

TEST_F(MainWindowTest, TheActivityLogKeepsItsNewestTenThousandLinesAndTheStartOfALongOne)
{
    Window1& w = openReady();
    Globals::m_Verbose = true;
    for (int i = 1; i <= 10100; ++i)
        Globals::SetStatusText("line " + QString::number(i), true);
    QStringList lines = logLines(w);
    ASSERT_EQ(lines.size(), 10000);
    EXPECT_EQ(lines.first(), "line 101");
    EXPECT_EQ(lines.last(), "line 10100");
    // A reply line may be 64 KB: the log shows its start.
    const QString reply = "150 " + QString(65000, 'x');
    Globals::SetStatusText(reply, true);
    EXPECT_EQ(Globals::m_StatusMsg, reply);
    lines = logLines(w);
    ASSERT_EQ(lines.size(), 10000);
    EXPECT_EQ(lines.last(), reply.left(4096) + "...");
}

TEST_F(MainWindowTest, AVerboseCopyJobFloodedWithPreliminaryRepliesEndsAtTheDeadline)
{
    struct DeadlineGuard {
        std::chrono::milliseconds old = FTP::OperationDeadline;
        ~DeadlineGuard() { FTP::OperationDeadline = old; }
    } guard;
    FTP::OperationDeadline = 2s;
    testsupport::ScriptedSite site;
    testsupport::ScriptedPeer& peer = site.peer;
    QElapsedTimer sinceList;
    site.nlst = [&] {
        sinceList.start();
        peer.flood(QByteArray("150 Here comes the directory listing.\r\n").repeated(1000));
    };
    const QString folder = testsupport::freshFolder("flooded") + "/";
    writePrefs("First\n1\nVerbose\ntrue\nFolderPath\n" + folder.toUtf8() +
               "\nFirmwareServerHost\n127.0.0.1:" + QByteArray::number(peer.port()) + "\n");
    Window1& w = open();
    ASSERT_TRUE(Globals::m_Verbose);
    fx.messages.clear();
    w.CopyNewFilesButton->click();
    ASSERT_TRUE(testsupport::waitUntil([&w] { return w.CopyNewFilesButton->isEnabled(); }, 60s));
    peer.stopFlood();
    ASSERT_TRUE(sinceList.isValid()) << peer.commands.join(" | ").toStdString();
    // The flood never ends by itself: a deadline that doesn't hold runs to
    // the wait's minute, while a busy machine only stretches the 2 s a little.
    EXPECT_LT(sinceList.elapsed(), 10000);
    EXPECT_EQ(fx.messages, QStringList{"Error getting directory listing from ftp server."});
    const QStringList lines = logLines(w);
    EXPECT_TRUE(lines.contains("Error: The operation did not end within 2 seconds. Ending session."))
        << lines.mid(lines.size() - 5).join(" | ").toStdString();
    EXPECT_GT(lines.count("150 Here comes the directory listing."), 100);
    EXPECT_LE(w.StatusField->document()->blockCount(), 10001);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
