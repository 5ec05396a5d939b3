// The operations in a session of their own, against vsftpd and pyftpdlib on
// loopback (TLS on vsftpd), and a scripted peer for a QUIT nobody answers.

#include "ftp/core/FTPSessionClass.h"
#include "tests/support/FtpSession.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <sys/stat.h>

using namespace testsupport;

namespace {

// A server root with a folder "pub" that the anonymous user may change.
struct Tree {
    // Has to stay declared before pub, whose initializer reads it.
    QString root = serverRoot(QStringLiteral("ownroot"));
    QString pub = root + "/pub";
    Tree()
    {
        QDir().mkpath(pub);
        ::chmod(QFile::encodeName(pub).constData(), 0777);
    }
};

// A client whose operations each open their own session in /pub. Because the constructor sets the
// server directory, every transcript begins its work with CWD /pub.
struct OwnClient : SessionClient<> {
    explicit OwnClient(quint16 port) : SessionClient<>(port) { session->SetServerDirectoryPathName("/pub"); }
    // Clears the responses first, so that a transcript shows one operation only. Successes and
    // errors are left to pile up: tests read successes.last(), or clear the errors themselves
    // where they count them.
    bool run(const std::function<void(FTPSessionClass&)>& start)
    {
        status->responses.clear();
        return SessionClient<>::run(start, std::chrono::seconds(30));
    }
};

FtpServer::Options writable(bool tls = false)
{
    FtpServer::Options options;
    options.writable = true;
    options.tls = tls;
    return options;
}

// Holds no server, because each test has to fill its tree before starting one on it.
class OwnSession : public ::testing::TestWithParam<FtpServer::Kind> {};

}  // namespace

TEST_P(OwnSession, SeveralFilesInOneSessionEachOperation)
{
    Tree tree;
    // The third array is left empty, which makes c.bin a file of no bytes beside one of 70000 and
    // one of a single byte.
    const QByteArray a = randomBytes(70000, 1), b = randomBytes(1, 2), c;
    serverFile(tree.pub + "/a.bin", a);
    serverFile(tree.pub + "/b.bin", b);
    serverFile(tree.pub + "/c.bin", c);
    // Declared after the tree and before the client, so at the end the client goes first, then the
    // server, and the tree last.
    FtpServer server(GetParam(), tree.root, writable());
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    OwnClient client(server.port());

    // Download: last queued first, one channel and one TYPE per file.
    ASSERT_TRUE(client.run([](FTPSessionClass& s) {
        // The queue is taken from its end: a, b, c go in and c, b, a are fetched.
        for (const char* n : {"a.bin", "b.bin", "c.bin"})
            s.AddFileName(n);
        s.StartGetFile();
    })) << client.why();
    EXPECT_EQ(client.status->successes.last(), "File Transfer Complete.");
    EXPECT_TRUE(inOrder(client.status->responses, {"CWD /pub", "TYPE I", "PASV", "RETR c.bin", "TYPE I", "PASV",
                                                   "RETR b.bin", "TYPE I", "PASV", "RETR a.bin", "QUIT"}))
        << client.why();
    EXPECT_EQ(readFile(client.folder + "/a.bin"), a);
    EXPECT_EQ(readFile(client.folder + "/b.bin"), b);
    EXPECT_TRUE(QFileInfo(client.folder + "/c.bin").isFile());
    // Hidden files are counted too, so a temporary file left behind by a download would make this
    // more than three.
    EXPECT_EQ(QDir(client.folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
    // The end closed both connections.
    EXPECT_EQ(client.session->dataSocket(), nullptr);
    // With both sockets gone, the next operation on this client has to connect and log on afresh.
    EXPECT_EQ(client.session->commandSocket(), nullptr);

    // Upload: TYPE once, then one channel per file.
    const QByteArray big = randomBytes(5 * 1024 * 1024, 3), small = randomBytes(2049, 4);
    writeFile(client.folder + "/big.up", big);
    writeFile(client.folder + "/small.up", small);
    writeFile(client.folder + "/empty.up", QByteArray());
    ASSERT_TRUE(client.run([](FTPSessionClass& s) {
        // Taken from the end again, so the empty file goes first and the 5 MiB one last. An empty
        // upload must not upset the files after it.
        for (const char* n : {"big.up", "small.up", "empty.up"})
            s.AddFileName(n);
        s.StartPutFile();
    })) << client.why();
    EXPECT_TRUE(inOrder(client.status->responses,
                        {"TYPE I", "PASV", "STOR empty.up", "PASV", "STOR small.up", "PASV", "STOR big.up", "QUIT"}))
        << client.why();
    // inOrder() does not rule out further TYPE commands between the listed ones; the count does.
    EXPECT_EQ(client.status->responses.count("TYPE I"), 1);
    EXPECT_EQ(readFile(tree.pub + "/big.up"), big);
    EXPECT_EQ(readFile(tree.pub + "/small.up"), small);
    EXPECT_TRUE(QFileInfo(tree.pub + "/empty.up").isFile());
    EXPECT_EQ(QFileInfo(tree.pub + "/empty.up").size(), 0);

    // Rename: each pair queued as the new name, then the old one.
    ASSERT_TRUE(client.run([](FTPSessionClass& s) {
        // Taking names from the end yields b.bin and then b2.bin, the old name before the new one,
        // which is the order RNFR and RNTO need. The a pair follows in the same way.
        for (const char* n : {"a2.bin", "a.bin", "b2.bin", "b.bin"})
            s.AddFileName(n);
        s.StartRenameFile();
    })) << client.why();
    EXPECT_TRUE(inOrder(client.status->responses, {"RNFR b.bin", "RNTO b2.bin", "RNFR a.bin", "RNTO a2.bin", "QUIT"}))
        << client.why();
    EXPECT_EQ(readFile(tree.pub + "/a2.bin"), a);
    EXPECT_EQ(readFile(tree.pub + "/b2.bin"), b);

    // Deletion.
    ASSERT_TRUE(client.run([](FTPSessionClass& s) {
        // Removes everything but the three uploads, which the listing below relies on.
        for (const char* n : {"a2.bin", "b2.bin", "c.bin"})
            s.AddFileName(n);
        s.StartDeleteFile();
    })) << client.why();
    EXPECT_EQ(client.status->successes.last(), "File has been deleted.");
    EXPECT_TRUE(inOrder(client.status->responses, {"DELE c.bin", "DELE b2.bin", "DELE a2.bin", "QUIT"}));

    // Listing of what is left, by name, in ASCII.
    ASSERT_TRUE(client.run([](FTPSessionClass& s) {
        // Asks for bare names, hence NLST in the transcript. The PWD sent before it fills
        // CurrentWorkingDirectory.
        s.UseNameList = true;
        s.StartGetDirList();
    })) << client.why();
    EXPECT_EQ(client.status->successes.last(), "The file list has been transferred.");
    EXPECT_TRUE(inOrder(client.status->responses, {"CWD /pub", "TYPE A", "PWD", "PASV", "NLST", "QUIT"}));
    EXPECT_EQ(client.listedNames(), QStringList({"big.up", "empty.up", "small.up"}));
    EXPECT_EQ(client.session->CurrentWorkingDirectory, "/pub");
    // No operation of this test has cleared the errors, so this speaks for all of them.
    EXPECT_TRUE(client.status->errors.isEmpty()) << client.why();
}

TEST_P(OwnSession, ActiveModeTakesTheNextPortForEachFile)
{
    Tree tree;
    for (const char* n : {"x.bin", "y.bin", "z.bin"})
        serverFile(tree.pub + "/" + n, randomBytes(3000, 9));
    FtpServer server(GetParam(), tree.root, writable());
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    OwnClient client(server.port());
    // Three ports free now, so that other test runs on the machine do not
    // hold one.
    const int base = freePortRun(3);
    ASSERT_NE(base, 0);
    client.session->SetDataPortRange(base, base + 2);
    // Starting in the middle makes three files pass the end of the range. With a base of 50000 the
    // ports are 50001, 50002 and then 50000 again.
    client.session->DataPort = base + 1;
    ASSERT_TRUE(client.run([](FTPSessionClass& s) {
        s.PassiveMode = false;
        for (const char* n : {"x.bin", "y.bin", "z.bin"})
            s.AddFileName(n);
        s.StartGetFile();
    })) << client.why();
    QList<int> ports;
    for (const QString& line : client.status->responses.filter(QRegularExpression("^PORT "))) {
        // Drops the five characters of "PORT " and splits the six numbers: four for the address,
        // then the high and low byte of the port. For "127,0,0,1,195,80" that is 195 * 256 + 80 =
        // 50000.
        const QStringList f = line.mid(5).split(',');
        ports << f[4].toInt() * 256 + f[5].toInt();
    }
    // From the middle of the range to its end, then back to its start.
    EXPECT_EQ(ports, QList<int>({base + 1, base + 2, base}));
    for (const char* n : {"x.bin", "y.bin", "z.bin"})
        EXPECT_EQ(readFile(client.folder + "/" + n), readFile(tree.pub + "/" + n));
}

TEST_P(OwnSession, RefusalEndsAtOnceWithoutQuitAndBadNamesWriteNothing)
{
    Tree tree;
    FtpServer server(GetParam(), tree.root, writable());
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    OwnClient client(server.port());

    // The server answers the deletion with 550. The session then ends without a QUIT, yet its
    // command socket must still be gone.
    EXPECT_FALSE(client.run([](FTPSessionClass& s) {
        s.AddFileName("missing.bin");
        s.StartDeleteFile();
    }));
    ASSERT_EQ(client.status->errors.size(), 1);
    EXPECT_TRUE(client.status->errors[0].startsWith("Error: 550")) << client.why();
    EXPECT_FALSE(client.status->responses.contains("QUIT"));
    EXPECT_EQ(client.session->commandSocket(), nullptr);

    // Names a download must not turn into local paths, or into commands.
    const QString outside = QFileInfo(client.folder).absolutePath();
    // A snapshot of the folder above the download folder, which is where "../escape.bin" would
    // land. Hidden entries are included so that a temporary file would show as well.
    const QStringList before = QDir(outside).entryList(QDir::AllEntries | QDir::Hidden);
    // A path leading upward, a path leading down, a line break that would turn the rest of the
    // name into a command of its own, an empty name, and one of 4000 characters.
    for (const QString& name : {QStringLiteral("../escape.bin"), QStringLiteral("sub/x.bin"),
                                QStringLiteral("a\r\nDELE x"), QString(), QString(4000, QLatin1Char('n'))}) {
        SCOPED_TRACE(name.left(20).toStdString());
        // run() clears the responses but not the errors, and the count below expects exactly one.
        client.status->errors.clear();
        EXPECT_FALSE(client.run([&](FTPSessionClass& s) {
            s.AddFileName(name);
            s.StartGetFile();
        }));
        EXPECT_EQ(client.status->errors.size(), 1) << client.why();
        // Matches any response containing DELE. The refused deletion at the top does not disturb
        // it, because run() has cleared that transcript.
        EXPECT_TRUE(client.status->responses.filter("DELE").isEmpty());
    }
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden), before);
    // Without NoDotAndDotDot the entries "." and ".." would keep this list from ever being empty.
    // The comparison above can include them, as they stand on both sides.
    EXPECT_TRUE(QDir(client.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Servers, OwnSession, ::testing::Values(FtpServer::Kind::Vsftpd, FtpServer::Kind::Pyftpdlib),
                         [](const auto& info) {
                             return std::string(info.param == FtpServer::Kind::Vsftpd ? "vsftpd" : "pyftpdlib");
                         });

// A download, an upload and a listing over protected channels.
TEST(OwnSessionTls, DownloadUploadAndListingOverProtectedChannels)
{
    const QByteArray bytes = randomBytes(200000, 21);
    // The server kind is part of the row, because the operations are not all run on both servers.
    struct Case {
        FtpServer::Kind kind;
        const char* what;
        std::function<void(FTPSessionClass&)> start;
        QStringList transcript;
    };
    // In each transcript AUTH TLS, PBSZ and PROT come before USER, so the logon itself already
    // goes over the protected connection. Commands not listed, such as CWD and PASV, may come in
    // between.
    const Case cases[] = {
        {FtpServer::Kind::Vsftpd,
         "download",
         [](FTPSessionClass& s) {
             s.AddFileName("t.bin");
             s.StartGetFile();
         },
         {"AUTH TLS", "PBSZ 0", "PROT P", "USER anonymous", "RETR t.bin", "QUIT"}},
        {FtpServer::Kind::Vsftpd,
         "listing",
         [](FTPSessionClass& s) {
             s.UseNameList = true;
             s.StartGetDirList();
         },
         {"AUTH TLS", "PBSZ 0", "PROT P", "USER anonymous", "NLST", "QUIT"}},
        {FtpServer::Kind::Vsftpd,
         "upload",
         [](FTPSessionClass& s) {
             s.AddFileName("t.bin");
             s.StartPutFile();
         },
         {"AUTH TLS", "PBSZ 0", "PROT P", "USER anonymous", "STOR t.bin", "QUIT"}},
        {FtpServer::Kind::Pyftpdlib,
         "upload",
         [](FTPSessionClass& s) {
             s.AddFileName("t.bin");
             s.StartPutFile();
         },
         {"AUTH TLS", "PBSZ 0", "PROT P", "USER anonymous", "STOR t.bin", "QUIT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.kind == FtpServer::Kind::Vsftpd ? " on vsftpd" : " on pyftpdlib"));
        Tree tree;
        // For an upload the server begins without the file, so finding it there later proves the
        // transfer. For the other two it is the source, and the same check shows that it was left
        // unchanged.
        if (QString(c.what) != "upload")
            serverFile(tree.pub + "/t.bin", bytes);
        FtpServer server(c.kind, tree.root, writable(true));
        ASSERT_TRUE(server.started()) << server.failure().toStdString();
        OwnClient client(server.port());
        client.session->FTPS = true;
        client.session->TlsCaFile = testCertificate().certFile;
        if (QString(c.what) == "upload")
            writeFile(client.folder + "/t.bin", bytes);
        ASSERT_TRUE(client.run(c.start)) << client.why();
        EXPECT_TRUE(inOrder(client.status->responses, c.transcript)) << client.why();
        // Compared before the content, so that a short file shows up as two plain numbers.
        EXPECT_EQ(readFile(tree.pub + "/t.bin").size(), bytes.size());
        EXPECT_EQ(readFile(tree.pub + "/t.bin"), bytes);
        if (QString(c.what) == "download") {
            EXPECT_EQ(readFile(client.folder + "/t.bin"), bytes);
        }
        if (QString(c.what) == "listing") {
            EXPECT_EQ(client.listedNames(), QStringList({"t.bin"}));
        }
    }
}

TEST(OwnSessionListing, LongListingsArriveWhole)
{
    Tree tree;
    QByteArray names;
    // Makes 1588890 bytes in 100000 short lines, a listing far too long to count on arriving in
    // one read.
    for (int i = 0; i < 100000; ++i)
        names += "name-" + QByteArray::number(i) + ".bin\r\n";
    // The opposite shape: a single line of 1 MiB with its only line break at the very end, so a
    // reader that waits for complete lines has to hold all of it.
    const QByteArray longLine = QByteArray(1024 * 1024, 'L') + "\r\n";
    for (const QByteArray& body : {names, longLine}) {
        const QString file = writeFile(freshFolder("names") + "/names.txt", body);
        FtpServer::Options options = writable();
        options.namesFile = file;
        FtpServer server(FtpServer::Kind::Pyftpdlib, tree.root, options);
        ASSERT_TRUE(server.started()) << server.failure().toStdString();
        OwnClient client(server.port());
        ASSERT_TRUE(client.run([](FTPSessionClass& s) {
            s.UseNameList = true;
            s.StartGetDirList();
        })) << client.why();
        // Compares the raw text instead of the parsed names, so that line ends count too. The
        // bodies are pure ASCII, which toLatin1() gives back unchanged.
        EXPECT_EQ(client.session->DirectoryFileList.toLatin1(), body);
    }
}

TEST(OwnSessionCut, ConnectionCutMidDownloadEndsWithAnErrorAndNoFile)
{
    Tree tree;
    serverFile(tree.pub + "/slow.bin", randomBytes(400000, 8));
    FtpServer::Options options = writable();
    // Slows the 400000 bytes down, so that the transfer is still running when the server is
    // killed.
    options.throttle = 50000;
    FtpServer server(FtpServer::Kind::Pyftpdlib, tree.root, options);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    OwnClient client(server.port());
    // run() waits for the end of an operation, but here the test has to act in the middle of one.
    // It therefore starts the download itself and first resets the flags, since a value left from
    // an earlier test would end the wait below at once.
    Globals::FTPDone = Globals::FTPError = false;
    client.session->AddFileName("slow.bin");
    client.session->StartGetFile();
    // Once the transfer runs, the server goes.
    ASSERT_TRUE(waitUntil([&] { return !client.status->responses.filter(QRegularExpression("^1(25|50) ")).isEmpty(); }))
        << client.why();
    // Reached only after a 125 or 150 reply, so the cut falls after the server has announced the
    // transfer.
    server.kill();
    // Either flag ends the wait; the check after it insists that it was the error.
    ASSERT_TRUE(waitUntil([] { return Globals::FTPDone || Globals::FTPError; }, std::chrono::seconds(20)));
    EXPECT_TRUE(Globals::FTPError);
    EXPECT_TRUE(client.status->successes.isEmpty()) << client.why();
    // The part received before the cut must not remain, under its own name or a hidden one.
    EXPECT_TRUE(QDir(client.folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// ---- what no real server does ---------------------------------------------

namespace {

// The peer's side of the logon, PASV and TYPE, the same in every script here;
// true when `command` was one of them.
bool answerLogonAndChannel(ScriptedPeer& peer, const QString& command)
{
    // FEAT has no branch here, as the peer answers it from its featReply. A command that neither
    // this function nor the script answers leaves the client waiting until its time-out.
    if (command.startsWith("USER"))
        peer.send("331 pw\r\n");
    else if (command.startsWith("PASS"))
        peer.send("230 in\r\n");
    else if (command.startsWith("PASV"))
        peer.send(peer.passiveReply());
    else if (command.startsWith("TYPE"))
        peer.send("200 ok\r\n");
    else
        return false;
    // Tells the calling script that a reply has gone out, so that it returns and does not send a
    // second one.
    return true;
}

}  // namespace

TEST(OwnSessionQuit, WorkIsReportedDoneWhateverBecomesOfTheQuit)
{
    // Silence has no branch in the script below: QUIT then gets no answer and the connection stays
    // open.
    enum class Quit { Silence, Close, Refusal };
    for (const Quit quit : {Quit::Silence, Quit::Close, Quit::Refusal}) {
        SCOPED_TRACE(int(quit));
        ScriptedPeer peer;
        peer.onCommand = [&](const QString& c) {
            if (answerLogonAndChannel(peer, c))
                return;
            if (c.startsWith("DELE"))
                peer.send("250 gone\r\n");
            else if (c == "QUIT" && quit == Quit::Close)
                peer.closeControl();
            else if (c == "QUIT" && quit == Quit::Refusal)
                peer.send("500 what\r\n");
        };
        SessionClient<> client(peer.port());
        // Keeps the silent case short, as there the client has only its time-out to end the wait
        // for a reply to QUIT.
        client.session->Timeout = std::chrono::milliseconds(1500);
        EXPECT_TRUE(client.run([](FTPSessionClass& s) {
            s.AddFileName("f");
            s.StartDeleteFile();
        })) << client.why();
        EXPECT_EQ(client.status->successes, QStringList({"File has been deleted."}));
        EXPECT_TRUE(client.status->errors.isEmpty()) << client.why();
        // The complete conversation, with nothing sent after QUIT. There is no CWD, because this
        // plain client, unlike OwnClient, sets no server directory.
        EXPECT_EQ(peer.commands,
                  QStringList({"USER anonymous", "PASS " + kTestPassword, "FEAT", "TYPE I", "DELE f", "QUIT"}));
    }
}

TEST(OwnSessionUpload, ServerHoldingLessThanWasSentIsAFailure)
{
    // As a server does whose channel was cut: it confirms the part it got.
    ScriptedPeer peer;
    // Polls every 10 ms until the client has closed the data channel and only then confirms the
    // upload. It stops itself first, so the 226 goes out once.
    QTimer closed;
    peer.onCommand = [&](const QString& c) {
        if (answerLogonAndChannel(peer, c))
            return;
        if (c.startsWith("STOR")) {
            peer.send("150 go\r\n");
            QObject::connect(&closed, &QTimer::timeout, &peer, [&] {
                if (peer.dataConnected())
                    return;
                closed.stop();
                peer.send("226 stored\r\n");
            });
            closed.start(10);
        } else if (c.startsWith("SIZE"))
            peer.send("213 1000\r\n");
        else if (c == "QUIT")
            peer.send("221 bye\r\n");
    };
    SessionClient<> client(peer.port());
    writeFile(client.folder + "/u.bin", randomBytes(5000, 2));
    EXPECT_FALSE(client.run([](FTPSessionClass& s) {
        s.AddFileName("u.bin");
        s.StartPutFile();
    }));
    // The 226 alone would pass for success. It is the SIZE answer of 1000, held against the 5000
    // bytes sent, that turns the upload into a failure.
    EXPECT_EQ(client.status->errors,
              QStringList({"Error: The server holds 1000 bytes of u.bin, the local file has 5000."}));
    EXPECT_TRUE(client.status->successes.isEmpty());
    EXPECT_FALSE(peer.commands.contains("QUIT"));
}

TEST(OwnSessionRename, OddQueueIsRefusedBeforeAnythingIsSent)
{
    ScriptedPeer peer;
    SessionClient<> client(peer.port());
    EXPECT_FALSE(client.run([](FTPSessionClass& s) {
        // Three names make one full pair and one name left over. The whole queue is refused, so
        // not even the complete pair is renamed.
        for (const char* n : {"x", "new", "old"})
            s.AddFileName(n);
        s.StartRenameFile();
    }));
    EXPECT_EQ(client.status->errors,
              QStringList({"Error: The rename queue holds 3 names; each rename needs a new and an old name."}));
    // Lets events run for a while, so that a connection begun by mistake would have time to reach
    // the peer.
    pump(std::chrono::milliseconds(200));
    EXPECT_FALSE(peer.clientConnected());
    EXPECT_EQ(client.session->GetFileCount(), 2);
}

// A server that declares no encoding (vsftpd) gets each name as the bytes it
// has on the disk: none is left out or renamed, the euro sign included.
TEST(OwnSessionUpload, NamesGoUpAsTheirBytesOnTheDisk)
{
    Tree tree;
    FtpServer server(FtpServer::Kind::Vsftpd, tree.root, writable());
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    const QString euro = QString::fromUtf8("\xe2\x82\xac");
    struct Case {
        const char* what;
        QStringList queue;
    };
    // The euro sign lies outside ISO Latin-1, while the accented letter lies inside it. The first
    // row puts such names at both ends and in the middle of the queue; in the second, leaving out
    // the one name would leave nothing to upload.
    const Case cases[] = {
        {"first, middle and last", {"a" + euro, "b.txt", "c" + euro, QString::fromUtf8("d\xc3\xa9.txt"), "e" + euro}},
        {"every name", {euro + ".txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnClient client(server.port());
        // Each file holds the bytes of its own name, so contents stored under the wrong name would
        // show.
        for (const QString& name : c.queue)
            writeFile(client.folder + "/" + name, name.toUtf8());
        EXPECT_TRUE(client.run([&](FTPSessionClass& s) {
            for (const QString& name : c.queue)
                s.AddFileName(name);
            s.StartPutFile();
        })) << client.why();
        // One message stands for the whole queue, however many files went up.
        EXPECT_EQ(client.status->successes, QStringList{"File Transfer Complete."});
        EXPECT_TRUE(client.status->skipped.isEmpty());
        EXPECT_EQ(client.commands().filter(QRegularExpression("^STOR")).size(), c.queue.size());
        EXPECT_EQ(client.commands().last(), "QUIT");
        QStringList want = c.queue;
        // entryList() returns the names sorted, so the queue has to be sorted before the two can
        // be compared.
        want.sort();
        EXPECT_EQ(QDir(tree.pub).entryList(QDir::Files), want);
        for (const QString& name : c.queue)
            EXPECT_EQ(readFile(tree.pub + "/" + name), name.toUtf8());
        // Both rows share one tree. Files left from the first would break the exact listing
        // expected in the second.
        for (const QString& name : c.queue)
            QFile::remove(tree.pub + "/" + name);
    }
}
