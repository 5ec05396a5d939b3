// The step driver, the reply dispatch and the data channel against a
// scripted peer: the reply shapes and faults that real servers do not
// produce on demand.

#include "tests/support/FtpSession.h"

#include "core/Globals.h"
#include "ftp/core/FTPCommandSocket.h"
#include "ftp/core/FTPDataSocket.h"
#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPWire.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <sys/resource.h>
#include <csignal>

using namespace testsupport;

namespace {

// Gives tests the starter of a table that exists only in the test.
class TestSession : public FTPSessionClass {
public:
    // The type must name a table that was registered beforehand. With an unknown name the
    // operation ends in an error before this call returns, as
    // OperationWithoutATableEndsAtOnceAndKeepsTheConnection checks.
    void start(const QString& type) { startOperation(type); }
};

// ECHO answers decide: 250 succeeds, 251 moves to a step the table lacks.
void registerTestMachine(const QString& type, FinalLineFilter filter)
{
    // The table has a START row that sends ECHO and moves to the step of the same name, and two
    // ECHO rows told apart by reply code. A code that neither row lists, such as 550, fails the
    // operation with the reply as its error text.
    Machine m;
    m.type = type;
    // The filter decides which reply line counts as the final one. It is the only difference
    // between the two machines the table test registers, so a different outcome for the same reply
    // comes from the filter.
    m.filter = filter;
    m.startStatus = [](const FTPSessionClass&) { return QStringLiteral("test"); };
    m.rows.push_back({"START", Codes::any(),
                      [](FTPSessionClass&, const Reply&) { return Next::send("ECHO", "ECHO", "Sending ECHO"); }});
    m.rows.push_back({"ECHO", Codes::of({250}),
                      [](FTPSessionClass&, const Reply&) { return Next::succeed("Directory Change Complete."); }});
    // The first argument is the next step and the second the command to send: NEXT goes out, then
    // its reply is looked up under NOWHERE, which has no row.
    m.rows.push_back(
        {"ECHO", Codes::of({251}), [](FTPSessionClass&, const Reply&) { return Next::send("NOWHERE", "NEXT", ""); }});
    MachineRegistry::instance().add(m);
}

// A session that logs on to a scripted peer.
struct PeerClient : SessionClient<TestSession> {
    ScriptedPeer peer;
    // Answers for commands the test does not script itself.
    std::function<bool(const QString&)> script;

    // The base class is constructed before the peer member, so the peer's port cannot be passed to
    // it. Port 0 holds the place until the body sets CommandPort, which must happen before the
    // logon.
    PeerClient() : SessionClient<TestSession>(0, 5s, QStringLiteral("pw@"))
    {
        session->CommandPort = peer.port();
        // The test's script is asked first, and returning true means the command is dealt with,
        // even if nothing was sent. That is how tests make the server silent. A command that
        // neither the script nor a branch below matches gets no answer from this handler. The
        // lambda holds this, so a PeerClient must stay where it was built.
        peer.onCommand = [this](const QString& c) {
            if (script && script(c))
                return;
            if (c.startsWith("USER"))
                peer.send("331 password please\r\n");
            else if (c.startsWith("PASS"))
                peer.send("230 in\r\n");
            else if (c.startsWith("PASV"))
                peer.send(peer.passiveReply());
            else if (c.startsWith("TYPE") || c == "NOOP")
                peer.send("200 ok\r\n");
            else if (c.startsWith("PWD"))
                peer.send("257 \"/fw\" is here\r\n");
            else if (c.startsWith("QUIT"))
                peer.send("221 bye\r\n");
        };
    }

    // This hides the base class's run to give the limit a default. The call inside has to name the
    // base class, since a plain run would call itself for ever.
    bool run(const std::function<void(TestSession&)>& start, std::chrono::milliseconds limit = 8s)
    {
        return SessionClient<TestSession>::run(start, limit);
    }
};

}  // namespace

// ---- pure functions -------------------------------------------------------

TEST(FtpWire, ReplyCodeAndFinalLineFilters)
{
    // blank and notHyphen say whether each filter accepts the line as the last one of a reply: the
    // first for tables that use FinalLineFilter::Blank, the second for those that use NotHyphen.
    struct Case {
        const char* line;
        int code;
        bool blank;
        bool notHyphen;
    };
    // The blank filter goes by the fourth character alone: "abc def" passes with code 0, while
    // "2269 odd" fails because its fourth character is a 9. The other filter accepts short lines
    // such as "226" and the empty line, but still refuses a line that begins with a blank. A code
    // with too many digits stops at 999999999 instead of overflowing.
    const Case cases[] = {
        {"250 Directory changed", 250, true, true},
        {"230-Welcome", 230, false, false},
        {" continued text", 0, false, false},
        {"226", 226, false, true},
        {"", 0, false, true},
        {"2269 odd", 2269, false, true},
        {"99999999999999 huge", 999999999, false, true},
        {"abc def", 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ftp::replyCode(c.line), c.code);
        EXPECT_EQ(ftp::passesBlankFilter(c.line), c.blank);
        EXPECT_EQ(ftp::passesNotHyphenFilter(c.line), c.notHyphen);
    }
}

TEST(FtpWire, PassiveReplyFieldsMustBeBytesAndThePortUsable)
{
    // port is the strict reading, which the session may connect to, and loose the tolerant one,
    // which returns a number for every input and 0 when there is no list in parentheses.
    struct Case {
        const char* reply;
        int port;  // -1: refused
        int loose;
    };
    // The port is the fifth field times 256 plus the sixth: 4,1 gives 1025 and 117,51 gives 30003.
    // The strict reading refuses signs, "0004", fields above 255, a wrong number of fields and
    // port 0. The loose one ignores bad address fields, takes a missing sixth field as 0 (4 alone
    // gives 1024), reads 1e999 as 1 and counts -1 as 0, so -1,80 gives 80.
    const Case cases[] = {
        {"227 Entering Passive Mode (10,0,0,7,4,1).", 1025, 1025},
        {"227 Entering Passive Mode (192,168,1,5,117,51)", 30003, 30003},
        {"227 no list at all", -1, 0},
        // Without parentheses the numbers are found by their first digit.
        {"227 Entering Passive Mode 10,0,0,7,4,1", 1025, 0},
        {"227 =10,0,0,7,117,51 ok", 30003, 0},
        {"227 Entering Passive Mode 10,0,0,7,4", -1, 0},
        {"227 10,0,0,7,4,1,9", -1, 0},
        {"227 (10,0,0,7,+4,1)", -1, 1025},
        {"227 (10,0,0,7,0004,1)", -1, 1025},
        // A field no integer holds.
        {"227 (1,2,3,4,99999999999999999999999999999999999999999999,1)", -1, 256000001},
        {"227 (1,2,3,4,1e999,1)", -1, 257},
        {"227 (10,0,0,7,4)", -1, 1024},
        {"227 (10,0,0,7,256,1)", -1, 65537},
        {"227 (10,0,0,7,0,0)", -1, 0},
        {"227 (10,0,0,7,-1,80)", -1, 80},
        {"227 (10,0,0,x,4,1)", -1, 1025},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const auto port = ftp::passivePort(c.reply);
        // A missing port is turned into -1, which no real port can equal, so one int column covers
        // both the refused and the accepted replies.
        EXPECT_EQ(port ? int(*port) : -1, c.port);
        EXPECT_EQ(ftp::passivePortLoose(c.reply), c.loose);
    }
    // All six fields come back joined by dots, the two port bytes included, so the result is not
    // an IP address by itself.
    EXPECT_EQ(ftp::passiveAddressText("227 (192,168,1,5,117,51)."), "192.168.1.5.117.51");
    // A field of many hundred digits reads as a number too large for a double.
    const QString huge = "227 (1,2,3,4," + QString(400, '9') + ",1)";
    // The loose reading caps a field at 1000000 before multiplying: 1000000 * 256 + 1 = 256000001.
    // The sum therefore stays inside an int however many digits arrive.
    EXPECT_EQ(ftp::passivePortLoose(huge), 256000001);
}

TEST(FtpWire, PortArgumentAndCommandValues)
{
    // The port is split into its high and low byte: 30003 = 117 * 256 + 51 and 30100 = 117 * 256 +
    // 148. PORT has room for four address bytes only, so an IPv6 address gives an empty argument.
    EXPECT_EQ(ftp::portArgument(QHostAddress("192.168.1.20"), 30003), "192,168,1,20,117,51");
    EXPECT_EQ(ftp::portArgument(QHostAddress("10.0.0.5"), 30100), "10,0,0,5,117,148");
    EXPECT_EQ(ftp::portArgument(QHostAddress("::1"), 30003), "");
    EXPECT_TRUE(ftp::isSafeCommandText("RETR xmcu0123.hex"));
    EXPECT_TRUE(ftp::isSafeCommandText(QString::fromUtf8("CWD /caf\xc3\xa9")));
    // A line break inside a value would end the command and let the rest go out as a second one,
    // here DELE b.
    EXPECT_FALSE(ftp::isSafeCommandText("CWD a\r\nDELE b"));
    EXPECT_FALSE(ftp::isSafeCommandText(QString("RETR a") + QChar(0) + "b"));
    // Whether the encoding holds a character is the session's question.
    EXPECT_TRUE(ftp::isSafeCommandText(QString::fromUtf8("RETR \xe2\x82\xac")));
    // The euro sign lies outside Latin-1, yet it is accepted even while the server has not
    // declared an encoding.
    EXPECT_TRUE(ftp::canEncode(ftp::ServerEncoding::Undeclared, QString::fromUtf8("RETR \xe2\x82\xac")));
    EXPECT_TRUE(ftp::canEncode(ftp::ServerEncoding::Utf8, QString::fromUtf8("RETR \xe2\x82\xac")));
    EXPECT_FALSE(ftp::isSafeCommandText(QStringLiteral("RETR ") + QChar(0xD800)));  // half a pair
    // A plain name must stay one entry inside the download folder, so both kinds of slash are
    // refused, as are the empty name and the two dot entries. A leading dot alone is no reason to
    // refuse, as .hidden below shows.
    for (const char* bad : {"", ".", "..", "a/b", "../x", "a\\b", "a\nb"})
        EXPECT_FALSE(ftp::isPlainName(bad)) << bad;
    EXPECT_TRUE(ftp::isPlainName("xmcu0123.hex"));
    EXPECT_TRUE(ftp::isPlainName(".hidden"));
}

TEST(FtpWire, SuccessTextsIgnoreLetterCase)
{
    // Case is ignored but the text still has to be a known one: "FTP SITE command complete" also
    // ends in "complete" and is not a success.
    EXPECT_TRUE(ftp::isSuccessText("file transfer complete."));
    EXPECT_TRUE(ftp::isSuccessText("Logoff Complete."));
    EXPECT_FALSE(ftp::isSuccessText("Transfer Aborted"));
    EXPECT_FALSE(ftp::isSuccessText("FTP SITE command complete"));
    EXPECT_FALSE(ftp::isSuccessText("Connection Lost."));
}

TEST(FTPSessionClass, DefaultsQueueAndDataPorts)
{
    // A session that has not logged on already owns a status object but has no data socket; the
    // starters have to cope with that, as the last test of this file checks.
    FTPSessionClass s;
    EXPECT_GE(s.DataPort, 30003);
    EXPECT_LE(s.DataPort, 30099);
    EXPECT_EQ(s.CommandPort, 21);
    EXPECT_EQ(s.Timeout, std::chrono::seconds(20));
    EXPECT_EQ(s.SendBufferSize, 2048);
    EXPECT_TRUE(s.PassiveMode);
    EXPECT_EQ(s.FTPTransferType, "I");
    EXPECT_EQ(s.WirestackCRLF, "\r\n");
    EXPECT_TRUE(s.FTPStatusInstance);
    EXPECT_EQ(s.dataSocket(), nullptr);
    EXPECT_TRUE(s.VerifyNoLogin());
    s.SetTimeoutSeconds(60);
    EXPECT_EQ(s.Timeout, std::chrono::seconds(60));

    // The count is really the index of the last name, so an empty queue gives -1 and two names
    // give 1.
    EXPECT_EQ(s.GetFileCount(), -1);
    EXPECT_EQ(s.GetNextFileName(), "");
    s.AddFileName("a");
    s.AddFileName("B");
    s.AddFileName("c");
    s.AddFileName("b");
    // Deleting ignores letter case and removes every match: both "B" and "b" go, leaving "a" and
    // "c".
    s.DeleteFileName("b");
    EXPECT_EQ(s.GetFileCount(), 1);
    // Names are taken from the end, so the one added last comes out first. An empty string means
    // that the queue has run out.
    EXPECT_EQ(s.GetNextFileName(), "c");
    EXPECT_EQ(s.GetNextFileName(), "a");
    EXPECT_EQ(s.GetNextFileName(), "");

    // Both ends of the range are usable: from 30099 the next port is 30100, and only the one after
    // that wraps round to 30003.
    s.SetDataPortRange(30003, 30100);
    s.DataPort = 30099;
    s.NextDataPort();
    EXPECT_EQ(s.DataPort, 30100);
    s.NextDataPort();
    EXPECT_EQ(s.DataPort, 30003);
}

TEST(FTPStatusClass, LinesAndFlags)
{
    // With verbose logging off, just three of the calls below leave a line: the directory change,
    // the finished transfer and the logoff. The error, the empty response and the two RETR lines
    // add none.
    StatusRecorder shown(false);
    FTPStatusClass st(nullptr);
    // The status lines take the file name and the folder from these globals, not from the call's
    // argument, so they must be set before the first report.
    Globals::FTPFile = "xmcu0124.hex";
    Globals::m_FolderPath = "/fw/";
    Globals::mRETR = false;
    Globals::FTPDone = false;
    Globals::FTPError = false;
    // An error raises FTPError and leaves FTPDone alone. Code that waits for the end of an
    // operation therefore has to watch both flags.
    st.Error_FTP("Error: 550 nope");
    EXPECT_TRUE(Globals::FTPError);
    EXPECT_FALSE(Globals::FTPDone);
    st.Successful_FTP("Directory Change Complete.");
    st.Response_FTP("");
    st.Response_FTP("RETR xmcu0124.hex");
    st.Response_FTP("RETR qm27DTfwnotes.rtf");
    // The "Copied" line names xmcu0124.hex from Globals::FTPFile, although the RETR line just
    // before named the release notes.
    st.Successful_FTP("file transfer complete.");
    st.Successful_FTP("Logoff Complete.");
    EXPECT_EQ(shown.lines,
              QStringList({"Copying files to \"/fw/\"", "Copied \"xmcu0124.hex\" from Tarnwell", "Ready"}));
    // A size moves to the next unit only when it is above the boundary: 1024 is still bytes and
    // 1025 becomes 1 KB. Kilobytes are whole numbers, megabytes have one decimal.
    EXPECT_EQ(st.FormatBytes(1024), "1024 bytes");
    EXPECT_EQ(st.FormatBytes(1025), "1 KB");
    EXPECT_EQ(st.FormatBytes(1048576), "1024 KB");
    EXPECT_EQ(st.FormatBytes(1048577), "1.0 MB");
}

// ---- the driver on a scripted peer ----------------------------------------

TEST(FtpDriver, FinalLineFiltersCodesAndUnknownStepsAsATable)
{
    // Both tables must be registered before any case starts them by name, since an unregistered
    // type fails at once.
    registerTestMachine("StrictTest", FinalLineFilter::Blank);
    registerTestMachine("LenientTest", FinalLineFilter::NotHyphen);
    struct Case {
        const char* type;
        QByteArray reply;
        const char* outcome;  // "ok", "ignored" or the failure text
    };
    // A bare "250" has no fourth character, so the strict table goes on waiting while the lenient
    // one takes it as final. An empty line behaves the same way, but the lenient table then finds
    // no code in it and fails with an empty text. When two lines arrive together after a 550, both
    // end up in the error text.
    const Case cases[] = {
        {"StrictTest", "250 done\r\n", "ok"},
        {"StrictTest", "250-first\r\n 250 indented\r\n250 done\r\n", "ok"},
        {"StrictTest", "250\r\n", "ignored"},
        {"LenientTest", "250\r\n", "ok"},
        {"StrictTest", "\r\n", "ignored"},
        {"LenientTest", "\r\n", "Error: "},
        {"StrictTest", "550 no such thing\r\n", "Error: 550 no such thing"},
        {"StrictTest", "550 no\r\n200 x\r\n", "Error: 550 no\n200 x"},
        {"StrictTest", "251 move\r\n", "STEP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.reply.toStdString());
        PeerClient pc;
        ASSERT_TRUE(pc.logon());
        // Only the first ECHO gets the case's reply. Later ones, and any NOOP, are swallowed, so
        // no other answer can end an operation that should still be waiting.
        bool first = true;
        pc.script = [&](const QString& cmd) {
            if (cmd == "ECHO" && first) {
                first = false;
                pc.peer.send(c.reply);
                return true;
            }
            if (cmd == "ECHO" || cmd == "NOOP")
                return true;
            if (cmd == "NEXT") {
                pc.peer.send("200 fine\r\n");
                return true;
            }
            return false;
        };
        // In the "ignored" cases this limit is what ends the wait. It has to stay shorter than the
        // session's time-out, or the operation would no longer be running when it is checked
        // below.
        const bool ok = pc.run([&](TestSession& s) { s.start(c.type); }, 1500ms);
        const QString outcome = c.outcome;
        if (outcome == "ok") {
            EXPECT_TRUE(ok) << pc.status->errors.join('|').toStdString();
        } else if (outcome == "ignored") {
            EXPECT_EQ(pc.status->ends(), 1);  // only the logon's report
            EXPECT_TRUE(pc.session->operationRunning());
        } else if (outcome == "STEP") {
            EXPECT_EQ(pc.status->errors, QStringList({"Unknown error during (NOWHERE)."}));
        } else {
            ASSERT_FALSE(ok);
            EXPECT_EQ(pc.status->errors, QStringList({outcome}));
        }
    }
}

TEST(FtpDriver, RepliesSplitOrBundledAreEachHandledOnce)
{
    PeerClient pc;
    // The greeting stops after the first two digits of its last line, so the session has to keep
    // "22" until the remainder arrives. The middle line begins with a blank and must not pass for
    // the final one even though it contains 220.
    pc.peer.greeting = "220-Welcome\r\n 220 indented line\r\n22";
    pc.script = [&](const QString& c) {
        if (c.startsWith("USER")) {
            // The answer to USER and, unasked, the next one in one segment.
            pc.peer.send("331 pw\r\n");
            return true;
        }
        return false;
    };
    // The wait below ends when either flag is set, so a value left over from an earlier operation
    // would end it at once.
    Globals::FTPDone = Globals::FTPError = false;
    pc.session->Logon();
    pump(150ms);
    EXPECT_FALSE(pc.peer.commands.contains("USER anonymous"));  // the greeting is not complete yet
    pc.peer.send("0 final line\r\n");
    ASSERT_TRUE(waitUntil([] { return Globals::FTPDone || Globals::FTPError; }));
    EXPECT_TRUE(Globals::FTPDone) << pc.status->errors.join('|').toStdString();
    EXPECT_EQ(pc.peer.commands, QStringList({"USER anonymous", "PASS pw@", "FEAT"}));
    // The first response was logged before the greeting and is skipped. The third line here was
    // joined from two segments, "22" and "0 final line".
    EXPECT_EQ(pc.status->responses.mid(1, 3), QStringList({"220-Welcome", " 220 indented line", "220 final line"}));
}

TEST(FtpDriver, UserAnsweredWith230IsLoggedOnWithoutAPassword)
{
    PeerClient pc;
    pc.script = [&](const QString& c) {
        if (c.startsWith("USER")) {
            pc.peer.send("230 already in\r\n");
            return true;
        }
        return false;
    };
    EXPECT_TRUE(pc.logon()) << pc.why();
    EXPECT_EQ(pc.status->successes, QStringList({ftp::kConnected}));
    // No PASS: the session goes on to ask for the server's features, as after PASS.
    EXPECT_EQ(pc.peer.commands, QStringList({"USER anonymous", "FEAT"}));
}

TEST(FtpDriver, BytesBehindThe234ReplyEndTheLogonBeforeTls)
{
    // Sent in the clear with the 234, the fake answer would be read as the
    // first protected reply.
    PeerClient pc;
    pc.session->FTPS = true;
    pc.script = [&](const QString& c) {
        if (c == "AUTH TLS") {
            pc.peer.send("234 go ahead\r\n200 PBSZ=0 (not from the server)\r\n");
            return true;
        }
        return false;
    };
    EXPECT_FALSE(pc.logon());
    EXPECT_EQ(pc.status->errors,
              QStringList({"Error: The server sent more after its 234 reply; TLS was not started."}));
    // Neither PBSZ nor USER went out, so the forged 200 was not taken as an answer and no logon
    // was tried in the clear.
    EXPECT_EQ(pc.peer.commands, QStringList({"AUTH TLS"}));
    EXPECT_TRUE(waitUntil([&] { return !pc.peer.controlOpen(); }, 3s));
}

TEST(FtpDriver, SilenceEndsWithOneTimeOutAndTheTimerStaysOff)
{
    PeerClient pc;
    // Without a greeting the session has nothing to react to, so the time-out alone can end the
    // logon.
    pc.peer.greeting.clear();
    pc.session->Timeout = std::chrono::milliseconds(300);
    EXPECT_FALSE(pc.logon());
    // This waits three more time-out periods. A timer still running after the first report would
    // add further errors to the list.
    pump(900ms);
    EXPECT_EQ(pc.status->errors, QStringList({ftp::kTimedOut}));
}

TEST(FtpDriver, TlsHandshakeThatNeverCompletesIsBoundedByTheTimeOut)
{
    PeerClient pc;
    pc.session->FTPS = true;
    pc.session->Timeout = std::chrono::milliseconds(400);
    pc.script = [&](const QString& c) {
        if (c == "AUTH TLS") {
            pc.peer.send("234 go ahead\r\n");  // and then never speaks TLS
            return true;
        }
        return false;
    };
    EXPECT_FALSE(pc.logon());
    EXPECT_EQ(pc.status->errors, QStringList({ftp::kTimedOut}));
    EXPECT_FALSE(pc.peer.commands.contains("PBSZ 0"));
}

TEST(FtpDriver, TransferSucceedsOnlyAfterTheDataChannelFinished)
{
    // The server says 226 before it writes the data: the listing and the
    // download must still hold everything, not what had come by the 226.
    for (const char* op : {"LIST", "RETR"}) {
        SCOPED_TRACE(op);
        PeerClient pc;
        ASSERT_TRUE(pc.logon());
        // Hex digits keep the payload plain ASCII, so the listing survives the trip through a
        // QString and can be compared byte for byte. The 64 KiB of random bytes become 128 KiB of
        // text.
        const QByteArray payload = randomBytes(64 * 1024, 3).toHex();
        pc.script = [&](const QString& c) {
            if (c.startsWith("LIST") || c.startsWith("RETR")) {
                pc.peer.send("150 here it comes\r\n226 done\r\n");
                // The peer is the timer's context object, so the callback cannot run once the peer
                // has been destroyed.
                QTimer::singleShot(300, &pc.peer, [&] {
                    pc.peer.sendData(payload);
                    pc.peer.closeData();
                });
                return true;
            }
            return false;
        };
        bool ok;
        if (QString(op) == "LIST") {
            ok = pc.run([](TestSession& s) { s.GetDirList(); });
            EXPECT_EQ(pc.session->DirectoryFileList.toLatin1(), payload);
        } else {
            ok = pc.run([](TestSession& s) {
                s.AddFileName("f.bin");
                s.GetSingleFile();
            });
            EXPECT_EQ(readFile(pc.folder + "/f.bin"), payload);
        }
        EXPECT_TRUE(ok) << pc.status->errors.join('|').toStdString();
    }
}

TEST(FtpDriver, DrainWaitSendsAFewNoopsASecond)
{
    // The server says 226 and holds the data channel open: for a while, and
    // for good. The wait looks at the channel between NOOPs; the time-out
    // still ends the second case.
    const struct {
        const char* name;
        int closeAfterMs;  // -1: never
        bool succeeds;
    } cases[] = {{"closed after 1.2 s", 1200, true}, {"never closed", -1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PeerClient pc;
        ASSERT_TRUE(pc.logon());
        // Shortened only after the logon, so that it applies to the download alone. It must exceed
        // the 1200 ms of the first case, or that one would time out as well.
        pc.session->Timeout = std::chrono::milliseconds(1500);
        const QByteArray payload = randomBytes(4096, 5);
        pc.script = [&](const QString& command) {
            if (!command.startsWith("RETR"))
                return false;
            pc.peer.send("150 here it comes\r\n");
            pc.peer.sendData(payload);
            pc.peer.send("226 done\r\n");
            if (c.closeAfterMs >= 0)
                QTimer::singleShot(c.closeAfterMs, &pc.peer, [&] { pc.peer.closeData(); });
            return true;
        };
        const bool ok = pc.run([](TestSession& s) {
            s.AddFileName("f.bin");
            s.GetSingleFile();
        });
        EXPECT_EQ(ok, c.succeeds) << pc.why();
        if (c.succeeds)
            EXPECT_EQ(readFile(pc.folder + "/f.bin"), payload);
        else
            EXPECT_EQ(pc.status->errors, QStringList({ftp::kTimedOut}));
        // One at once, then four a second at most, over at most 1.5 s.
        const auto noops = pc.peer.commands.count("NOOP");
        // One NOOP at once and four a second for 1.5 s make about 7, so 8 leaves one to spare. A
        // loop that sent them without a pause would go far beyond that, and one that sent a single
        // NOOP would miss the lower bound.
        EXPECT_GE(noops, 2);
        EXPECT_LE(noops, 8);
    }
}

TEST(FtpDriver, LateRepliesNeverReachTheNextOperation)
{
    PeerClient pc;
    ASSERT_TRUE(pc.logon());
    pc.script = [&](const QString& c) {
        if (c.startsWith("CWD /a")) {
            pc.peer.send("250 ok\r\n");
            // The complaint comes 100 ms after the success, when the operation for /a is over and
            // no other has begun.
            QTimer::singleShot(100, &pc.peer, [&] { pc.peer.send("550 late complaint\r\n"); });
            return true;
        }
        if (c.startsWith("CWD /b")) {
            // The answer for /b is held back, so the operation sits waiting for 200 ms. If the old
            // 550 were still queued, it would be taken as the answer in that time.
            QTimer::singleShot(200, &pc.peer, [&] { pc.peer.send("250 ok\r\n"); });
            return true;
        }
        return false;
    };
    EXPECT_TRUE(pc.run([](TestSession& s) {
        s.SetServerDirectoryPathName("/a");
        s.ChangeDir();
    }));
    ASSERT_TRUE(waitUntil([&] { return pc.status->responses.contains("550 late complaint"); }));
    EXPECT_FALSE(Globals::FTPError);
    EXPECT_TRUE(pc.run([](TestSession& s) {
        s.SetServerDirectoryPathName("/b");
        s.ChangeDir();
    }));
    EXPECT_TRUE(pc.status->errors.isEmpty()) << pc.status->errors.join('|').toStdString();
}

TEST(FtpDriver, RepliesThatNeverEndAreBoundedAndTheConnectionCloses)
{
    // Endless continuation lines at full speed, one line that never ends,
    // and continuation lines that keep coming slowly, each well inside the
    // inactivity limit but never finishing the reply.
    const struct {
        const char* name;
        QByteArray piece;
        int everyMs;
        QString error;
    } cases[] = {
        {"endless continuation lines", QByteArray("220-more\r\n").repeated(200), 1, ftp::kReplyTooLong},
        {"a line without an end", QByteArray(8192, 'x'), 1, ftp::kReplyTooLong},
        {"a reply that never finishes", "220-still here\r\n", 100, ftp::kReplyTooSlow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PeerClient pc;
        // The pieces sent by the timer are then the whole greeting, and the session never sees a
        // final line.
        pc.peer.greeting.clear();
        pc.session->Timeout = std::chrono::milliseconds(1500);
        // Declared after pc and so destroyed before it, which keeps the callback from touching a
        // peer that is gone.
        QTimer flood;
        QObject::connect(&flood, &QTimer::timeout, [&] {
            // The timer starts before the logon connects, so the first ticks may find no client to
            // send to.
            if (pc.peer.clientConnected())
                pc.peer.send(c.piece);
        });
        flood.start(c.everyMs);
        EXPECT_FALSE(pc.logon());
        EXPECT_EQ(pc.status->errors, QStringList({c.error}));
        // Nothing reads the connection any more: it is closed.
        EXPECT_TRUE(waitUntil([&] { return !pc.peer.controlOpen(); }, 3s));
        // The limit holds for what is kept in memory too, not just for the error: the buffer must
        // not have grown past it by the time the flood is noticed.
        EXPECT_LE(pc.session->Buffer.size(), ftp::kMaxReplyBytes);
        flood.stop();
    }
}

TEST(FtpDriver, ATimeOutClosesTheConnection)
{
    PeerClient pc;
    ASSERT_TRUE(pc.logon());
    pc.script = [&](const QString& c) { return c.startsWith("CWD"); };  // never answered
    pc.session->Timeout = std::chrono::milliseconds(300);
    EXPECT_FALSE(pc.run([](TestSession& s) {
        s.SetServerDirectoryPathName("/a");
        s.ChangeDir();
    }));
    EXPECT_EQ(pc.status->errors, QStringList({ftp::kTimedOut}));
    // Once the connection is closed, a late answer to the CWD cannot come in and be taken for
    // another operation's.
    EXPECT_TRUE(waitUntil([&] { return !pc.peer.controlOpen(); }, 3s));
}

TEST(FtpDriver, TheLateReplyOfAFailedDownloadIsNotTheNextOperations)
{
    PeerClient pc;
    ASSERT_TRUE(pc.logon());
    const QByteArray payload = randomBytes(256 * 1024, 21);
    // Counted from after the logon: the first PASV belongs to the download and falls through to
    // the default answer, the second to the listing.
    int pasv = 0;
    pc.script = [&](const QString& c) {
        if (c.startsWith("RETR")) {
            // The data is sent but no 226 follows and the channel stays open, so this transfer's
            // final reply is still owed when the local write fails.
            pc.peer.send("150 here it comes\r\n");
            pc.peer.sendData(payload);
            return true;
        }
        // The download's 226 comes only when the next operation asks for
        // it, then ABOR's own answer.
        if (c == "ABOR") {
            pc.peer.send("226 Transfer complete.\r\n");
            QTimer::singleShot(100, &pc.peer, [&] { pc.peer.send("226 ABOR command successful.\r\n"); });
            return true;
        }
        // The listing may ask for its channel only when both 226 replies are in. A session that
        // took the download's 226 for the answer to ABOR would get here 100 ms too early, and
        // every later reply would be matched to the wrong command.
        if (c.startsWith("PASV") && ++pasv == 2) {
            EXPECT_TRUE(pc.status->responses.contains("226 ABOR command successful."));
            pc.peer.send(pc.peer.passiveReply());
            return true;
        }
        if (c.startsWith("NLST") || c.startsWith("LIST")) {
            pc.peer.send("150 list\r\n");
            QTimer::singleShot(50, &pc.peer, [&] {
                pc.peer.sendData("a.hex\r\nb.hex\r\n");
                pc.peer.closeData();
                pc.peer.send("226 done\r\n");
            });
            return true;
        }
        return false;
    };
    // A file-size limit makes writes past 64 KiB fail, as a full disk would.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Going past the limit raises SIGXFSZ, which by default kills the process. When it is ignored,
    // the write fails with "File too large" instead, the text expected below.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, because an ordinary process could not raise the hard limit
    // again. The payload is four times as large, so the write is sure to fail.
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool ok = pc.run([](TestSession& s) {
        s.AddFileName("big.bin");
        s.GetSingleFile();
    });
    // The limit holds for the whole process, so it is lifted before anything else can write a
    // file.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(pc.status->errors, QStringList({"Error writing local file: " + pc.folder + "/big.bin (File too large)"}));
    pc.status->errors.clear();
    EXPECT_TRUE(pc.run([](TestSession& s) { s.GetDirList(); })) << pc.status->errors.join('|').toStdString();
    EXPECT_EQ(pc.session->DirectoryFileList, "a.hex\r\nb.hex\r\n");
    EXPECT_TRUE(pc.status->responses.contains("226 Transfer complete."));
}

TEST(FtpDriver, OperationWithoutATableEndsAtOnceAndKeepsTheConnection)
{
    PeerClient pc;
    ASSERT_TRUE(pc.logon());
    pc.script = [&](const QString& c) {
        if (!c.startsWith("CWD"))
            return false;
        pc.peer.send("250 ok\r\n");
        return true;
    };
    Globals::FTPDone = Globals::FTPError = false;
    // Called directly and not through run, so that no events are processed between the call and
    // the check of the flag.
    pc.session->start("NoSuchOperation");
    // Reported before the starter returns, not after the time-out.
    EXPECT_TRUE(Globals::FTPError);
    EXPECT_FALSE(pc.session->operationRunning());
    EXPECT_EQ(pc.status->errors, QStringList({"Error: The FTP operation NoSuchOperation is not available."}));
    EXPECT_TRUE(pc.run([](TestSession& s) {
        s.SetServerDirectoryPathName("/a");
        s.ChangeDir();
    }));
    // The failed operation sent nothing: CWD follows straight after the logon's commands, on the
    // same connection.
    EXPECT_EQ(pc.peer.commands, QStringList({"USER anonymous", "PASS pw@", "FEAT", "CWD /a"}));
}

TEST(FtpDriver, TraceModeLogsEachStepChange)
{
    for (const bool trace : {false, true}) {
        SCOPED_TRACE(trace ? "trace" : "no trace");
        PeerClient pc;
        ASSERT_TRUE(pc.logon());
        pc.script = [&](const QString& c) {
            if (!c.startsWith("CWD"))
                return false;
            pc.peer.send("250 ok\r\n");
            return true;
        };
        StatusRecorder shown(false);
        // Switched on only after the logon, whose own steps would otherwise be in the list, and
        // switched off before the checks so that no later test inherits it.
        Globals::m_TraceMode = trace;
        const bool ok = pc.run([](TestSession& s) {
            s.SetServerDirectoryPathName("/a");
            s.ChangeDir();
        });
        Globals::m_TraceMode = false;
        EXPECT_TRUE(ok);
        const QStringList steps = shown.lines.filter(" -> ");
        // A new operation starts from the step where the last one stopped. The logon ended at
        // FEAT, so the first change goes from there back to START.
        EXPECT_EQ(steps, trace ? QStringList({"FEAT -> START", "START -> CWD"}) : QStringList());
    }
}

TEST(FtpDriver, ControlCharactersNeverReachTheServer)
{
    PeerClient pc;
    ASSERT_TRUE(pc.logon());
    EXPECT_FALSE(pc.run([](TestSession& s) {
        s.SetServerDirectoryPathName("/x\r\nDELE important");
        s.ChangeDir();
    }));
    // Gives anything that was sent time to reach the peer; without the wait, the loop below could
    // pass simply because the peer had not read it yet.
    pump(100ms);
    for (const QString& c : pc.peer.commands)
        EXPECT_FALSE(c.contains("DELE")) << c.toStdString();
    ASSERT_EQ(pc.status->errors.size(), 1);
    EXPECT_TRUE(pc.status->errors[0].startsWith("Error: Refused"));
}

TEST(FtpDriver, PassiveChannelGoesToTheControlPeerAndBadRepliesAreRefused)
{
    PeerClient pc;
    ASSERT_TRUE(pc.logon());
    QByteArray reply;
    pc.script = [&](const QString& c) {
        if (c == "PASV") {
            // Another host in the reply; only its port may be used.
            reply = pc.peer.passiveReply().replace("127,0,0,1", "10,0,0,7");
            pc.peer.send(reply);
            return true;
        }
        if (c == "NLST") {
            // The session connects only after it has read the PASV reply, so the peer waits here,
            // with events running, until there is a channel to write to.
            waitUntil([&] { return pc.peer.dataConnected(); }, 3000ms);
            pc.peer.send("150 x\r\n");
            pc.peer.sendData("a\r\nb\r\n");
            pc.peer.closeData();
            pc.peer.send("226 done\r\n");
            return true;
        }
        return false;
    };
    // Makes GetDirList send NLST, the command this script answers, in place of LIST.
    pc.session->UseNameList = true;
    EXPECT_TRUE(pc.run([](TestSession& s) { s.GetDirList(); })) << pc.status->errors.join('|').toStdString();
    EXPECT_EQ(pc.session->DirectoryFileList, "a\r\nb\r\n");

    // One reply has no address list at all, the other has a 999 that does not fit in a byte. In
    // both cases the operation must end before a listing command is needed, so the script answers
    // PASV alone.
    for (const QByteArray& bad :
         {QByteArray("227 Entering Passive Mode.\r\n"), QByteArray("227 (127,0,0,1,999,1)\r\n")}) {
        pc.script = [&](const QString& c) {
            if (c == "PASV") {
                pc.peer.send(bad);
                return true;
            }
            return false;
        };
        pc.status->errors.clear();
        EXPECT_FALSE(pc.run([](TestSession& s) { s.GetDirList(); }));
        ASSERT_EQ(pc.status->errors.size(), 1);
        EXPECT_TRUE(pc.status->errors[0].startsWith("Error: Unusable passive mode reply: "));
    }
}

TEST(FtpDriver, ActiveChannelAcceptsOnlyTheServersAddress)
{
    PeerClient pc;
    ASSERT_TRUE(pc.logon());
    pc.session->PassiveMode = false;
    bool strangerRefused = false;
    pc.script = [&](const QString& c) {
        if (c.startsWith("PORT ")) {
            const QStringList f = c.mid(5).split(',');
            // The last two of the six fields are the port's high and low byte, so 127,0,0,1,117,51
            // means 30003.
            const quint16 port = quint16(f[4].toInt() * 256 + f[5].toInt());
            // Someone else on this machine gets there first.
            QTcpSocket stranger;
            stranger.bind(QHostAddress("127.0.0.2"));
            stranger.connectToHost(QHostAddress("127.0.0.1"), port);
            stranger.waitForConnected(1000);
            // Events must run here, because the session that has to refuse the stranger lives in
            // this same thread.
            waitUntil([&] { return stranger.state() == QAbstractSocket::UnconnectedState; }, 2000ms);
            strangerRefused = stranger.state() == QAbstractSocket::UnconnectedState;
            // PORT is answered only after the stranger was dealt with, which shows that the
            // listener is open before the reply and outlives a refused caller.
            pc.peer.send("200 PORT ok\r\n");
            auto* data = new QTcpSocket(&pc.peer);
            data->connectToHost(QHostAddress("127.0.0.1"), port);
            data->waitForConnected(1000);
            QObject::connect(data, &QTcpSocket::disconnected, data, &QObject::deleteLater);
            pc.script = [&, data](const QString& c2) {
                if (c2 == "LIST") {
                    pc.peer.send("150 x\r\n");
                    data->write("line one\r\n");
                    data->disconnectFromHost();
                    pc.peer.send("226 done\r\n");
                    return true;
                }
                return false;
            };
            return true;
        }
        return false;
    };
    EXPECT_TRUE(pc.run([](TestSession& s) { s.GetDirList(); })) << pc.status->errors.join('|').toStdString();
    EXPECT_TRUE(strangerRefused);
    EXPECT_EQ(pc.session->DirectoryFileList, "line one\r\n");
}

TEST(FtpDriver, ReplacedConnectionsAreClosed)
{
    PeerClient pc;
    ASSERT_TRUE(pc.logon());
    FTPDataSocket* firstData = pc.session->dataSocket();
    // A QPointer turns null when its object is deleted, so the old data socket's end can be
    // observed without touching freed memory.
    QPointer<platform::FtpSocket> guard(firstData);
    // A second logon without a logoff has to replace the sockets of the first one, not add to
    // them.
    ASSERT_TRUE(pc.logon());
    EXPECT_NE(pc.session->dataSocket(), firstData);
    // The first control connection is gone at the peer's end too.
    EXPECT_TRUE(waitUntil([&] { return !guard; }, 2000ms));
}

TEST(FtpDriver, DownloadEndsKeepTheOldFileUnlessTheNewOneArrivedWhole)
{
    const QByteArray big = randomBytes(256 * 1024, 9);
    // In the first case the data channel closes in the normal way after 11 bytes, so the 426 alone
    // tells that the file is incomplete. In the second, the old file is longer than the new one,
    // which would leave a tail of old text if it were overwritten in place.
    const struct {
        const char* what;
        const char* name;
        QByteArray oldContent;  // empty: no file before
        QByteArray sent;
        const char* endReply;
        bool diskFillsAt64KiB;
        bool ok;
        QByteArray content;  // the file afterwards (empty: none)
        QString error;       // the one error text, when it is fixed
    } cases[] = {
        {"cut short by 426",
         "notes.rtf",
         "old notes",
         "new but cut",
         "426 Connection closed; transfer aborted.\r\n",
         false,
         false,
         "old notes",
         {}},
        {"replaces a longer file",
         "notes.rtf",
         "old notes, longer than the new ones",
         "new notes",
         "226 done\r\n",
         false,
         true,
         "new notes",
         {}},
        // A file-size limit makes writes past 64 KiB fail, as a full disk would.
        {"local write error",
         "big.bin",
         {},
         big,
         "226 done\r\n",
         true,
         false,
         {},
         "Error writing local file: <folder>/big.bin (File too large)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PeerClient pc;
        ASSERT_TRUE(pc.logon());
        if (!c.oldContent.isEmpty())
            writeFile(pc.folder + "/" + c.name, c.oldContent);
        pc.script = [&](const QString& cmd) {
            if (cmd.startsWith("RETR")) {
                pc.peer.send("150 x\r\n");
                pc.peer.sendData(c.sent);
                pc.peer.closeData();
                pc.peer.send(c.endReply);
                return true;
            }
            return false;
        };
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        // Without this the failing write would end the test program with SIGXFSZ instead of
        // returning an error. It is set in every case, so the restoring below needs no condition.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (c.diskFillsAt64KiB) {
            rlimit small = old;
            small.rlim_cur = 64 * 1024;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        const QString name = c.name;
        const bool ok = pc.run([name](TestSession& s) {
            s.AddFileName(name);
            s.GetSingleFile();
        });
        // Restored before the checks, so that neither the limit nor the ignored signal reaches the
        // next case.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(ok, c.ok) << pc.status->errors.join('|').toStdString();
        EXPECT_EQ(readFile(pc.folder + "/" + name), c.content);
        // Nothing else in the folder: no temporary file left behind.
        const QStringList expected = c.content.isEmpty() ? QStringList() : QStringList({name});
        // Hidden files are listed as well, because the temporary names begin with a dot and would
        // otherwise be missed.
        EXPECT_EQ(QDir(pc.folder).entryList(QDir::Files | QDir::Hidden), expected);
        if (!c.error.isEmpty())
            EXPECT_EQ(pc.status->errors, QStringList({QString(c.error).replace("<folder>", pc.folder)}));
        else
            EXPECT_EQ(pc.status->errors.size(), c.ok ? 0 : 1);
    }
}

TEST(FtpDriver, StartersOnALostConnectionReportAndChangeNothing)
{
    PeerClient pc;
    ASSERT_TRUE(pc.logon());
    pc.peer.closeControl();
    // The loss itself ends nothing: no operation is running.
    ASSERT_TRUE(waitUntil([&] { return !pc.session->commandSocket()->IsConnected(); }));
    EXPECT_TRUE(pc.status->errors.isEmpty());
    EXPECT_FALSE(pc.run([](TestSession& s) { s.ChangeDir(); }));
    EXPECT_EQ(pc.status->errors, QStringList({"Connection Lost."}));
    // The type is still that of the last operation that really began, so the refused ChangeDir
    // left the session's state alone.
    EXPECT_EQ(pc.session->GetFTPSessionType(), "Logon");

    FTPSessionClass fresh;
    auto rec = std::make_unique<RecordingStatus>(&fresh);
    // The raw pointer is taken before the move. From then on the session owns the recorder, and r
    // is good for as long as fresh keeps it.
    RecordingStatus* r = rec.get();
    fresh.FTPStatusInstance = std::move(rec);
    // This session never logged on and has no data socket. The report comes before the call
    // returns, so no events need to run before the check.
    fresh.GetDirList();
    EXPECT_EQ(r->errors, QStringList({"Data Socket is no longer active."}));
}
