// The tree walks against a server that refuses "LIST -a" (pyftpdlib bent to
// answer 500 for an unknown option, or 550 for "-a" taken as a path) but
// lists plain: the folder is listed again with plain LIST, the connection
// remembers it, and the tree arrives whole. A directory whose plain listing
// is refused too ends as it always did, with the server's own words.

#include "TreeFixtures.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace testsupport;
using namespace treetest;

TEST(PlainListings, ATreeFromAServerThatRefusesListAllComesWhole)
{
    const QString root = serverRoot("plain-srv");
    makeFile(root, "R/a", "alpha");
    makeFile(root, "R/.env", "dot file");
    makeFile(root, "R/S/b", randomBytes(70000, 7));
    makeFile(root, "R/S/T/c", "");
    makeFile(root, "R/S/u v-w.x", "spaces, dashes, dots");
    makeFolder(root, "R/E");
    const Snapshot served = below(snapshot(root), "R/");
    for (const int refusal : {500, 550}) {
        FtpServer::Options options;
        options.refuseListOptions = refusal;
        FtpServer server(FtpServer::Kind::Pyftpdlib, root, options);
        ASSERT_TRUE(server.started()) << server.failure().toStdString();
        for (const bool ownSession : {false, true}) {
            for (const bool passive : {true, false}) {
                SCOPED_TRACE(std::to_string(refusal) + (ownSession ? ", own session" : ", open connection") +
                             (passive ? ", passive" : ", active"));
                const QString local = freshFolder("plain-local");
                SessionClient<> t(server.port());
                if (!passive)
                    activeMode(*t.session);
                if (!ownSession) {
                    ASSERT_TRUE(t.logon()) << t.why();
                    t.clear();
                }
                ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
                    s.SetServerDirectoryPathName("/R");
                    s.SetLocalDirectoryPathName(local + "/");
                    ownSession ? s.StartGetDir() : s.GetDir();
                })) << t.why();
                EXPECT_EQ(t.status->successes, QStringList{"Directory Transfer Complete."});
                EXPECT_TRUE(below(snapshot(local), "R/") == served)
                    << diff(served, below(snapshot(local), "R/")).toStdString();
                // -a is asked once; each of the four folders is listed plain.
                const QStringList commands = t.commands();
                EXPECT_EQ(commands.count("LIST -a"), 1) << commands.join('|').toStdString();
                EXPECT_EQ(commands.count("LIST"), 4) << commands.join('|').toStdString();
                EXPECT_TRUE(t.status->errors.isEmpty()) << t.why();
                if (!ownSession) {
                    // The connection still knows: a second walk lists plain at once.
                    t.clear();
                    const QString again = freshFolder("plain-again");
                    ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
                        s.SetServerDirectoryPathName("/R");
                        s.SetLocalDirectoryPathName(again + "/");
                        s.GetDir();
                    })) << t.why();
                    EXPECT_TRUE(below(snapshot(again), "R/") == served)
                        << diff(served, below(snapshot(again), "R/")).toStdString();
                    EXPECT_FALSE(t.commands().contains("LIST -a")) << t.commands().join('|').toStdString();
                }
            }
        }
    }
}

// A directory the server will not list at all is the walk's end, with the
// server's reply as its text, whichever listing it refused last; a 4xx to
// LIST -a (try later) is taken as it comes, with no second listing. Nothing
// of the tree is made but its top folder, and the connection does not take
// such a server for one that refuses -a.
TEST(PlainListings, ADirectoryNoListingCanReadEndsTheWalkAsBefore)
{
    struct Case {
        const char* reply;
        bool plainAsked;
    };
    const Case cases[] = {
        {"550 No such file or directory.", true}, {"500 Unknown command.", true}, {"450 Try again later.", false}};
    const QString root = serverRoot("unlisted-srv");
    makeFile(root, "R/a", "alpha");
    for (const Case& c : cases) {
        FtpServer::Options options;
        options.listReply = QString::fromLatin1(c.reply);
        FtpServer server(FtpServer::Kind::Pyftpdlib, root, options);
        ASSERT_TRUE(server.started()) << server.failure().toStdString();
        for (const bool passive : {true, false}) {
            SCOPED_TRACE(std::string(c.reply) + (passive ? ", passive" : ", active"));
            const QString local = freshFolder("unlisted-local");
            SessionClient<> t(server.port());
            if (!passive)
                activeMode(*t.session);
            ASSERT_TRUE(t.logon()) << t.why();
            for (int round = 0; round < 2; ++round) {
                t.clear();
                EXPECT_FALSE(t.run([&](FTPSessionClass& s) {
                    s.SetServerDirectoryPathName("/R");
                    s.SetLocalDirectoryPathName(local + "/");
                    s.GetDir();
                }));
                EXPECT_EQ(t.lastError(), QStringLiteral("Error: ") + c.reply);
                const QStringList commands = t.commands();
                EXPECT_EQ(commands.count("LIST -a"), 1) << commands.join('|').toStdString();
                EXPECT_EQ(commands.contains("LIST"), c.plainAsked) << commands.join('|').toStdString();
                EXPECT_EQ(commands.filter(QRegularExpression("^RETR")).size(), 0);
                EXPECT_TRUE(snapshot(local) == Snapshot({{"R", "<dir>"}})) << diff({}, snapshot(local)).toStdString();
            }
            // The session goes on: the refusal's own reply was read.
            t.clear();
            EXPECT_TRUE(t.run([](FTPSessionClass& s) { s.GetWorkingDir(); })) << t.why();
        }
    }
}

// The deletion walks the same listings: against a server that refuses -a
// it deletes the whole tree, dot files and links included, and nothing
// beside it.
TEST(PlainListings, ADeletionOnAServerThatRefusesListAllTakesTheWholeTree)
{
    for (const int refusal : {500, 550}) {
        SCOPED_TRACE(refusal);
        const QString root = serverRoot("plain-del");
        makeFile(root, "x/T/a", "a");
        makeFile(root, "x/T/.hidden", "h");
        makeFile(root, "x/T/S/.env", "e");
        makeFile(root, "x/T/S/U/c", "ccc");
        makeLink(root, "x/T/S/link", "../../keep");
        makeFile(root, "x/keep", "outside");
        openForWriting(root, "x", true);
        FtpServer::Options options;
        options.writable = true;
        options.refuseListOptions = refusal;
        FtpServer server(FtpServer::Kind::Pyftpdlib, root, options);
        ASSERT_TRUE(server.started()) << server.failure().toStdString();
        SessionClient<> t(server.port());
        ASSERT_TRUE(t.logon()) << t.why();
        ASSERT_TRUE(t.cwd("/x/T")) << t.why();
        t.clear();
        ASSERT_TRUE(t.run([](FTPSessionClass& s) { s.DeleteDir(); })) << t.why();
        EXPECT_TRUE(snapshot(root) == Snapshot({{"x", "<dir>"}, {"x/keep", "outside"}}))
            << diff({{"x", "<dir>"}, {"x/keep", "outside"}}, snapshot(root)).toStdString();
        EXPECT_EQ(t.commands().count("LIST -a"), 1) << t.commands().join('|').toStdString();
    }
}
