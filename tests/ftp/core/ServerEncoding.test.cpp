// The session's text encoding, as the logon settles it from FEAT and OPTS,
// and what it lets reach the server. A scripted peer plays each answer.

#include "tests/support/FtpSession.h"

#include <gtest/gtest.h>

using namespace testsupport;
using ftp::ServerEncoding;

TEST(ServerEncoding, FeatAndOptsDecideItOnceAtLogon)
{
    struct Case {
        const char* name;
        QByteArray feat;  // the answer to FEAT
        QByteArray opts;  // the answer to OPTS UTF8 ON ("" when none is due)
        ServerEncoding want;
    };
    const Case cases[] = {
        {"no UTF8 among the features", "211-Features:\r\n MDTM\r\n211 End\r\n", "", ServerEncoding::Undeclared},
        {"FEAT unknown", "502 Command not implemented.\r\n", "", ServerEncoding::Undeclared},
        {"UTF8 and OPTS taken", "211-Features:\r\n MDTM\r\n utf8\r\n211 End\r\n", "200 Always in UTF8 mode.\r\n",
         ServerEncoding::Utf8},
        {"UTF8, OPTS not known", "211-Features:\r\n UTF8\r\n211 End\r\n", "501 Unsupported command.\r\n",
         ServerEncoding::Utf8},
        // UTF8 in FEAT says the names are UTF-8; OPTS only asks a server
        // that needs it to switch (Pure-FTPd 504, ProFTPD without its
        // encoding module 451: both keep names as UTF-8 bytes).
        {"UTF8, OPTS unknown (504)", "211-Features:\r\n UTF8\r\n211 End\r\n", "504 Unknown command\r\n",
         ServerEncoding::Utf8},
        {"UTF8, OPTS turned down (451)", "211-Features:\r\n UTF8\r\n211 End\r\n", "451 Unable to handle command\r\n",
         ServerEncoding::Utf8},
        {"UTF8 only in the text", "211-Features: UTF8\r\n MDTM\r\n211 End UTF8\r\n", "", ServerEncoding::Undeclared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer;
        peer.featReply = c.feat;
        peer.onCommand = [&](const QString& command) {
            if (command.startsWith("USER"))
                peer.send("331 pw\r\n");
            else if (command.startsWith("PASS"))
                peer.send("230 in\r\n");
            else if (command == "OPTS UTF8 ON")
                peer.send(c.opts);
        };
        SessionClient<> client(peer.port(), std::chrono::seconds(5));
        ASSERT_TRUE(client.logon()) << client.why();
        EXPECT_EQ(client.session->ServerTextEncoding, c.want);
        EXPECT_EQ(peer.commands.contains("OPTS UTF8 ON"), !c.opts.isEmpty());
    }
}

TEST(ServerEncoding, NamesGoOutAsTheBytesTheyStandFor)
{
    for (const bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "undeclared");
        ScriptedPeer peer;
        if (utf8)
            peer.featReply = "211-Features:\r\n UTF8\r\n211 End\r\n";
        peer.onCommand = [&](const QString& command) {
            if (command.startsWith("USER"))
                peer.send("331 pw\r\n");
            else if (command.startsWith("PASS"))
                peer.send("230 in\r\n");
            else if (command == "OPTS UTF8 ON")
                peer.send("200 ok\r\n");
            else if (command.startsWith("CWD"))
                peer.send("250 ok\r\n");
        };
        SessionClient<> client(peer.port(), std::chrono::seconds(5));
        ASSERT_TRUE(client.logon()) << client.why();
        // A name typed here goes as its UTF-8 bytes, whatever the server
        // declared (the peer reads them as ISO Latin-1).
        const QString euro = QString::fromUtf8("/caf\xc3\xa9\xe2\x82\xac");
        EXPECT_TRUE(client.cwd(euro)) << client.why();
        EXPECT_EQ(peer.commands.last(), "CWD " + QString::fromLatin1(euro.toUtf8()));
        // A server's name that was no UTF-8 (its byte E9 kept) goes back as
        // that byte where the server declared nothing, and never to a UTF-8
        // server, where it would name another file.
        const QString kept = QStringLiteral("/caf") + QChar(0xDCE9);
        EXPECT_EQ(client.cwd(kept), !utf8) << client.why();
        if (utf8) {
            EXPECT_EQ(peer.commands.last(), "CWD " + QString::fromLatin1(euro.toUtf8()));
            EXPECT_EQ(client.status->errors.last(), "Error: Refused to send a command with a character outside UTF-8.");
        } else {
            EXPECT_EQ(peer.commands.last(), QString::fromLatin1("CWD /caf\xe9"));
        }
    }
}

// UTF-8 text keeps each byte that is no part of a character, so names that
// differ only there stay apart, show their bytes in the log, and can never
// go back into a command.
TEST(ServerEncoding, BytesThatAreNoUtf8AreKeptAndShown)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* shown;  // printable() of the text, as UTF-8
    };
    const Case cases[] = {
        {"sound UTF-8", "caf\xc3\xa9", "caf\xc3\xa9"},
        {"a Latin-1 letter", "caf\xe9", "caf\\xe9"},
        {"another", "caf\xe8", "caf\\xe8"},
        {"overlong slash", "a\xc0\xaf", "a\\xc0\\xaf"},
        {"encoded surrogate", "a\xed\xa0\x80z", "a\\xed\\xa0\\x80z"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"cut short at the end", "ab\xe2\x82", "ab\\xe2\\x82"},
        {"cut short before a letter", "\xe2\x82z\xe2\x82\xac", "\\xe2\\x82z\xe2\x82\xac"},
        {"a real U+FFFD", "a\xef\xbf\xbd", "a\xef\xbf\xbd"},
        // U+10080: its second half is U+DC80, the stand-in of a byte 0x80.
        {"past U+FFFF", "\xf0\x90\x82\x80\x80", "\xf0\x90\x82\x80\\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = ftp::decode(ServerEncoding::Utf8, c.bytes);
        EXPECT_EQ(ftp::printable(text), QString::fromUtf8(c.shown));
        const bool sound = QByteArrayView(c.bytes).isValidUtf8();
        // A UTF-8 server can't be sent a name that is no UTF-8; one that
        // declared no encoding gets its own bytes back, and the local name
        // is those bytes read as ISO Latin-1.
        EXPECT_EQ(ftp::canEncode(ServerEncoding::Utf8, text), sound);
        EXPECT_TRUE(ftp::canEncode(ServerEncoding::Undeclared, text));
        EXPECT_EQ(ftp::encode(ServerEncoding::Undeclared, text), c.bytes);
        EXPECT_EQ(ftp::localName(ServerEncoding::Undeclared, text),
                  sound ? QString::fromUtf8(c.bytes) : QString::fromLatin1(c.bytes));
        EXPECT_EQ(ftp::localName(ServerEncoding::Utf8, text), text);
        EXPECT_TRUE(ftp::isSafeCommandText(text));
        if (!sound) {
            EXPECT_FALSE(ftp::isPlainName(text));
        }
    }
    EXPECT_NE(ftp::decode(ServerEncoding::Utf8, "caf\xe9"), ftp::decode(ServerEncoding::Utf8, "caf\xe8"));
    // A lone surrogate that stands for no byte never goes out.
    EXPECT_FALSE(ftp::canEncode(ServerEncoding::Undeclared, QStringLiteral("a") + QChar(0xD800)));
    EXPECT_FALSE(ftp::isSafeCommandText(QStringLiteral("a") + QChar(0xDC20)));
}
