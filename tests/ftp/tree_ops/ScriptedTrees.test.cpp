// What no real server sends: listings with names that are paths ("..",
// "../x", "a/b", "x/.."), a listing cut off mid-line, a listing whose 226
// comes before its data. A scripted peer plays the server.

#include "TreeFixtures.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace testsupport;
using namespace treetest;

namespace {

// Serves one directory /R whose listing is `listing` and whose files all
// hold "hello"; `lateData` sends the 226 before the listing's data.
void serveTree(ScriptedPeer& peer, const QByteArray& listing, bool lateData)
{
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
            const QByteArray body = c.startsWith("RETR") ? QByteArray("hello") : listing;
            waitUntil([&peer] { return peer.dataConnected(); });
            reply("150 here it comes");
            if (lateData) {
                reply("226 done");
                peer.sendData(body);
                peer.closeData();
            } else {
                peer.sendData(body);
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
        Session t(peer.port());
        ASSERT_TRUE(t.logon());
        const Snapshot before = snapshot(top);
        ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName("/R");
            s.SetLocalDirectoryPathName(top + "/dst/");
            QDir().mkpath(top + "/dst");
            s.GetDir();
        })) << t.lastError().toStdString();
        EXPECT_EQ(peer.commands.filter("RETR"), QStringList{"RETR /R/ok.txt"});
        Snapshot want = before;
        want["dst"] = "<dir>";
        want["dst/R"] = "<dir>";
        want["dst/R/ok.txt"] = "hello";
        EXPECT_TRUE(snapshot(top) == want) << diff(want, snapshot(top)).toStdString();
        const QStringList skips = t.status->statuses.filter("Skipped");
        EXPECT_EQ(skips, QStringList({"Skipped an incomplete listing line in /R", "Skipped (not a plain name): /R/../x",
                                      "Skipped (not a plain name): /R/a/b", "Skipped (not a plain name): /R/x/.."}));
    }
}
