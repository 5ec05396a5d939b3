// What no real server sends: listings with names that are paths ("..",
// "../x", "a/b", "x/.."), a listing cut off mid-line, a listing whose 226
// comes before its data, a listing that never ends. A scripted peer plays
// the server.

#include "TreeFixtures.h"

#include "ftp/core/FTPDataSocket.h"
#include "ftp/core/FTPWire.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

using namespace testsupport;
using namespace treetest;

namespace {

// Serves one directory /R whose listing is `listing` and whose files all
// hold "hello"; `lateData` sends the 226 before the listing's data.
void serveTree(ScriptedPeer& peer, const QByteArray& listing, bool lateData)
{
    // Stored in the peer and called long after serveTree has returned, so `listing` and `lateData`
    // are captured by value; only the peer, which holds the handler, is taken by reference.
    peer.onCommand = [&peer, listing, lateData](const QString& c) {
        auto reply = [&peer](const char* line) { peer.send(QByteArray(line) + "\r\n"); };
        if (c.startsWith("USER"))
            reply("331 password please");
        else if (c.startsWith("PASS"))
            reply("230 logged on");
        else if (c == "PASV")
            peer.send(peer.passiveReply());
        else if (c.startsWith("CWD "))
            reply("250 ok");
        else if (c == "PWD")
            reply("257 \"/R\" is the current directory");
        else if (c.startsWith("TYPE") || c == "NOOP")
            reply("200 ok");
        else if (c == "CDUP")
            reply("250 ok");
        else if (c == "LIST -a" || c.startsWith("RETR ")) {
            // Folder listings and file downloads share this branch, so `lateData` reorders the
            // final reply of every RETR as well as that of the LIST.
            const QByteArray body = c.startsWith("RETR") ? QByteArray("hello") : listing;
            // The command can arrive before the client's data connection does; without the wait
            // there might be nothing to send the body on.
            waitUntil([&peer] { return peer.dataConnected(); });
            reply("150 here it comes");
            if (lateData) {
                reply("226 done");
                peer.sendData(body);
                peer.closeData();
            } else {
                peer.sendData(body);
                // Closing the connection is what marks the end of the body in FTP's stream mode,
                // so here the 226 follows a finished transfer, while in the other branch it
                // overtakes even the first byte.
                peer.closeData();
                reply("226 done");
            }
        } else
            reply("500 not in the script");
    };
}

}  // namespace

TEST(ScriptedTrees, NamesThatArePathsAreSkipped)
{
    // Seven lines, one download: "." and ".." are dropped without a word, three names contain a
    // slash and are skipped as no plain names, and the last line lacks its line end and so counts
    // as incomplete. That leaves ok.txt, and 3 + 1 = 4 skipped items.
    const QByteArray listing =
        "drwxr-xr-x 2 ftp ftp 4096 Jan 5 09:00 .\r\n"
        "drwxr-xr-x 2 ftp ftp 4096 Jan 5 09:00 ..\r\n"
        "-rw-r--r-- 1 ftp ftp 5 Jan 5 09:00 ../x\r\n"
        "-rw-r--r-- 1 ftp ftp 5 Jan 5 09:00 a/b\r\n"
        "drwxr-xr-x 2 ftp ftp 4096 Jan 5 09:00 x/..\r\n"
        "-rw-r--r-- 1 ftp ftp 5 Jan 5 09:00 ok.txt\r\n"
        "-rw-r--r-- 1 ftp ftp 5 Jan 5 09:00 cut-mid-li";
    for (bool lateData : {false, true}) {
        SCOPED_TRACE(lateData ? "226 before the data" : "226 after the data");
        const QString top = serverRoot("scripted");
        makeFile(top, "keep", "k");
        ScriptedPeer peer;
        serveTree(peer, listing, lateData);
        SessionClient<> t(peer.port());
        ASSERT_TRUE(t.logon());
        // Taken of `top`, one level above the download's target, so that a file written outside
        // dst would show up as a difference too. dst doesn't exist yet, which is why `want` adds
        // it below.
        const Snapshot before = snapshot(top);
        EXPECT_FALSE(t.run([&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName("/R");
            s.SetLocalDirectoryPathName(top + "/dst/");
            QDir().mkpath(top + "/dst");
            s.GetDir();
        }));
        EXPECT_EQ(t.lastError(), "Error: Directory transfer incomplete: 4 items skipped; see the log.");
        EXPECT_EQ(peer.commands.filter("RETR"), QStringList{"RETR /R/ok.txt"});
        Snapshot want = before;
        want["dst"] = "<dir>";
        want["dst/R"] = "<dir>";
        want["dst/R/ok.txt"] = "hello";
        EXPECT_TRUE(snapshot(top) == want) << diff(want, snapshot(top)).toStdString();
        const QStringList skips = t.status->skipped;
        // The order matters: the cut line stands last in the listing but is reported first, ahead
        // of the names, which follow in listing order.
        EXPECT_EQ(skips, QStringList({"Skipped an incomplete listing line in /R", "Skipped (not a plain name): /R/../x",
                                      "Skipped (not a plain name): /R/a/b", "Skipped (not a plain name): /R/x/.."}));
    }
}

TEST(ScriptedTrees, LinesThatAreNoEntriesAreCountedAndLogged)
{
    // ISO dates no parser form reads, an IIS name with a leading blank, and
    // a name of 4 MB; "total" and blank lines hold nothing to count.
    const QByteArray huge(4 << 20, 'n');
    // Two of these lines count as skipped, the ISO date and the huge name. In the IIS line one
    // blank after the size separates and the second belongs to the name, so the file is " one
    // lead.txt" on the server and on disk.
    const QByteArray listing =
        "total 12\r\n"
        "\r\n"
        "-rw-r--r-- 1 root root 1 2024-12-17 04:38 iso.txt\r\n"
        "11-16-05  05:08PM                    5  one lead.txt\r\n"
        "-rw-r--r-- 1 ftp ftp 5 Jan 5 09:00 " +
        huge +
        "\r\n"
        "-rw-r--r-- 1 ftp ftp 5 Jan 5 09:00 ok.txt\r\n";
    const QString top = serverRoot("scripted-odd");
    ScriptedPeer peer;
    serveTree(peer, listing, false);
    SessionClient<> t(peer.port());
    ASSERT_TRUE(t.logon());
    // Skips reach the activity log with verbose logging off.
    StatusRecorder log(false);
    EXPECT_FALSE(t.run([&](FTPSessionClass& s) {
        s.SetServerDirectoryPathName("/R");
        s.SetLocalDirectoryPathName(top + "/");
        s.GetDir();
    }));
    EXPECT_EQ(t.lastError(), "Error: Directory transfer incomplete: 2 items skipped; see the log.");
    QStringList retrieved = peer.commands.filter("RETR");
    // Sorted so that the test doesn't depend on the order of the downloads; the blank sorts before
    // "o".
    retrieved.sort();
    EXPECT_EQ(retrieved, QStringList({"RETR /R/ one lead.txt", "RETR /R/ok.txt"}));
    Snapshot want;
    want["R"] = "<dir>";
    want["R/ one lead.txt"] = "hello";
    want["R/ok.txt"] = "hello";
    EXPECT_TRUE(snapshot(top) == want) << diff(want, snapshot(top)).toStdString();
    const QStringList skips = t.status->skipped;
    // An ASSERT, since the lines below index into the list.
    ASSERT_EQ(skips.size(), 2) << skips.join('\n').toStdString();
    EXPECT_EQ(skips[0], "Skipped (unreadable listing line in /R): -rw-r--r-- 1 root root 1 2024-12-17 04:38 iso.txt");
    EXPECT_TRUE(skips[1].startsWith("Skipped (name longer than 255 bytes): /R/nnnn"))
        << skips[1].left(80).toStdString();
    // The name has 4,194,304 bytes, so a line under 300 characters shows that the message quotes
    // only its beginning.
    EXPECT_LT(skips[1].size(), 300);
    for (const QString& line : skips)
        EXPECT_TRUE(log.contains(line)) << line.left(80).toStdString();
}

TEST(ScriptedTrees, AnEndlessListingEndsTheWalkAtTheListingBound)
{
    // The listing's data keeps the inactivity timer from running out: only
    // the bound ends it, as it ends a plain listing.
    const QByteArray entries = QByteArray("-rw-r--r-- 1 ftp ftp 5 Jan 5 09:00 again-and-again.txt\r\n").repeated(1000);
    const qsizetype bound = 1 << 20;
    for (const bool deletion : {false, true}) {
        SCOPED_TRACE(deletion ? "StartDeleteDir" : "StartGetDir");
        const QString top = serverRoot("scripted-endless");
        ScriptedPeer peer;
        serveTree(peer, {}, false);
        // A copy of the plain script, taken before the handler is replaced; the new one passes on
        // everything but the listing.
        const auto scripted = peer.onCommand;
        peer.onCommand = [&peer, scripted, entries](const QString& c) {
            if (c != "LIST -a")
                return scripted(c);
            waitUntil([&peer] { return peer.dataConnected(); });
            peer.send("150 here it comes\r\n");
            // Neither a 226 nor a close follows, so nothing the peer sends tells the client that
            // the listing is over.
            peer.flood(entries, true);
            // Should the bound not hold, the test still ends.
            QTimer::singleShot(std::chrono::seconds(6), &peer, [&peer] { peer.stopFlood(); });
        };
        SessionClient<> t(peer.port());
        t.session->ListingMaxBytes = bound;
        qsizetype mostHeld = 0;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            if (const FTPDataSocket* data = t.session->dataSocket())
                mostHeld = std::max(mostHeld, data->FileData.size());
        });
        // Ticks while the walk's event loop runs, noting the most listing data the socket held at
        // any tick.
        sampler.start(1);
        QElapsedTimer took;
        took.start();
        EXPECT_FALSE(t.run([&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName("/R");
            s.SetLocalDirectoryPathName(top + "/");
            if (deletion)
                s.StartDeleteDir();
            else
                s.StartGetDir();
        }));
        peer.stopFlood();
        EXPECT_EQ(t.lastError(), ftp::listTooLong(ftp::kMaxListingLines, bound));
        EXPECT_LT(took.elapsed(), 10000);
        // Shows that the sampler did catch the listing under way; with nothing sampled, the upper
        // limit below would hold for no reason.
        EXPECT_GT(mostHeld, 0);
        EXPECT_LE(mostHeld, bound);
        EXPECT_EQ(t.session->commandSocket(), nullptr);
        const Snapshot left = snapshot(top);
        // A download may have made its folder R before the listing failed; no other entry may be
        // there.
        EXPECT_TRUE(left.isEmpty() || left.keys() == QList<QByteArray>{"R"}) << diff({}, left).toStdString();
        // One sum covers both turns: no name from the unfinished listing was deleted or fetched.
        EXPECT_EQ(peer.commands.filter("DELE").size() + peer.commands.filter("RETR").size(), 0);
    }
}
