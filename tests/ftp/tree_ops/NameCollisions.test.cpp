// Which local names of one folder the tree upload takes for one server name:
// the same in canonical form (NFC) on every server, and in any letter case
// on a server that greets as Microsoft's. Real servers that keep bytes and
// case (vsftpd, pyftpdlib), fold case (pyftpdlib made to, with Microsoft's
// greeting) or store names composed (pyftpdlib made to). A clash stops the
// upload before anything is stored; names that are left out anyway never
// clash.

#include "TreeFixtures.h"

#include "ftp/core/FTPWire.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>

using namespace testsupport;
using namespace treetest;

namespace {

enum class Peer { Vsftpd, Pyftpdlib, FoldsCase, Composes };

std::unique_ptr<FtpServer> startPeer(Peer peer, const QString& root)
{
    FtpServer::Options options;
    options.writable = true;
    if (peer == Peer::FoldsCase)
        options.fileSystem = QStringLiteral("fold-case");
    else if (peer == Peer::Composes)
        options.fileSystem = QStringLiteral("nfc");
    const auto kind = peer == Peer::Vsftpd ? FtpServer::Kind::Vsftpd : FtpServer::Kind::Pyftpdlib;
    auto server = std::make_unique<FtpServer>(kind, root, options);
    EXPECT_TRUE(server->started()) << server->failure().toStdString();
    return server;
}

const char* peerName(Peer peer)
{
    switch (peer) {
    case Peer::Vsftpd:
        return "vsftpd";
    case Peer::Pyftpdlib:
        return "pyftpdlib";
    case Peer::FoldsCase:
        return "pyftpdlib folding case";
    case Peer::Composes:
        return "pyftpdlib composing names";
    }
    return "";
}

const QByteArray kCafeNfc = "caf\xc3\xa9.txt";   // é as one character
const QByteArray kCafeNfd = "cafe\xcc\x81.txt";  // e and a combining acute
const QByteArray kEuro = "a\xe2\x82\xac.txt";    // a€.txt

// The error of a clash between the local names `first` and `second` of the
// folder `dir` (ending in "/"); `bytesShown` when they look the same on
// screen and are shown as their bytes.
QString clashText(const QString& dir, const QByteArray& first, const QByteArray& second, const QByteArray& serverName,
                  const char* ending, bool bytesShown = false)
{
    const auto shown = [&](const QByteArray& name) {
        if (!bytesShown)
            return QString::fromUtf8(name);
        QString out;
        for (const char ch : name)
            out += uchar(ch) < 0x80 ? QString(QChar(ch)) : QString::asprintf("\\x%02x", uchar(ch));
        return out;
    };
    return "Error: The local names \"" + dir + shown(first) + "\" and \"" + dir + shown(second) +
           "\" would both be \"" + QString::fromUtf8(serverName) + "\" on the server. " + ending;
}

}  // namespace

TEST(NameCollisions, KeysOfTheServerNames)
{
    struct Case {
        const char* what;
        const char* a;
        const char* b;
        bool foldsCase;
        bool same;
    };
    const Case cases[] = {
        {"case kept", "Read.me", "READ.ME", false, false},
        {"case folded", "Read.me", "READ.ME", true, true},
        {"composed and decomposed", "caf\xc3\xa9", "cafe\xcc\x81", false, true},
        {"decomposed capital, folded", "CAFE\xcc\x81", "caf\xc3\xa9", true, true},
        {"decomposed capital, case kept", "CAFE\xcc\x81", "caf\xc3\xa9", false, false},
        {"simple folding: sharp s is no ss",
         "stra\xc3\x9f"
         "e",
         "STRASSE", true, false},
        {"accents differ", "caf\xc3\xa9", "caf\xc3\xa8", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ftp::serverNameKey(QString::fromUtf8(c.a), c.foldsCase) ==
                      ftp::serverNameKey(QString::fromUtf8(c.b), c.foldsCase),
                  c.same);
    }
}

// Each case uploads the folder K (its names below) in a session of its own
// and either ends with the clash of two of them and nothing stored, or
// stores `stored` and leaves out `skipped` items.
TEST(NameCollisions, UploadOfNamesThatMayBeOneOnTheServer)
{
    struct Case {
        const char* what;
        Peer peer;
        std::vector<QByteArray> names;  // files below K; "x/" ends a folder
        // The clash: the two local names (below K) the error names, and the
        // server name it gives; empty when the upload goes ahead.
        QByteArray first, second, serverName;
        std::vector<QByteArray> stored;  // what the server then holds (below the target)
        int skipped = 0;
        // The two names look the same on screen: the error shows their bytes.
        bool bytesShown = false;
    };
    const std::vector<Case> cases = {
        {"case kept on vsftpd", Peer::Vsftpd, {"Read.me", "READ.ME"}, {}, {}, {}, {"Read.me", "READ.ME"}},
        {"case kept on pyftpdlib", Peer::Pyftpdlib, {"Read.me", "READ.ME"}, {}, {}, {}, {"Read.me", "READ.ME"}},
        {"case kept where names are composed",
         Peer::Composes,
         {"Read.me", "READ.ME", "Sub/a", "SUB/b"},
         {},
         {},
         {},
         {"Read.me", "READ.ME", "Sub/a", "SUB/b"}},
        {"case folded", Peer::FoldsCase, {"Read.me", "READ.ME"}, "READ.ME", "Read.me", "Read.me", {}},
        {"three ways, case folded",
         Peer::FoldsCase,
         {"Read.me", "READ.ME", "read.me"},
         "READ.ME",
         "Read.me",
         "Read.me",
         {}},
        {"folders, case folded", Peer::FoldsCase, {"Sub/a", "SUB/b"}, "SUB", "Sub", "Sub", {}},
        {"different names, case folded",
         Peer::FoldsCase,
         {"Read.me", "Sub/READ.ME"},
         {},
         {},
         {},
         {"Read.me", "Sub/READ.ME"}},
        {"composed and decomposed where names are composed",
         Peer::Composes,
         {kCafeNfc, kCafeNfd},
         kCafeNfd,
         kCafeNfc,
         kCafeNfc,
         {},
         0,
         true},
        {"composed and decomposed on pyftpdlib",
         Peer::Pyftpdlib,
         {kCafeNfc, kCafeNfd},
         kCafeNfd,
         kCafeNfc,
         kCafeNfc,
         {},
         0,
         true},
        {"composed and decomposed, case folded",
         Peer::FoldsCase,
         {"CAF\xc3\x89.txt", kCafeNfd},
         "CAF\xc3\x89.txt",
         kCafeNfd,
         kCafeNfd,
         {}},
        // A server that declared no encoding may still compose names (its
        // file system decides): the pair is refused there as well.
        {"composed and decomposed where no encoding is declared",
         Peer::Vsftpd,
         {kCafeNfc, kCafeNfd},
         kCafeNfd,
         kCafeNfc,
         kCafeNfc,
         {},
         0,
         true},
        // Each name goes as its own bytes: the euro sign is never a "?".
        {"a?.txt beside a\xe2\x82\xac.txt", Peer::Vsftpd, {"a?.txt", kEuro}, {}, {}, {}, {"a?.txt", kEuro}, 0},
        // Bytes that are no UTF-8: both names are left out, neither clashes.
        {"names that are no text", Peer::Pyftpdlib, {"a\xff.txt", "a\xfe.txt", "ok.txt"}, {}, {}, {}, {"ok.txt"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " (" + peerName(c.peer) + ")");
        const QString local = serverRoot("clash-local");
        for (const QByteArray& name : c.names)
            makeFile(local, "K/" + name, "bytes of " + name);
        const QString root = serverRoot("clash-srv");
        makeFolder(root, "up");
        openForWriting(root, "up");
        auto server = startPeer(c.peer, root);
        ASSERT_TRUE(server->started());
        const Snapshot before = snapshot(root);
        SessionClient<> t(server->port());
        const bool sent = t.run([&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName("/up/K");
            s.SetLocalDirectoryPathName(local + "/K/");
            s.StartPutDir();
        });
        if (!c.first.isEmpty()) {
            EXPECT_FALSE(sent);
            EXPECT_EQ(t.lastError(),
                      clashText(local + "/K/", c.first, c.second, c.serverName, "Nothing was sent.", c.bytesShown));
            EXPECT_TRUE(t.commands().filter(QRegularExpression("^(STOR|MKD|CWD)")).isEmpty())
                << t.commands().join('|').toStdString();
            EXPECT_TRUE(snapshot(root) == before) << diff(before, snapshot(root)).toStdString();
            continue;
        }
        if (c.skipped == 0) {
            EXPECT_TRUE(sent) << t.lastError().toStdString();
        } else {
            EXPECT_EQ(t.lastError(), QStringLiteral("Error: Directory transfer incomplete: %1 %2 skipped; see the log.")
                                         .arg(c.skipped)
                                         .arg(c.skipped == 1 ? "item" : "items"));
            EXPECT_EQ(t.status->skipped.size(), c.skipped) << t.status->skipped.join('|').toStdString();
        }
        Snapshot want;
        for (const QByteArray& name : c.stored) {
            const qsizetype slash = name.lastIndexOf('/');
            if (slash >= 0)
                want[name.left(slash)] = "<dir>";
            // Stored under the name it was sent as: the local name's bytes.
            want[name] = "bytes of " + name;
        }
        EXPECT_TRUE(below(snapshot(root), "up/K/") == want) << diff(want, below(snapshot(root), "up/K/")).toStdString();
    }
}

// The open connection keeps what the greeting said: an upload started after
// the logon still knows the server folds case.
TEST(NameCollisions, TheOpenConnectionRemembersAServerThatFoldsCase)
{
    const QString local = serverRoot("fold-local");
    makeFile(local, "K/Read.me", "first");
    makeFile(local, "K/READ.ME", "second");
    const QString root = serverRoot("fold-srv");
    makeFolder(root, "up");
    openForWriting(root, "up");
    auto server = startPeer(Peer::FoldsCase, root);
    ASSERT_TRUE(server->started());
    SessionClient<> t(server->port());
    ASSERT_TRUE(t.logon()) << t.why();
    ASSERT_TRUE(t.cwd("/up")) << t.why();
    ASSERT_TRUE(t.run([](FTPSessionClass& s) { s.GetWorkingDir(); })) << t.why();
    t.clear();
    const Snapshot before = snapshot(root);
    EXPECT_FALSE(t.run([&](FTPSessionClass& s) {
        s.SetLocalDirectoryPathName(local + "/K/");
        s.PutDir();
    }));
    EXPECT_TRUE(t.lastError().endsWith("would both be \"Read.me\" on the server. Nothing was sent."))
        << t.lastError().toStdString();
    EXPECT_TRUE(snapshot(root) == before) << diff(before, snapshot(root)).toStdString();
}

// A server that folds case without a Microsoft greeting: SYST "Windows_NT"
// stops the upload before anything is sent; any other answer lets it go and
// the folder's listing shows whether the server kept one name in place of
// another, dot names too. Either way the upload never ends with its success text then.
TEST(NameCollisions, AServerThatFoldsCaseWithoutSayingSoInItsGreetingIsCaught)
{
    struct Case {
        const char* what;
        const char* syst;
        std::vector<QByteArray> names;  // below K, as in the table above
        QByteArray first, second, serverName;
        bool sent;  // files reached the server before the clash was found
    };
    const std::vector<Case> cases = {
        {"SYST Windows_NT", "215 Windows_NT", {"Read.me", "READ.ME"}, "READ.ME", "Read.me", "Read.me", false},
        {"SYST UNIX", "215 UNIX Type: L8", {"Read.me", "READ.ME"}, "READ.ME", "Read.me", "READ.ME", true},
        {"SYST refused", "502 Command not implemented.", {"Read.me", "READ.ME"}, "READ.ME", "Read.me", "READ.ME", true},
        {"folders, SYST UNIX", "215 UNIX Type: L8", {"x/Sub/a", "x/SUB/b"}, "x/SUB", "x/Sub", "SUB", true},
        {"dot names, SYST UNIX",
         "215 UNIX Type: L8",
         {"b_dots/.env", "b_dots/.ENV", "c_after/x"},
         "b_dots/.ENV",
         "b_dots/.env",
         ".ENV",
         true},
    };
    for (const Case& c : cases) {
        for (const bool ownSession : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (ownSession ? ", own session" : ", open connection"));
            const QString local = serverRoot("twin-local");
            for (const QByteArray& name : c.names)
                makeFile(local, "K/" + name, "bytes of " + name);
            const QString root = serverRoot("twin-srv");
            makeFolder(root, "up/K");
            openForWriting(root, "up");
            openForWriting(root, "up/K");
            FtpServer::Options options;
            options.writable = true;
            options.fileSystem = QStringLiteral("fold-case");
            options.greeting = QStringLiteral("FTP server ready");
            options.syst = QString::fromLatin1(c.syst);
            FtpServer server(FtpServer::Kind::Pyftpdlib, root, options);
            ASSERT_TRUE(server.started()) << server.failure().toStdString();
            const Snapshot before = snapshot(root);
            SessionClient<> t(server.port());
            bool ok = false;
            if (ownSession) {
                ok = t.run([&](FTPSessionClass& s) {
                    s.SetServerDirectoryPathName("/up/K");
                    s.SetLocalDirectoryPathName(local + "/K/");
                    s.StartPutDir();
                });
            } else {
                ASSERT_TRUE(t.logon()) << t.why();
                ASSERT_TRUE(t.cwd("/up/K")) << t.why();
                ok = t.run([&](FTPSessionClass& s) {
                    s.SetLocalDirectoryPathName(local + "/K/");
                    s.PutDir();
                });
            }
            EXPECT_FALSE(ok);
            EXPECT_EQ(t.lastError(), clashText(local + "/K/", c.first, c.second, c.serverName,
                                               c.sent ? "The server kept only one of them." : "Nothing was sent."));
            EXPECT_TRUE(t.commands().contains("SYST")) << t.commands().join('|').toStdString();
            const bool stored = !t.commands().filter(QRegularExpression("^STOR")).isEmpty();
            EXPECT_EQ(stored, c.sent) << t.commands().join('|').toStdString();
            if (!c.sent) {
                EXPECT_TRUE(snapshot(root) == before) << diff(before, snapshot(root)).toStdString();
            }
        }
    }
}

// The batch upload sends every queued name into one server folder and
// holds to the same rule: names that would be one server name never go to
// a server known to fold case (nor, for canonical twins, to any); names
// that differ only in case ask SYST, and once sent the folder's listing
// shows whether the server kept them all. A queue without such names sends
// what it always sent.
TEST(NameCollisions, TheBatchUploadCatchesNamesThatMayBeOneOnTheServer)
{
    enum class End { Sent, NothingSent, KeptOne };
    struct Case {
        const char* what;
        bool foldsCase;        // the peer's file system
        const char* greeting;  // empty: the peer's own
        const char* syst;      // empty: the peer's own (UNIX)
        std::vector<QByteArray> queue;
        End end;
        // The clash: the two names (in the order sent) and the server name.
        QByteArray first, second, serverName;
        bool askSyst;
        bool passive = true;
        bool bytesShown = false;
    };
    const std::vector<Case> cases = {
        {"SYST Windows_NT",
         true,
         "FTP server ready",
         "215 Windows_NT",
         {"Read.me", "READ.ME"},
         End::NothingSent,
         "READ.ME",
         "Read.me",
         "Read.me",
         true},
        {"SYST UNIX",
         true,
         "FTP server ready",
         "215 UNIX Type: L8",
         {"Read.me", "READ.ME", "other.txt"},
         End::KeptOne,
         "READ.ME",
         "Read.me",
         "READ.ME",
         true},
        {"SYST UNIX, active mode",
         true,
         "FTP server ready",
         "215 UNIX Type: L8",
         {"Read.me", "READ.ME"},
         End::KeptOne,
         "READ.ME",
         "Read.me",
         "READ.ME",
         true,
         false},
        {"dot names, SYST UNIX",
         true,
         "FTP server ready",
         "215 UNIX Type: L8",
         {".FOO", ".Foo", "plain.txt"},
         End::KeptOne,
         ".Foo",
         ".FOO",
         ".Foo",
         true},
        {"SYST refused",
         true,
         "FTP server ready",
         "502 Command not implemented.",
         {"Read.me", "READ.ME"},
         End::KeptOne,
         "READ.ME",
         "Read.me",
         "READ.ME",
         true},
        {"Microsoft's greeting",
         true,
         "",
         "",
         {"Read.me", "READ.ME"},
         End::NothingSent,
         "READ.ME",
         "Read.me",
         "Read.me",
         false},
        {"case kept", false, "", "", {"Read.me", "READ.ME"}, End::Sent, {}, {}, {}, true},
        {"case kept, active mode", false, "", "", {"Read.me", "READ.ME"}, End::Sent, {}, {}, {}, true, false},
        {"composed and decomposed",
         false,
         "",
         "",
         {kCafeNfc, kCafeNfd},
         End::NothingSent,
         kCafeNfd,
         kCafeNfc,
         kCafeNfc,
         false,
         true,
         true},
        {"no twins, case folded", true, "FTP server ready", "", {"a.txt", "B.txt"}, End::Sent, {}, {}, {}, false},
        {"the same name queued twice", false, "", "", {"a.txt", "a.txt"}, End::Sent, {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString root = serverRoot("batch-twin-srv");
        makeFolder(root, "up");
        openForWriting(root, "up");
        FtpServer::Options options;
        options.writable = true;
        if (c.foldsCase)
            options.fileSystem = QStringLiteral("fold-case");
        options.greeting = QString::fromLatin1(c.greeting);
        options.syst = QString::fromLatin1(c.syst);
        FtpServer server(FtpServer::Kind::Pyftpdlib, root, options);
        ASSERT_TRUE(server.started()) << server.failure().toStdString();
        const Snapshot before = snapshot(root);
        SessionClient<> t(server.port());
        for (const QByteArray& name : c.queue)
            makeFile(t.folder, name, "bytes of " + name);
        const bool ok = t.run([&](FTPSessionClass& s) {
            s.PassiveMode = c.passive;
            s.SetServerDirectoryPathName("/up");
            for (const QByteArray& name : c.queue)
                s.AddFileName(QString::fromUtf8(name));
            s.StartPutFile();
        });
        const QStringList commands = t.commands();
        EXPECT_EQ(commands.contains("SYST"), c.askSyst) << commands.join('|').toStdString();
        EXPECT_EQ(commands.contains("LIST -a"), c.end != End::NothingSent && c.askSyst)
            << commands.join('|').toStdString();
        const bool stored = !commands.filter(QRegularExpression("^STOR")).isEmpty();
        EXPECT_EQ(stored, c.end != End::NothingSent) << commands.join('|').toStdString();
        if (c.end == End::Sent) {
            EXPECT_TRUE(ok) << t.lastError().toStdString();
            EXPECT_EQ(t.status->successes, QStringList{"File Transfer Complete."});
            EXPECT_EQ(commands.last(), "QUIT");
            Snapshot want;
            for (const QByteArray& name : c.queue)
                want[name] = "bytes of " + name;
            EXPECT_TRUE(below(snapshot(root), "up/") == want) << diff(want, below(snapshot(root), "up/")).toStdString();
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(t.status->successes.isEmpty());
        EXPECT_EQ(
            t.lastError(),
            clashText(t.folder + "/", c.first, c.second, c.serverName,
                      c.end == End::KeptOne ? "The server kept only one of them." : "Nothing was sent.", c.bytesShown));
        if (c.end == End::NothingSent) {
            EXPECT_TRUE(snapshot(root) == before) << diff(before, snapshot(root)).toStdString();
        }
    }
}
