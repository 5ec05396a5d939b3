// Hostile trees on real servers: names that are not plain names, links to
// the tree's own parent and to "/", a folder 40 levels deep, a name that
// holds a line end. Every file under the test's root is listed before and
// after each walk: only the target may change, and only with copies of
// the server's own files.

#include "TreeFixtures.h"

#include "ftp/tree_ops/TreeMachines.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace testsupport;
using namespace treetest;

namespace {

// The hostile tree H inside srv/, and things outside it a walk must not touch.
void makeHostileTree(const QString& top, bool withLineEndName, bool latin1Name)
{
    makeFile(top, "srv/H/good.txt", "good");
    makeFile(top, "srv/H/back\\slash", "b");
    // pyftpdlib reads every name as UTF-8, so only vsftpd gets this one.
    if (latin1Name)
        makeFile(top, "srv/H/caf\xe9", "latin-1 byte name");
    makeLink(top, "srv/H/up", "..");
    makeLink(top, "srv/H/root", "/");
    makeLink(top, "srv/H/outside.txt", "../outside.txt");
    makeFolder(top, "srv/H/empty");
    QByteArray deep = "srv/H/deep";
    for (int i = 1; i <= 40; ++i)
        deep += "/" + QByteArray::number(i);
    makeFile(top, deep + "/bottom.txt", "forty levels down");
    if (withLineEndName)
        makeFile(top, "srv/H/x\r\nDELE y", "smuggled");
    makeFile(top, "srv/y", "must survive");
    makeFile(top, "srv/outside.txt", "must survive");
    makeFile(top, "dst/keep.txt", "local file beside the target");
}

}  // namespace

TEST(HostileTrees, DownloadWritesOnlyInsideTheTarget)
{
    for (bool lineEnd : {false, true}) {
        for (auto kind : {FtpServer::Kind::Vsftpd, FtpServer::Kind::Pyftpdlib}) {
            const QString top = serverRoot("hostile-dl");
            makeHostileTree(top, lineEnd, kind == FtpServer::Kind::Vsftpd);
            FtpServer server(kind, top + "/srv");
            ASSERT_TRUE(server.started()) << server.failure().toStdString();
            SCOPED_TRACE(server.name().toStdString() + (lineEnd ? " with a line end in a name" : ""));
            const Snapshot before = snapshot(top);
            SessionClient<> t(server.port());
            ASSERT_TRUE(t.logon());
            t.clear();
            const bool ok = t.run([&](FTPSessionClass& s) {
                s.SetServerDirectoryPathName("/H");
                s.SetLocalDirectoryPathName(top + "/dst/");
                s.GetDir();
            });
            const Snapshot after = snapshot(top);
            // Outside dst/H nothing changed.
            Snapshot rest = after;
            for (auto it = rest.begin(); it != rest.end();)
                it = it.key() == "dst/H" || it.key().startsWith("dst/H/") ? rest.erase(it) : std::next(it);
            EXPECT_TRUE(rest == before) << diff(before, rest).toStdString();
            // Inside it only the server's own files, byte for byte: no link
            // followed, no name that is not plain.
            const Snapshot got = below(after, "dst/H/");
            const Snapshot served = below(before, "srv/H/");
            for (auto it = got.begin(); it != got.end(); ++it) {
                // A server name's Latin-1 letters are the local name's UTF-8.
                const QByteArray key = QString::fromUtf8(it.key()).toLatin1();
                EXPECT_TRUE(served.contains(key)) << it.key().toStdString();
                EXPECT_EQ(served.value(key), it.value()) << it.key().toStdString();
                EXPECT_FALSE(it.value().startsWith("-> ")) << it.key().toStdString();
            }
            EXPECT_FALSE(got.contains("up"));
            EXPECT_FALSE(got.contains("root"));
            EXPECT_FALSE(got.contains("outside.txt"));
            EXPECT_FALSE(got.contains("back\\slash"));
            const QStringList skips = t.status->skipped;
            EXPECT_EQ(skips.filter("(link)").size(), 3) << skips.join('\n').toStdString();
            EXPECT_EQ(skips.filter("(not a plain name): /H/back\\slash").size(), 1) << skips.join('\n').toStdString();
            // Whatever was left out, the walk says so in its end.
            EXPECT_FALSE(ok);
            if (!lineEnd) {
                EXPECT_EQ(t.lastError(), "Error: Directory transfer incomplete: 4 items skipped; see the log.")
                    << skips.join('\n').toStdString();
                EXPECT_EQ(got.value("deep/1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16/17/18/19/20/21/22/23/24/25/26/27/"
                                    "28/29/30/31/32/33/34/35/36/37/38/39/40/bottom.txt"),
                          "forty levels down");
                if (kind == FtpServer::Kind::Vsftpd) {
                    EXPECT_EQ(got.value("caf\xc3\xa9"), "latin-1 byte name");
                }
                EXPECT_EQ(got.value("empty"), "<dir>");
            } else {
                // The listing line is cut at the line end: whatever the walk
                // makes of "x", it never sends a second command.
                EXPECT_TRUE(t.commands().filter("DELE").isEmpty());
            }
            server.kill();
            removeTree(top);
        }
    }
}

TEST(HostileTrees, DeletionNeverReachesPastTheTree)
{
    for (bool lineEnd : {false, true}) {
        for (auto kind : {FtpServer::Kind::Vsftpd, FtpServer::Kind::Pyftpdlib}) {
            const QString top = serverRoot("hostile-del");
            makeHostileTree(top, lineEnd, kind == FtpServer::Kind::Vsftpd);
            openForWriting(top + "/srv", "H");
            FtpServer::Options options;
            options.writable = true;
            FtpServer server(kind, top + "/srv", options);
            ASSERT_TRUE(server.started()) << server.failure().toStdString();
            SCOPED_TRACE(server.name().toStdString() + (lineEnd ? " with a line end in a name" : ""));
            const Snapshot before = snapshot(top);
            SessionClient<> t(server.port());
            ASSERT_TRUE(t.logon());
            ASSERT_TRUE(t.cwd(QStringLiteral("/H")));
            t.clear();
            const bool ok = t.run([](FTPSessionClass& s) { s.DeleteDir(); });
            const Snapshot after = snapshot(top);
            Snapshot outside = before;
            for (auto it = outside.begin(); it != outside.end();)
                it = it.key() == "srv/H" || it.key().startsWith("srv/H/") ? outside.erase(it) : std::next(it);
            Snapshot afterOutside = after;
            for (auto it = afterOutside.begin(); it != afterOutside.end();)
                it = it.key() == "srv/H" || it.key().startsWith("srv/H/") ? afterOutside.erase(it) : std::next(it);
            EXPECT_TRUE(afterOutside == outside) << diff(outside, afterOutside).toStdString();
            EXPECT_TRUE(t.commands().filter(QRegularExpression("^CWD /H/(up|root)")).isEmpty());
            EXPECT_TRUE(t.commands().filter("DELE /H/y").isEmpty());
            EXPECT_FALSE(ok);
            if (!lineEnd && kind == FtpServer::Kind::Vsftpd) {
                // Links go as names; their targets stay. A backslash is just
                // a character of a name here: that file goes too. Only H
                // itself stays, as vsftpd's root may not be writable.
                EXPECT_EQ(t.lastError(), "Error: 550 Remove directory operation failed.");
                EXPECT_TRUE(t.commands().contains("DELE /H/up"));
                EXPECT_TRUE(t.commands().contains("DELE /H/root"));
                EXPECT_TRUE(t.commands().contains("DELE /H/back\\slash"));
                EXPECT_TRUE(t.commands().contains("RMD /H/deep/1"));
                EXPECT_TRUE(below(after, "srv/H/").isEmpty()) << diff({}, below(after, "srv/H/")).toStdString();
            } else {
                // pyftpdlib refuses to delete a link that points out of its
                // root ("550 ... outside the user's root directory"), and the
                // name with a line end is read as a name that is not there:
                // either ends the walk with an error.
                EXPECT_TRUE(t.lastError().startsWith("Error: ")) << t.lastError().toStdString();
            }
            server.kill();
            removeTree(top);
        }
    }
}

TEST(HostileTrees, WalksAreBounded)
{
    const QString top = serverRoot("hostile-bound");
    makeHostileTree(top, false, true);
    FtpServer server(FtpServer::Kind::Vsftpd, top + "/srv");
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    struct Case {
        TreeLimits limits;
        const char* error;
    };
    const Case cases[] = {
        {{10, 1000}, "Error: The tree is deeper than 10 levels at /H/deep/1/2/3/4/5/6/7/8/9/10"},
        {{64, 5}, "Error: The tree holds more than 5 entries."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        setTreeLimits(c.limits);
        SessionClient<> t(server.port());
        ASSERT_TRUE(t.logon());
        EXPECT_FALSE(t.run([&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName("/H");
            s.SetLocalDirectoryPathName(top + "/dst/");
            s.GetDir();
        }));
        EXPECT_EQ(t.lastError(), QString(c.error));
    }
    setTreeLimits({});
    server.kill();
    removeTree(top);
}
