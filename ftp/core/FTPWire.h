#pragma once

// The FTP vocabulary of the client: the texts the session ends operations
// with, and the pure functions that read replies and build arguments.

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace ftp {

// The silence on the control connection after which the peer is probed
// (platform::FtpSocket::setPeerWatch).
inline constexpr std::chrono::seconds kControlWatch{2};

// RFC 959 line end of commands and replies.
inline constexpr char kCRLF[] = "\r\n";

// The reply that the internal NOOP step feeds to a machine.
inline const QString kNoopReply = QStringLiteral("200 NOOP command successful.");
inline const QString kTimedOut = QStringLiteral("Error: The connection timed out. Ending session.");
inline const QString kDataSocketGone = QStringLiteral("Data Socket is no longer active.");
inline const QString kCommandSocketGone = QStringLiteral("Command Socket is no longer active.");
inline const QString kConnectionLost = QStringLiteral("Connection Lost.");
inline const QString kConnected = QStringLiteral("Connected to Tarnwell server.");
inline const QString kLogoffComplete = QStringLiteral("Logoff Complete.");
inline const QString kFileTransferComplete = QStringLiteral("File Transfer Complete.");
inline const QString kFileListTransferred = QStringLiteral("The file list has been transferred.");
inline const QString kDirectoryChangeComplete = QStringLiteral("Directory Change Complete.");

// The listing of the current directory with every entry, hidden ones too:
// what the tree walks read, and what the uploads read to see which names
// the server kept. "-a" is ls's; pyftpdlib passes over it on LIST (and shows
// hidden names anyway) but takes it for a path on NLST, so NLST -a is no
// road. Some servers refuse the option (500) or take it for a path (550):
// those are listed plain (listPlain, FTPRowBuilders.h).
inline const QString kListAllCommand = QStringLiteral("LIST -a");
// What a server that refuses "-a" is asked instead (FTPSessionClass::
// RefusesListAll); a server that lists like ls hides dot files from it.
inline const QString kListPlainCommand = QStringLiteral("LIST");
// The names alone, asked without options: a server may show there names
// its plain LIST hides, and NLST's "-a" is a path to some (pyftpdlib).
inline const QString kNameListCommand = QStringLiteral("NLST");
// The same for a server that refuses NLST without an argument.
inline const QString kNameListHereCommand = QStringLiteral("NLST .");

// Bounds on what a server may send. A reply (all lines of a multi-line one)
// past kMaxReplyLines or kMaxReplyBytes, or not complete within the session's
// time-out from its first line, ends the operation and closes the connection.
inline constexpr int kMaxReplyLines = 1000;
inline constexpr qsizetype kMaxReplyBytes = 64 * 1024;
// A directory list past either bound ends its operation. The firmware
// server's name list has tight bounds (it holds a handful of files); any
// other session's lists have loose ones that still keep memory in hand.
inline constexpr int kMaxNameListNames = 10'000;
inline constexpr qsizetype kMaxNameListBytes = 4 * 1024 * 1024;
inline constexpr int kMaxListingLines = 10'000'000;
inline constexpr qsizetype kMaxListingBytes = 256 * 1024 * 1024;
// The most one downloaded file may bring unless the caller sets a tighter
// bound (the copy job does). It lies past anything this program's users move
// by FTP, past the 4 GB a FAT card or an older server can hold, so no real
// file is refused; and a server that sends without end stops there instead of
// filling the disk for the whole operation deadline.
inline constexpr qint64 kMaxDownloadBytes = qint64(8) * 1024 * 1024 * 1024;

inline const QString kReplyTooLong = QStringLiteral("Error: The server's reply is longer than %1 lines or %2 bytes.")
                                         .arg(kMaxReplyLines)
                                         .arg(kMaxReplyBytes);
inline const QString kReplyTooSlow = QStringLiteral("Error: The server's reply did not end in time.");
// The end of a list past its bounds.
QString listTooLong(int lines, qsizetype bytes);
// The end of an operation that left items out, each with its line in the
// log: "Error: <what> incomplete: <count> item(s) skipped; see the log."
QString incompleteText(const QString& what, int skipped);

// A final line in the sense of RFC 959: three digits and a blank (or the
// three digits alone), not a continuation of a multi-line reply.
bool isFinalReplyLine(const QString& line);

// The end texts EndFTPSession reports as success (letter case ignored).
bool isSuccessText(const QString& text);

// The number the first blank-separated field begins with; 0 when none.
// Longer digit runs are cut at nine digits, so a hostile reply cannot
// overflow.
int replyCode(const QString& line);

// Whether the machine acts on the line: not a continuation line of a
// multi-line reply (fourth character "-", or a leading blank).
bool passesBlankFilter(const QString& line);
bool passesNotHyphenFilter(const QString& line);

// Field 5 * 256 + field 6 of the list in parentheses, read leniently for
// CalculatePassivePort: missing fields count 0, no list gives 0. Connecting
// takes passivePort below, which refuses a malformed list.
int passivePortLoose(const QString& reply);
// The port of a 227 reply, or nothing when the list is malformed: six
// fields, each 0-255, and a port from 1 to 65535. The list is the text in
// parentheses, or without them the numbers from the first digit on.
std::optional<quint16> passivePort(const QString& reply);
// The list in parentheses with "," made "." (all six fields).
QString passiveAddressText(const QString& reply);

// The PORT argument: h1,h2,h3,h4,p1,p2. Empty when the address is not IPv4.
QString portArgument(const QHostAddress& local, int port);

// A value that may be put into a command: no control character (CR, LF,
// NUL, ...) and no half of a surrogate pair other than a byte decode()
// kept. Whether the session's encoding can hold it is the session's
// question (FTPSessionClass::canEncode).
bool isSafeCommandText(const QString& text);

// The text encoding of a session's commands, replies and listings.
enum class ServerEncoding {
    // UTF8 among the server's features (RFC 2640): its names are UTF-8.
    Utf8,
    // The server declared none: a name is carried as the bytes it is. A name
    // whose bytes are UTF-8 is read so, any other is kept byte for byte
    // (decode) and, where it becomes a local name, read as ISO Latin-1
    // (localName); a name goes back to the server as the same bytes.
    Undeclared,
};
// The encoding's name in texts for the user ("UTF-8").
QString encodingName(ServerEncoding encoding);
// The start of the log line of a local name an upload leaves out because
// `encoding` cannot hold it (the local path follows).
QString unwritableNameSkipped(ServerEncoding encoding);
// Bytes in `encoding`: each byte that is no part of a UTF-8 character
// becomes U+DC00 + the byte (a lone surrogate, a "kept byte"), so two names
// that differ only there still differ. A UTF-8 session can't send such a
// name back (canEncode); an undeclared one sends the byte itself.
QString decode(ServerEncoding encoding, const QByteArray& bytes);
QByteArray encode(ServerEncoding encoding, const QString& text);
// Whether `text` goes out in `encoding` as the bytes it stands for.
bool canEncode(ServerEncoding encoding, const QString& text);
// The local name of a server's name: itself, or in an undeclared session,
// when its bytes are no UTF-8, those bytes read as ISO Latin-1 (as the
// FTP clients users know read them).
QString localName(ServerEncoding encoding, const QString& serverName);
// `text` for a log line: control characters, and the bytes decode() could
// not read, as \xHH.
QString printable(const QString& text);
// `text` with only the bytes decode() could not read as \xHH: for a
// reply line or an end text, whose line ends stay.
QString shownText(const QString& text);
// What two names of one folder must not share on the server to stay two
// files: their canonical form (NFC), so names that differ only in how an
// accent is composed are one; with `foldsCase`, also without letter case.
QString serverNameKey(const QString& name, bool foldsCase);
// Whether the lines of a FEAT reply announce UTF8 (RFC 2640): a feature
// line, after its leading blank, that is "UTF8" in any letter case.
bool announcesUtf8(const QStringList& featLines);

// The longest file name the local file systems hold, in bytes.
inline constexpr qsizetype kMaxNameBytes = 255;
// Whether `name` is no longer than a local file name may be.
bool fitsLocalName(const QString& name);

// A server-sent name that may become a local file name: not empty, not "."
// or "..", no "/", "\\", no control character, and nothing the session's
// encoding could not read (U+FFFD, or a byte decode() kept).
bool isPlainName(const QString& name);
// A server-sent name that may go back to the server as one name of its
// directory (DELE, CWD): not empty, not "." or "..", no "/", nothing that
// would break the command line. Whether the session can send its kept
// bytes back is canEncode's question.
// Unlike isPlainName it may hold a backslash: no local path is made of it.
bool isServerName(const QString& name);

// A hidden temporary name for a file called name in the same folder: "." +
// name + suffix, with name shortened as needed so that the whole stays within
// the 255 bytes a file name may have.
QString temporaryName(const QString& name, const QString& suffix);

// The path in a 257 reply: the text after the first double quote up to the
// closing one, a doubled quote standing for one (RFC 959); the rest of the
// line when it has no closing quote; "" when the line has none.
QString quotedPath(const QString& line);

// The platform's line end, used in error texts.
inline const QString kEndOfLine = QStringLiteral("\n");

}  // namespace ftp
