// The tree operations on the open connection against vsftpd and pyftpdlib on
// loopback: each walk of a small tree with its command transcript and the trees
// compared byte for byte, and a round trip of a generated tree.

#include "TreeFixtures.h"

#include "ftp/tree_ops/TreeMachines.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace testsupport;
using namespace treetest;

namespace {

// A server that fails to start is reported here but still returned, since a fatal assertion cannot
// be used in a function that returns a value. Callers therefore assert started() themselves before
// they use the port.
std::unique_ptr<FtpServer> startServer(FtpServer::Kind kind, const QString& root, bool writable = false)
{
    FtpServer::Options options;
    options.writable = writable;
    auto server = std::make_unique<FtpServer>(kind, root, options);
    EXPECT_TRUE(server->started()) << server->failure().toStdString();
    return server;
}

// The closing "/" matters to the callers that compare or extend the path: the download puts a
// folder named after the server's directory below it.
QString localFolder(const QString& label) { return serverRoot(label) + QLatin1Char('/'); }

}  // namespace

// Downloads into a folder that already holds part of the tree: a file of the same name is
// replaced, and one the server does not have is left alone.
TEST(TreeDownload, WorkedExampleOnEachServer)
{
    const QString root = serverRoot("dl-root");
    makeFile(root, "R/a", "alpha");
    makeFile(root, "R/b", QByteArray(5000, 'b'));
    makeFile(root, "R/S/c", randomBytes(70000, 3));
    makeFile(root, "other.txt", "not part of the tree");
    for (auto kind : {FtpServer::Kind::Vsftpd, FtpServer::Kind::Pyftpdlib}) {
        auto server = startServer(kind, root);
        ASSERT_TRUE(server->started());
        SCOPED_TRACE(server->name().toStdString());
        const QString local = localFolder("dl-local");
        makeFile(local, "R/keep.txt", "stays");
        makeFile(local, "R/a", "old content is replaced");
        SessionClient<> t(server->port());
        ASSERT_TRUE(t.logon());
        // Drops what the logon recorded, so the transcript below starts with the walk's own first
        // command.
        t.clear();
        ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName("/R");
            s.SetLocalDirectoryPathName(local);
            s.GetDir();
        })) << t.lastError().toStdString();
        EXPECT_EQ(t.status->successes, QStringList{"Directory Transfer Complete."});
        // The expectation is the served tree plus the one local extra. "a" must therefore hold
        // "alpha" and not its old content, and other.txt, which lies outside R, is not part of it.
        Snapshot want = below(snapshot(root), "R/");
        want["keep.txt"] = "stays";
        const Snapshot got = below(snapshot(local), "R/");
        EXPECT_TRUE(got == want) << diff(want, got).toStdString();
        // The session's local path has moved into the folder the download made: it was given the
        // path up to "dl-local/" and ends with "dl-local/R/".
        EXPECT_EQ(t.session->GetLocalDirectoryPathName(), local + "R/");
        EXPECT_TRUE(t.session->DirList.empty());
        // Only vsftpd's listing order is relied on for a full transcript. The files of a folder
        // are fetched before its subfolder is entered, and each file has its own TYPE, PASV and
        // RETR. The first CDUP leaves S and the last leaves R, so the session ends in "/".
        if (kind == FtpServer::Kind::Vsftpd) {
            // vsftpd lists by name: a before b, so b is fetched first.
            EXPECT_EQ(t.commands(),
                      QStringList({"CWD /R", "PWD",  "PASV",        "LIST -a",  "TYPE I", "PASV", "RETR /R/b",
                                   "TYPE I", "PASV", "RETR /R/a",   "CWD /R/S", "PWD",    "PASV", "LIST -a",
                                   "TYPE I", "PASV", "RETR /R/S/c", "CDUP",     "PWD",    "CDUP"}));
        }
        // The session stays logged on for the next operation.
        t.clear();
        EXPECT_TRUE(t.run([](FTPSessionClass& s) { s.GetWorkingDir(); }));
    }
}

// One session runs two downloads in a row, the first passive and the second active, so the second
// also shows that the first left the connection usable.
TEST(TreeDownload, EmptyRootAndActiveMode)
{
    const QString root = serverRoot("dl-empty");
    makeFolder(root, "E");
    makeFile(root, "F/x", "x1");
    makeFile(root, "F/y", "y22");
    makeFile(root, "F/G/z", "z333");
    for (auto kind : {FtpServer::Kind::Vsftpd, FtpServer::Kind::Pyftpdlib}) {
        auto server = startServer(kind, root);
        ASSERT_TRUE(server->started());
        SCOPED_TRACE(server->name().toStdString());
        const QString local = localFolder("dl-empty-local");
        SessionClient<> t(server->port());
        ASSERT_TRUE(t.logon());
        t.clear();
        ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName("/E");
            s.SetLocalDirectoryPathName(local);
            s.GetDir();
        })) << t.lastError().toStdString();
        // An empty folder costs one listing and no transfer. With no names to order, the
        // transcript is the same on both servers.
        EXPECT_EQ(t.commands(), QStringList({"CWD /E", "PWD", "PASV", "LIST -a", "CDUP"}));
        // The folder is made locally even though nothing goes into it.
        EXPECT_TRUE(snapshot(local) == Snapshot({{"E", "<dir>"}}));

        // Active mode: the server connects back to the port each PORT names.
        t.clear();
        t.session->PassiveMode = false;
        // Below the kernel's ephemeral range, and free for the next few
        // listens (other tests run servers at the same time).
        const int first = freePortRun(8);
        ASSERT_GT(first, 0);
        // Both ends count, so first to first + 7 is the run of 8 asked for, enough for the five
        // data connections of this walk.
        t.session->SetDataPortRange(first, first + 7);
        t.session->DataPort = first;
        ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName("/F");
            s.SetLocalDirectoryPathName(local);
            s.GetDir();
        })) << t.lastError().toStdString();
        // Taking only what is below "F/" leaves out the folder E that the first download put in
        // the same place.
        const Snapshot want = below(snapshot(root), "F/");
        EXPECT_TRUE(below(snapshot(local), "F/") == want) << diff(want, below(snapshot(local), "F/")).toStdString();
        EXPECT_EQ(t.commands().filter("PORT ").size(), 5);  // two listings, three files
        t.session->PassiveMode = true;
    }
}

// vsftpd writes as the "ftp" user: the folders a test lets it change are
// opened to everyone.
TEST(TreeDeletion, WorkedExampleDeletesOnlyTheTree)
{
    for (auto kind : {FtpServer::Kind::Vsftpd, FtpServer::Kind::Pyftpdlib}) {
        // The tree is built again for each server, because the deletion uses it up.
        const QString root = serverRoot("del-root");
        makeFile(root, "x/T/a", "a");
        makeFile(root, "x/T/b", "bb");
        makeFolder(root, "x/T/S1");
        makeFile(root, "x/T/S2/c", "ccc");
        makeFile(root, "x/T/S2/.hidden", "h");
        makeFile(root, "x/keep", "outside");
        makeFile(root, "x/T2/keep", "a sibling whose name begins like the tree's");
        openForWriting(root, "x", true);
        auto server = startServer(kind, root, true);
        ASSERT_TRUE(server->started());
        SCOPED_TRACE(server->name().toStdString());
        SessionClient<> t(server->port());
        ASSERT_TRUE(t.logon());
        ASSERT_TRUE(t.cwd(QStringLiteral("/x/T")));
        Snapshot want = snapshot(root);
        // Takes the tree out of the picture made before the deletion, and what stays is what must
        // survive. The "/" in the prefix keeps "x/T2/keep", which a plain "x/T" would drop too.
        // erase returns the next entry, so the loop header has no step of its own.
        for (auto it = want.begin(); it != want.end();)
            it = it.key() == "x/T" || it.key().startsWith("x/T/") ? want.erase(it) : std::next(it);
        t.clear();
        // No directory is named here, so the walk deletes the one the session is in, /x/T after
        // the cwd above; the PWD that opens the transcript asks the server for it.
        ASSERT_TRUE(t.run([](FTPSessionClass& s) { s.DeleteDir(); })) << t.lastError().toStdString();
        EXPECT_EQ(t.status->successes, QStringList{"The directory has been deleted."});
        EXPECT_TRUE(snapshot(root) == want) << diff(want, snapshot(root)).toStdString();
        const QStringList c = t.commands();
        // A folder is removed only after its contents are gone and a CDUP has left it. The PWD
        // after each inner RMD asks where the session stands before the next step.
        if (kind == FtpServer::Kind::Vsftpd) {
            // vsftpd lists by name; the walk takes files and folders from the
            // end of the listing.
            EXPECT_EQ(c, QStringList({"PWD",
                                      "PASV",
                                      "LIST -a",
                                      "DELE /x/T/b",
                                      "DELE /x/T/a",
                                      "CWD /x/T/S2",
                                      "PWD",
                                      "PASV",
                                      "LIST -a",
                                      "DELE /x/T/S2/c",
                                      "DELE /x/T/S2/.hidden",
                                      "CDUP",
                                      "RMD /x/T/S2",
                                      "PWD",
                                      "CWD /x/T/S1",
                                      "PWD",
                                      "PASV",
                                      "LIST -a",
                                      "CDUP",
                                      "RMD /x/T/S1",
                                      "PWD",
                                      "CDUP",
                                      "RMD /x/T"}));
        } else {
            // Without a fixed listing order, only what holds in any order is checked: how the walk
            // opens and closes, the number of files, and one file against its folder.
            EXPECT_EQ(c.mid(0, 3), QStringList({"PWD", "PASV", "LIST -a"}));
            // The four are a, b, S2/c and S2/.hidden; the hidden one must be found too, or S2
            // would not be empty.
            EXPECT_EQ(c.filter("DELE ").size(), 4);
            // indexOf gives -1 for a command that was not sent, so a missing RMD fails here; a
            // missing DELE already fails the count above.
            EXPECT_GT(c.indexOf("RMD /x/T/S2"), c.indexOf("DELE /x/T/S2/c"));
            EXPECT_EQ(c.mid(c.size() - 3), QStringList({"PWD", "CDUP", "RMD /x/T"}));
        }
    }
}

// The session stands in /x/U throughout, and each case names a top that must be refused before
// anything is deleted.
TEST(TreeDeletion, RefusesATopItIsNotIn)
{
    const QString root = serverRoot("del-top");
    makeFile(root, "x/T/a", "a");
    makeFile(root, "x/U/b", "b");
    auto server = startServer(FtpServer::Kind::Pyftpdlib, root, true);
    ASSERT_TRUE(server->started());
    SessionClient<> t(server->port());
    ASSERT_TRUE(t.logon());
    ASSERT_TRUE(t.cwd(QStringLiteral("/x/U")));
    const Snapshot before = snapshot(root);
    struct Case {
        const char* top;
        const char* error;
    };
    // The first path is well formed but is not where the session stands, so the server's own
    // report decides. The others are refused for their form: empty, the root, relative, a closing
    // "/", a ".." part, and a line break that would put a second command on the wire. "/x/U/" and
    // "/x/../x/U" are refused although they lead to the current directory.
    const Case cases[] = {
        {"/x/T", "Error: The server reports the directory \"/x/U\" where \"/x/T\" was expected."},
        {"", "Error: The server directory must be an absolute path"},
        {"/", "Error: The server directory must be an absolute path"},
        {"x/U", "Error: The server directory must be an absolute path"},
        {"/x/U/", "Error: The server directory must be an absolute path"},
        {"/x/../x/U", "Error: The server directory must be an absolute path"},
        {"/x/U\r\nDELE /x/T/a", "Error: The server directory must be an absolute path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        t.clear();
        EXPECT_FALSE(t.run([&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName(c.top);
            s.DeleteDir();
        }));
        // Only the start of the message is compared, so the text may go on after it.
        EXPECT_TRUE(t.lastError().startsWith(c.error)) << t.lastError().toStdString();
        EXPECT_TRUE(t.commands().filter("DELE").isEmpty());
    }
    // The transcript shows that no DELE was sent; this shows that the disk did not change in any
    // other way either, over all the cases together.
    EXPECT_TRUE(snapshot(root) == before) << diff(before, snapshot(root)).toStdString();
}

TEST(TreeUpload, WorkedExampleMakesMissingFolders)
{
    // Built once for both servers, since an upload only reads it.
    const QString local = serverRoot("up-local");
    makeFile(local, "Top/A", "content of A");
    makeFile(local, "Top/Sub/C", randomBytes(10000, 7));
    makeFolder(local, "Top/E");
    for (auto kind : {FtpServer::Kind::Vsftpd, FtpServer::Kind::Pyftpdlib}) {
        const QString root = serverRoot("up-root");
        // E exists on the server and Sub does not, so both ways into a folder are taken. CWD E
        // succeeds at once; CWD Sub fails, and MKD Sub and a second CWD Sub follow.
        makeFolder(root, "dst/E");
        makeFile(root, "dst/other", "stays");
        openForWriting(root, "dst", true);
        auto server = startServer(kind, root, true);
        ASSERT_TRUE(server->started());
        SCOPED_TRACE(server->name().toStdString());
        SessionClient<> t(server->port());
        ASSERT_TRUE(t.logon());
        ASSERT_TRUE(t.cwd(QStringLiteral("/dst")));
        t.clear();
        ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
            // No server directory is named, so the contents of Top go straight into the current
            // one, /dst, and no folder called Top is made there. A download differs: it makes the
            // named folder below the local path.
            s.SetLocalDirectoryPathName(local + "/Top/");
            s.PutDir();
        })) << t.lastError().toStdString();
        EXPECT_EQ(t.status->successes, QStringList{"Directory Transfer Complete."});
        // The plan goes by name: A, E, Sub.
        EXPECT_EQ(t.commands(), QStringList({"TYPE I", "PASV", "STOR A", "CWD E", "CDUP", "CWD Sub", "MKD Sub",
                                             "CWD Sub", "PASV", "STOR C", "CDUP", "CDUP"}));
        // E was on both sides before and must appear once, still empty; "other" was on the server
        // alone and must survive.
        Snapshot want = below(snapshot(local), "Top/");
        want["other"] = "stays";
        EXPECT_TRUE(below(snapshot(root), "dst/") == want) << diff(want, below(snapshot(root), "dst/")).toStdString();
        // The walk ends in the parent of the directory it started in.
        t.clear();
        ASSERT_TRUE(t.run([](FTPSessionClass& s) { s.GetWorkingDir(); }));
        // The quote right after the "/" makes this match the root only: a reply naming "/dst" does
        // not fit.
        EXPECT_FALSE(t.status->responses.filter(QRegularExpression("^257 \"/\" ")).isEmpty())
            << t.status->responses.join('|').toStdString();
    }
}

// Up and down again: nested folders, empty files and folders, blanks in
// names; the tree comes back identical from both servers. Names with
// Latin-1 letters go through vsftpd, which keeps a name's bytes as sent
// (pyftpdlib reads every name as UTF-8).
TEST(TreeRoundTrip, UploadThenDownloadGivesTheSameTree)
{
    for (auto kind : {FtpServer::Kind::Vsftpd, FtpServer::Kind::Pyftpdlib}) {
        const QString local = serverRoot("rt-local");
        makeFile(local, "T/plain.txt", "plain");
        makeFile(local, "T/empty", "");
        makeFile(local, "T/ two  blanks ", randomBytes(2049, 1));
        makeFile(local, "T/A/B/C/deep.dat", randomBytes(300000, 3));
        makeFile(local, "T/A/B/empty too", "");
        makeFolder(local, "T/A/empty folder");
        makeFile(local, "T/A/.hidden", "h");
        if (kind == FtpServer::Kind::Vsftpd)
            makeFile(local, "T/caf\xc3\xa9 \xc3\xbc.bin", randomBytes(2048, 2));
        // Taken before the first transfer and used for both comparisons, so the second cannot pass
        // merely because both directions changed the tree in the same way.
        const Snapshot tree = below(snapshot(local), "T/");

        const QString root = serverRoot("rt-root");
        makeFolder(root, "up");
        openForWriting(root, "up", true);
        auto server = startServer(kind, root, true);
        ASSERT_TRUE(server->started());
        SCOPED_TRACE(server->name().toStdString());
        SessionClient<> t(server->port());
        ASSERT_TRUE(t.logon());
        ASSERT_TRUE(t.cwd(QStringLiteral("/up")));
        ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
            s.SetLocalDirectoryPathName(local + "/T/");
            s.PutDir();
        })) << t.lastError().toStdString();
        // The server holds each name as the bytes it has here, whether or
        // not it declared an encoding.
        EXPECT_TRUE(below(snapshot(root), "up/") == tree) << diff(tree, below(snapshot(root), "up/")).toStdString();
        const QString back = localFolder("rt-back");
        ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
            // The upload left the session in the parent of /up, so the directory is named in full.
            // The download then makes a folder "up" below the local path, which is why the last
            // comparison takes what is below "up/".
            s.SetServerDirectoryPathName("/up");
            s.SetLocalDirectoryPathName(back);
            s.GetDir();
        })) << t.lastError().toStdString();
        EXPECT_TRUE(below(snapshot(back), "up/") == tree) << diff(tree, below(snapshot(back), "up/")).toStdString();
        // The server is stopped before the tree it serves is taken away.
        server->kill();
        removeTree(root);
    }
}

// Active mode: the session listens before each PORT (pyftpdlib connects while
// it answers PORT); folder and up entries leave the port where it was.
TEST(TreeUpload, ActiveMode)
{
    const QString local = serverRoot("up-active-local");
    makeFile(local, "Top/A", "a");
    makeFile(local, "Top/Sub/C", randomBytes(9000, 3));
    // An empty file still takes a data connection, and so a port of its own.
    makeFile(local, "Top/Sub/D", "");
    for (auto kind : {FtpServer::Kind::Vsftpd, FtpServer::Kind::Pyftpdlib}) {
        const QString root = serverRoot("up-active");
        makeFolder(root, "dst");
        openForWriting(root, "dst", true);
        auto server = startServer(kind, root, true);
        ASSERT_TRUE(server->started());
        SCOPED_TRACE(server->name().toStdString());
        SessionClient<> t(server->port());
        const int first = freePortRun(8);
        ASSERT_GT(first, 0);
        // With first at 20000, A goes over 20000, Sub/C over 20001 and Sub/D over 20002, which
        // leaves DataPort at 20003. Entering and leaving Sub uses no data connection, so it takes
        // no port.
        t.session->SetDataPortRange(first, first + 7);
        t.session->DataPort = first;
        t.session->PassiveMode = false;
        // There is no logon before this call: StartPutDir runs the whole session itself. With no
        // current directory to start from, the target is named in full.
        ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName("/dst");
            s.SetLocalDirectoryPathName(local + "/Top/");
            s.StartPutDir();
        })) << t.lastError().toStdString();
        const Snapshot want = below(snapshot(local), "Top/");
        EXPECT_TRUE(below(snapshot(root), "dst/") == want) << diff(want, below(snapshot(root), "dst/")).toStdString();
        // Three files: the port moves on after each.
        EXPECT_EQ(t.session->DataPort, first + 3);
    }
}
