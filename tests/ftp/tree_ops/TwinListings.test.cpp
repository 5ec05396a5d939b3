// After names that differ only in letter case went into one server folder
// (a tree upload on either road, the batch upload), the folder's listing
// says whether the server kept them all. Only a listing that shows the
// names can say one was lost: vsftpd hides dot files from a plain listing,
// and a listing refused, empty or of paths shows nothing; the upload then
// ends as it went, with one line in the log saying the check could not be
// made. A server that folds case is still caught (NameCollisions).

#include "TreeFixtures.h"

#include "ftp/core/NameClashes.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace testsupport;
using namespace treetest;

namespace {

// Unix listing lines, as vsftpd writes them.
QString line(const char* kind, const QString& name)
{
    return QString::fromLatin1(kind) + QStringLiteral("rw-r--r--    1 ftp      ftp             5 Jan 05 09:00 ") +
           name + QStringLiteral("\r\n");
}
QString file(const QString& name) { return line("-", name); }

ftp::CaseTwins twins(std::initializer_list<const char*> names)
{
    ftp::CaseTwins group;
    for (const char* n : names)
        group.push_back({QByteArray("/l/") + n, QString::fromUtf8(n)});
    return group;
}

const QString kCouldNotCheck = QStringLiteral("Could not check that the server kept apart the local names ");

}  // namespace

TEST(TwinListings, WhatAListingSaysOfTheNamesSent)
{
    enum class Says { Whole, KeptOne, KeptSome, NotChecked };
    struct Case {
        const char* what;
        QString listing;
        std::vector<ftp::CaseTwins> groups;
        Says says;
        QString text = {};   // the merge's text, or the log line's; empty: not looked at
        QString names = {};  // NLST's lines, read beside the listing
    };
    const QString dots = file(".env") + file(".ENV");
    const QString dotsHidden = line("d", ".") + line("d", "..") + file("plain.txt");
    const std::vector<Case> cases = {
        {"both shown, with . and ..", line("d", ".") + line("d", "..") + dots, {twins({".ENV", ".env"})}, Says::Whole},
        {"both shown in MS-DOS form",
         "01-05-24  09:00AM                    5 .env\r\n01-05-24  09:00AM                    5 .ENV\r\n",
         {twins({".ENV", ".env"})},
         Says::Whole},
        {"folders", line("d", "Sub") + line("d", "SUB"), {twins({"SUB", "Sub"})}, Says::Whole},
        {"one shown",
         file(".ENV") + file("plain.txt"),
         {twins({".ENV", ".env"})},
         Says::KeptOne,
         "The local names \"/l/.ENV\" and \"/l/.env\" would both be \".ENV\" on the server. The server kept only one "
         "of them."},
        {"one shown twice", file(".env") + file(".env"), {twins({".ENV", ".env"})}, Says::KeptOne},
        {"two of three shown",
         file("Read.me") + file("READ.ME"),
         {twins({"READ.ME", "Read.me", "read.me"})},
         Says::KeptSome,
         "The local names \"/l/READ.ME\", \"/l/Read.me\" and \"/l/read.me\" differ only in letter case; the server "
         "lists only 2 of them."},
        {"dot files hidden",
         dotsHidden,
         {twins({".ENV", ".env"})},
         Says::NotChecked,
         kCouldNotCheck + "\"/l/.ENV\" and \"/l/.env\": its listing of the directory shows none of them."},
        {"empty", "", {twins({".ENV", ".env"})}, Says::NotChecked},
        {"backslash paths", file("b_dots\\.env") + file("b_dots\\.ENV"), {twins({".ENV", ".env"})}, Says::NotChecked},
        {"names alone, no listing lines", ".env\r\n.ENV\r\n", {twins({".ENV", ".env"})}, Says::NotChecked},
        {"cut off after the first",
         file(".ENV") + "-rw-r--r--    1 ftp      ftp             5 Jan 05 09:00 .e",
         {twins({".ENV", ".env"})},
         Says::NotChecked,
         kCouldNotCheck + "\"/l/.ENV\" and \"/l/.env\": its listing of the directory was cut off."},
        {"one group shown, one hidden",
         dotsHidden + file("A.txt") + file("a.txt"),
         {twins({"A.txt", "a.txt"}), twins({".X", ".x", ".y"}), twins({".ENV", ".env"})},
         Says::NotChecked,
         kCouldNotCheck +
             "\"/l/.X\", \"/l/.x\" and \"/l/.y\"; \"/l/.ENV\" and \"/l/.env\": its listing of the directory shows "
             "none of them."},
        {"a group that lost a name beside one hidden",
         dotsHidden + file("A.txt"),
         {twins({".ENV", ".env"}), twins({"A.txt", "a.txt"})},
         Says::KeptOne},
        {"a group left with one name", "", {twins({".env"})}, Says::Whole},
        // A plain listing that hides dot files, and the names NLST gave.
        {"hidden, both named", dotsHidden, {twins({".ENV", ".env"})}, Says::Whole, {}, ".env\r\n.ENV\r\nplain.txt\r\n"},
        {"hidden, one named",
         dotsHidden,
         {twins({".ENV", ".env"})},
         Says::KeptOne,
         "The local names \"/l/.ENV\" and \"/l/.env\" would both be \".env\" on the server. The server kept only one "
         "of them.",
         ".env\r\nplain.txt\r\n"},
        {"no listing, one named", "", {twins({".ENV", ".env"})}, Says::KeptOne, {}, ".ENV\n"},
        {"hidden, named as paths", dotsHidden, {twins({".ENV", ".env"})}, Says::NotChecked, {}, "K/.env\r\nK/.ENV\r\n"},
        {"hidden, names cut off after the first",
         dotsHidden,
         {twins({".ENV", ".env"})},
         Says::NotChecked,
         kCouldNotCheck + "\"/l/.ENV\" and \"/l/.env\": its listing of the directory was cut off.",
         ".ENV\r\n.e"},
        {"hidden, nothing named", dotsHidden, {twins({".ENV", ".env"})}, Says::NotChecked, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ftp::TwinListReading reading = ftp::readTwinList(c.listing, c.groups, c.names);
        EXPECT_EQ(reading.merged.isEmpty(), c.says == Says::Whole || c.says == Says::NotChecked)
            << reading.merged.toStdString();
        EXPECT_EQ(reading.notChecked.isEmpty(), c.says != Says::NotChecked) << reading.notChecked.toStdString();
        if (c.says == Says::KeptOne) {
            EXPECT_TRUE(reading.merged.endsWith("The server kept only one of them.")) << reading.merged.toStdString();
        }
        if (!c.text.isEmpty()) {
            EXPECT_EQ(c.says == Says::NotChecked ? reading.notChecked : reading.merged, c.text);
        }
    }
}

namespace {

// The three uploads that check names once sent. The tree roads send the
// folder K (its items into the server's /up/K), the batch three files of
// the local folder into /up/K.
enum class Road { OwnSession, OpenConnection, Batch };

const char* roadName(Road road)
{
    switch (road) {
    case Road::OwnSession:
        return "tree upload, own session";
    case Road::OpenConnection:
        return "tree upload, open connection";
    case Road::Batch:
        return "batch upload";
    }
    return "";
}

const Road kRoads[] = {Road::OwnSession, Road::OpenConnection, Road::Batch};

// What each road sends, below K or the local folder: dot twins, and a folder
// after them that must still go.
std::vector<QByteArray> filesOf(Road road)
{
    if (road == Road::Batch)
        return {".FOO", ".Foo", "plain.txt"};
    return {"a_first.txt", "b_dots/.env", "b_dots/.ENV", "c_after/x.txt"};
}

// The twins' local paths in the order they go (the tree's plan in byte
// order, the batch's queue last name first), without the local folder.
std::pair<QByteArray, QByteArray> twinsOf(Road road)
{
    if (road == Road::Batch)
        return {".Foo", ".FOO"};
    return {"b_dots/.ENV", "b_dots/.env"};
}

// A server root with /up/K that anonymous may write to.
QString uploadRoot()
{
    const QString root = serverRoot("twins-srv");
    makeFolder(root, "up/K");
    openForWriting(root, "up");
    return root;
}

struct Upload {
    bool ok = false;
    QStringList commands;
    QString why;
    QString localFolder;  // where the sent names lie, ending in "/"
};

// Sends the road's files to /up/K of the server on `port`, passive or active.
Upload upload(Road road, quint16 port, bool passive)
{
    SessionClient<> t(port);
    if (!passive) {
        const int first = freePortRun(8);
        EXPECT_GT(first, 0);
        t.session->SetDataPortRange(first, first + 7);
        t.session->DataPort = first;
    }
    Upload u;
    const QString local = road == Road::Batch ? t.folder : freshFolder("twins-local");
    const QByteArray below = road == Road::Batch ? "" : "K/";
    for (const QByteArray& name : filesOf(road))
        makeFile(local, below + name, "bytes of " + name);
    u.localFolder = local + "/" + below;
    if (road == Road::OpenConnection) {
        EXPECT_TRUE(t.logon()) << t.why();
        EXPECT_TRUE(t.cwd("/up/K")) << t.why();
        t.clear();
    }
    u.ok = t.run([&](FTPSessionClass& s) {
        s.PassiveMode = passive;
        s.SetLocalDirectoryPathName(u.localFolder);
        switch (road) {
        case Road::OwnSession:
            s.SetServerDirectoryPathName("/up/K");
            s.StartPutDir();
            break;
        case Road::OpenConnection:
            s.PutDir();
            break;
        case Road::Batch:
            s.SetServerDirectoryPathName("/up/K");
            for (const QByteArray& name : filesOf(road))
                s.AddFileName(QString::fromUtf8(name));
            s.StartPutFile();
            break;
        }
    });
    u.commands = t.commands();
    u.why = QString::fromStdString(t.why());
    if (u.ok) {
        const QString success = road == Road::Batch ? QStringLiteral("File Transfer Complete.")
                                                    : QStringLiteral("Directory Transfer Complete.");
        EXPECT_EQ(t.status->successes, QStringList{success});
    }
    return u;
}

// Every file of the road, on the server as sent.
Snapshot allOf(Road road)
{
    Snapshot want;
    for (const QByteArray& name : filesOf(road)) {
        const qsizetype slash = name.lastIndexOf('/');
        if (slash >= 0)
            want[name.left(slash)] = "<dir>";
        want[name] = "bytes of " + name;
    }
    return want;
}

QStringList couldNotCheckLines(const StatusRecorder& log) { return log.lines.filter(kCouldNotCheck); }

}  // namespace

// vsftpd shows dot files only to a listing asked with -a: the twins are
// seen kept apart, and the folder after them goes too.
TEST(TwinListings, DotTwinsReachVsftpdWholeOnEveryRoad)
{
    for (const Road road : kRoads) {
        for (const bool passive : {true, false}) {
            SCOPED_TRACE(std::string(roadName(road)) + (passive ? ", passive" : ", active"));
            const QString root = uploadRoot();
            FtpServer::Options options;
            options.writable = true;
            FtpServer server(FtpServer::Kind::Vsftpd, root, options);
            ASSERT_TRUE(server.started()) << server.failure().toStdString();
            StatusRecorder log(false);
            const Upload u = upload(road, server.port(), passive);
            EXPECT_TRUE(u.ok) << u.why.toStdString();
            EXPECT_TRUE(u.commands.contains("LIST -a")) << u.commands.join('|').toStdString();
            EXPECT_TRUE(couldNotCheckLines(log).isEmpty()) << log.joined().toStdString();
            EXPECT_TRUE(below(snapshot(root), "up/K/") == allOf(road))
                << diff(allOf(road), below(snapshot(root), "up/K/")).toStdString();
        }
    }
}

// A listing that can't show the names is no proof that one was lost: the
// upload ends as it went, and the log says once, whatever its mode, that
// the check could not be made. So: every listing refused (LIST -a with a
// 5xx, then plain LIST and NLST), LIST -a refused with a 4xx (no second
// listing: it asks to try later), a listing that is empty or of paths
// written with backslashes (LIST -a taken, so nothing else is asked), and
// a plain listing that hides the dot files before an NLST that is refused
// or empty. The peer keeps case, so every name stays.
TEST(TwinListings, AListingThatCannotShowTheNamesIsNoMerge)
{
    struct Case {
        const char* what;
        const char* listReply;  // the answer to LIST; empty: the listing below
        QByteArray listing;
        const char* why;
        bool passive = true;
        const char* nlstReply = "";  // the answer to NLST; empty: pyftpdlib's own
        int refuseListOptions = 0;
        bool listHidesDots = false;
        bool emptyNames = false;  // NLST sends an empty list
    };
    const Case cases[] = {
        {"refused, 550",
         "550 No files found",
         {},
         "the server refused the listing (550 No files found).",
         true,
         "550 No files found"},
        // pyftpdlib connects at PORT: the refusal leaves an open channel.
        {"refused, 550, active mode",
         "550 No files found",
         {},
         "the server refused the listing (550 No files found).",
         false,
         "550 No files found"},
        {"refused, 450", "450 Try again later.", {}, "the server refused the listing (450 Try again later.)."},
        {"refused, 502",
         "502 Command not implemented.",
         {},
         "the server refused the listing (502 Command not implemented.).",
         true,
         "502 Command not implemented."},
        {"empty", "", "", "its listing of the directory shows none of them."},
        {"backslash paths", "",
         "-rw-r--r--    1 ftp      ftp             5 Jan 05 09:00 K\\b_dots\\.env\r\n"
         "-rw-r--r--    1 ftp      ftp             5 Jan 05 09:00 K\\b_dots\\.ENV\r\n"
         "-rw-r--r--    1 ftp      ftp             5 Jan 05 09:00 K\\.Foo\r\n"
         "-rw-r--r--    1 ftp      ftp             5 Jan 05 09:00 K\\.FOO\r\n",
         "its listing of the directory shows none of them."},
        {"-a unknown, dots hidden, NLST refused",
         "",
         {},
         "the server refused the listing (550 No files found).",
         true,
         "550 No files found",
         500,
         true},
        {"-a a path, dots hidden, NLST refused, active mode",
         "",
         {},
         "the server refused the listing (550 No files found).",
         false,
         "550 No files found",
         550,
         true},
        {"-a unknown, dots hidden, NLST empty",
         "",
         {},
         "its listing of the directory shows none of them.",
         true,
         "",
         500,
         true,
         true},
    };
    for (const Case& c : cases) {
        for (const Road road : kRoads) {
            SCOPED_TRACE(std::string(c.what) + ", " + roadName(road));
            const QString root = uploadRoot();
            FtpServer::Options options;
            options.writable = true;
            options.listReply = QString::fromLatin1(c.listReply);
            if (options.listReply.isEmpty() && c.refuseListOptions == 0)
                options.listingFile = writeFile(freshFolder("twins-listing") + "/listing", c.listing);
            options.nlstReply = QString::fromLatin1(c.nlstReply);
            if (c.emptyNames)
                options.namesFile = writeFile(freshFolder("twins-names") + "/names", {});
            options.refuseListOptions = c.refuseListOptions;
            options.listHidesDots = c.listHidesDots;
            FtpServer server(FtpServer::Kind::Pyftpdlib, root, options);
            ASSERT_TRUE(server.started()) << server.failure().toStdString();
            StatusRecorder log(false);
            const Upload u = upload(road, server.port(), c.passive);
            EXPECT_TRUE(u.ok) << u.why.toStdString();
            // A 5xx to LIST -a is answered with plain LIST, and what that
            // can't show is asked of NLST; nothing else asks more.
            const bool refusedAll = QByteArray(c.listReply).startsWith('5') || c.refuseListOptions != 0;
            EXPECT_TRUE(u.commands.contains("LIST -a")) << u.commands.join('|').toStdString();
            EXPECT_EQ(u.commands.contains("LIST"), refusedAll) << u.commands.join('|').toStdString();
            EXPECT_EQ(u.commands.contains("NLST"), refusedAll) << u.commands.join('|').toStdString();
            const auto [first, second] = twinsOf(road);
            EXPECT_EQ(couldNotCheckLines(log), QStringList{kCouldNotCheck + "\"" + u.localFolder + first + "\" and \"" +
                                                           u.localFolder + second + "\": " + c.why})
                << log.joined().toStdString();
            EXPECT_TRUE(below(snapshot(root), "up/K/") == allOf(road))
                << diff(allOf(road), below(snapshot(root), "up/K/")).toStdString();
        }
    }
}

// A server that refuses LIST -a (500 for an option it does not know, or
// 550 where it takes "-a" for a path) and folds case without saying so is
// still caught on every road: its plain listing shows the one name it kept,
// or, where that listing hides dot files, NLST does. Once refused, -a is
// not asked again on the connection.
TEST(TwinListings, AServerThatRefusesListAllAndFoldsCaseIsCaught)
{
    struct Case {
        int refusal;
        bool listHidesDots;
        bool passive;
    };
    const Case cases[] = {{500, false, true}, {550, false, true},  {500, true, true},
                          {550, true, true},  {550, false, false}, {500, true, false}};
    for (const Case& c : cases) {
        for (const Road road : kRoads) {
            SCOPED_TRACE(std::to_string(c.refusal) + (c.listHidesDots ? ", dots hidden" : "") +
                         (c.passive ? ", passive, " : ", active, ") + roadName(road));
            const QString root = uploadRoot();
            FtpServer::Options options;
            options.writable = true;
            options.fileSystem = QStringLiteral("fold-case");
            options.greeting = QStringLiteral("FTP server ready");
            options.syst = QStringLiteral("215 UNIX Type: L8");
            options.refuseListOptions = c.refusal;
            options.listHidesDots = c.listHidesDots;
            FtpServer server(FtpServer::Kind::Pyftpdlib, root, options);
            ASSERT_TRUE(server.started()) << server.failure().toStdString();
            StatusRecorder log(false);
            const Upload u = upload(road, server.port(), c.passive);
            EXPECT_FALSE(u.ok);
            const auto [first, second] = twinsOf(road);
            EXPECT_TRUE(u.why.contains("The local names \"" + u.localFolder + first + "\" and \"" + u.localFolder +
                                       second + "\" would both be"))
                << u.why.toStdString();
            EXPECT_TRUE(u.why.contains("The server kept only one of them.")) << u.why.toStdString();
            EXPECT_EQ(u.commands.count("LIST -a"), 1) << u.commands.join('|').toStdString();
            EXPECT_TRUE(u.commands.contains("LIST")) << u.commands.join('|').toStdString();
            EXPECT_EQ(u.commands.contains("NLST"), c.listHidesDots) << u.commands.join('|').toStdString();
            EXPECT_TRUE(couldNotCheckLines(log).isEmpty()) << log.joined().toStdString();
        }
    }
}
