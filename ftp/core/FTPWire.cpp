#include "ftp/core/FTPWire.h"

#include "platform/Text.h"

#include <QFile>
#include <QStringList>

#include <algorithm>

namespace ftp {

bool isSuccessText(const QString& text)
{
    static const QStringList list = {
        QStringLiteral("File has been deleted."),
        QStringLiteral("The file list has been transferred."),
        QStringLiteral("File Transfer Complete."),
        QStringLiteral("File Rename Complete."),
        QStringLiteral("The directory has been deleted."),
        QStringLiteral("Directory Transfer Complete."),
        QStringLiteral("Directory Change Complete."),
        QStringLiteral("Empty Directory Removed."),
        QStringLiteral("Directory Created."),
        QStringLiteral("The working directory has been transferred."),
        QStringLiteral("Connected to Tarnwell server."),
        QStringLiteral("Logoff Complete."),
        QStringLiteral("Chmod Command Complete."),
        QStringLiteral("System information received."),
    };
    for (const QString& s : list)
        if (platform::ieq(s, text))
            return true;
    return false;
}

int replyCode(const QString& line)
{
    int value = 0;
    int digits = 0;
    for (QChar c : line) {
        if (c.unicode() < '0' || c.unicode() > '9')
            break;
        if (digits < 9)
            value = value * 10 + (c.unicode() - '0');
        ++digits;
    }
    return value;
}

static bool continuation(const QString& line) { return !line.isEmpty() && line[0] == QLatin1Char(' '); }

bool passesBlankFilter(const QString& line)
{
    return !continuation(line) && line.size() >= 4 && line[3] == QLatin1Char(' ');
}

bool passesNotHyphenFilter(const QString& line)
{
    return !continuation(line) && !(line.size() >= 4 && line[3] == QLatin1Char('-'));
}

QString listTooLong(int lines, qsizetype bytes)
{
    return QStringLiteral("Error: The directory list is longer than %1 names or %2 bytes.").arg(lines).arg(bytes);
}

QString incompleteText(const QString& what, int skipped)
{
    return QStringLiteral("Error: %1 incomplete: %2 %3 skipped; see the log.")
        .arg(what)
        .arg(skipped)
        .arg(skipped == 1 ? QStringLiteral("item") : QStringLiteral("items"));
}

bool isFinalReplyLine(const QString& line)
{
    if (line.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i)
        if (line[i].unicode() < '0' || line[i].unicode() > '9')
            return false;
    return line.size() == 3 || line[3] == QLatin1Char(' ');
}

static QString parenthesised(const QString& reply, bool* found)
{
    const qsizetype open = reply.indexOf(QLatin1Char('('));
    *found = open >= 0;
    if (open < 0)
        return {};
    const qsizetype close = reply.indexOf(QLatin1Char(')'), open + 1);
    return close < 0 ? reply.mid(open + 1) : reply.mid(open + 1, close - open - 1);
}

int passivePortLoose(const QString& reply)
{
    bool found = false;
    const QStringList fields = parenthesised(reply, &found).split(QLatin1Char(','));
    auto field = [&](int i) {
        // Bounded before the conversion: a field of a hundred digits has no
        // integer value.
        return i < fields.size() ? static_cast<long long>(qBound(0.0, platform::Val(fields[i]), 1'000'000.0)) : 0LL;
    };
    return static_cast<int>(field(4) * 256 + field(5));
}

// RFC 1123 4.1.2.6: a client scans the reply for the first digit of the
// numbers, since servers differ in what surrounds them. The list ends at the
// first character that is neither a digit, a comma nor a blank.
static QString scannedList(const QString& reply)
{
    qsizetype i = 0;
    while (i < reply.size() && reply[i].unicode() >= '0' && reply[i].unicode() <= '9')
        ++i;
    while (i < reply.size() && !(reply[i].unicode() >= '0' && reply[i].unicode() <= '9'))
        ++i;
    const qsizetype start = i;
    while (i < reply.size() && ((reply[i].unicode() >= '0' && reply[i].unicode() <= '9') ||
                                reply[i] == QLatin1Char(',') || reply[i] == QLatin1Char(' ')))
        ++i;
    return reply.mid(start, i - start);
}

std::optional<quint16> passivePort(const QString& reply)
{
    bool found = false;
    QString list = parenthesised(reply, &found);
    if (!found)
        list = scannedList(reply);
    const QStringList fields = list.split(QLatin1Char(','));
    if (fields.size() != 6)
        return std::nullopt;
    int values[6];
    for (int i = 0; i < 6; ++i) {
        const QString f = fields[i].trimmed();
        // At most three digits: toInt would take a sign, and a long field
        // is no byte anyway.
        if (f.isEmpty() || f.size() > 3)
            return std::nullopt;
        int v = 0;
        for (QChar c : f) {
            if (c.unicode() < '0' || c.unicode() > '9')
                return std::nullopt;
            v = v * 10 + (c.unicode() - '0');
        }
        if (v > 255)
            return std::nullopt;
        values[i] = v;
    }
    const int port = values[4] * 256 + values[5];
    if (port < 1 || port > 65535)
        return std::nullopt;
    return static_cast<quint16>(port);
}

QString passiveAddressText(const QString& reply)
{
    bool found = false;
    QString list = parenthesised(reply, &found);
    return list.replace(QLatin1Char(','), QLatin1Char('.'));
}

QString portArgument(const QHostAddress& local, int port)
{
    bool ok = false;
    const quint32 v4 = local.toIPv4Address(&ok);
    if (!ok)
        return {};
    QString dotted = QHostAddress(v4).toString();
    dotted.replace(QLatin1Char('.'), QLatin1Char(','));
    return dotted + QLatin1Char(',') + QString::number(port / 256) + QLatin1Char(',') + QString::number(port % 256);
}

static bool isPairAt(const QString& text, qsizetype i)
{
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
}

// The first code of a lone surrogate that stands for a byte decode() could
// not read.
static constexpr char16_t kKeptByte = 0xDC00;

static bool isKeptByte(QChar c) { return c.unicode() >= kKeptByte + 0x80 && c.unicode() <= kKeptByte + 0xFF; }

// Whether `text` holds a kept byte (the second half of a pair may look
// like one).
static bool hasKeptByte(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isPairAt(text, i))
            ++i;
        else if (isKeptByte(text[i]))
            return true;
    }
    return false;
}

// Whether `text` holds half a surrogate pair; with `keptBytesToo` false, one
// that stands for a kept byte does not count.
static bool hasLoneSurrogate(const QString& text, bool keptBytesToo = true)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isPairAt(text, i))
            ++i;
        else if (text[i].isSurrogate() && (keptBytesToo || !isKeptByte(text[i])))
            return true;
    }
    return false;
}

bool isSafeCommandText(const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            return false;
    }
    return !hasLoneSurrogate(text, false);
}

QString encodingName(ServerEncoding encoding)
{
    return encoding == ServerEncoding::Utf8 ? QStringLiteral("UTF-8") : QStringLiteral("the bytes of a name");
}

QString unwritableNameSkipped(ServerEncoding encoding)
{
    return QStringLiteral("Skipped (name cannot be written in ") + encodingName(encoding) +
           QStringLiteral(" for this server): ");
}

namespace {

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the UTF-8 character at `i`, or 0 when the byte there begins
// none (RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF).
qsizetype utf8Length(const QByteArray& bytes, qsizetype i)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char b = at(i);
    if (b < 0x80)
        return 1;
    qsizetype length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + length > bytes.size() || at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (qsizetype k = 2; k < length; ++k)
        if (!isContinuation(at(i + k)))
            return 0;
    return length;
}

QString decodeKeepingBytes(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const qsizetype length = utf8Length(bytes, i);
        if (length > 0) {
            i += length;
            continue;
        }
        out += QString::fromUtf8(bytes.constData() + runStart, i - runStart);
        out += QChar(char16_t(kKeptByte + static_cast<unsigned char>(bytes[i])));
        runStart = ++i;
    }
    out += QString::fromUtf8(bytes.constData() + runStart, bytes.size() - runStart);
    return out;
}

}  // namespace

QString decode(ServerEncoding, const QByteArray& bytes)
{
    // Almost every text is sound UTF-8: one fast check, one fast decode.
    if (QByteArrayView(bytes).isValidUtf8())
        return QString::fromUtf8(bytes);
    return decodeKeepingBytes(bytes);
}

static QString escaped(const QString& text, bool controls)
{
    const auto hex = [](int byte) { return QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0')); };
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isPairAt(text, i)) {
            // A character past U+FFFF: its second half may look like a kept
            // byte.
            out += c;
            out += text[++i];
        } else if (controls && (c.unicode() < 0x20 || c.unicode() == 0x7F)) {
            out += hex(c.unicode());
        } else if (isKeptByte(c)) {
            out += hex(c.unicode() - kKeptByte);
        } else {
            out += c;
        }
    }
    return out;
}

QString printable(const QString& text) { return escaped(text, true); }

QString shownText(const QString& text)
{
    // Most lines hold no kept byte: they are passed on as they are.
    if (std::none_of(text.cbegin(), text.cend(), isKeptByte))
        return text;
    return escaped(text, false);
}

QString serverNameKey(const QString& name, bool foldsCase)
{
    if (!foldsCase)
        return name.normalized(QString::NormalizationForm_C);
    // Canonical caseless match (Unicode 3.13): decomposed before folding, so
    // an accent written apart folds as the composed letter does.
    return name.normalized(QString::NormalizationForm_D).toCaseFolded().normalized(QString::NormalizationForm_C);
}

QByteArray encode(ServerEncoding encoding, const QString& text)
{
    if (encoding == ServerEncoding::Utf8 || !hasKeptByte(text))
        return text.toUtf8();
    QByteArray out;
    out.reserve(text.size() * 2);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isPairAt(text, i)) {
            ++i;
            continue;
        }
        if (!isKeptByte(text[i]))
            continue;
        out += QStringView(text).mid(runStart, i - runStart).toUtf8();
        out += char(text[i].unicode() - kKeptByte);
        runStart = i + 1;
    }
    out += QStringView(text).mid(runStart).toUtf8();
    return out;
}

bool canEncode(ServerEncoding encoding, const QString& text)
{
    return !hasLoneSurrogate(text, encoding == ServerEncoding::Utf8);
}

QString localName(ServerEncoding encoding, const QString& serverName)
{
    if (encoding == ServerEncoding::Utf8 || !hasKeptByte(serverName))
        return serverName;
    return QString::fromLatin1(encode(encoding, serverName));
}

bool announcesUtf8(const QStringList& featLines)
{
    for (const QString& line : featLines)
        if (line.startsWith(QLatin1Char(' ')) &&
            line.trimmed().compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool fitsLocalName(const QString& name)
{
    // Cheap first: a UTF-16 unit never takes less than one byte.
    if (name.size() > kMaxNameBytes)
        return false;
    // A name with kept bytes is only ever made local as its ISO Latin-1
    // reading.
    return QFile::encodeName(localName(ServerEncoding::Undeclared, name)).size() <= kMaxNameBytes;
}

bool isServerName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')))
        return false;
    return isSafeCommandText(name);
}

bool isPlainName(const QString& name)
{
    // A backslash separates names in some local paths; U+FFFD stands for
    // bytes the session's encoding could not read: sent back, the name
    // would be another file's.
    return isServerName(name) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar::ReplacementCharacter) &&
           !hasKeptByte(name);
}

QString temporaryName(const QString& name, const QString& suffix)
{
    const qsizetype room = kMaxNameBytes - 1 - QFile::encodeName(suffix).size();
    // One pass over the name, summing each character's UTF-8 length (the
    // file names' encoding here), and one cut: a name of megabytes costs no
    // more than reading it once. Never half a surrogate pair.
    qsizetype bytes = 0;
    qsizetype keep = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        const bool pair = isPairAt(name, i);
        const qsizetype width = pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        if (bytes + width > room)
            break;
        bytes += width;
        if (pair)
            ++i;
        keep = i + 1;
    }
    return QStringLiteral(".") + name.left(keep) + suffix;
}

QString quotedPath(const QString& line)
{
    const qsizetype first = line.indexOf(QLatin1Char('"'));
    if (first < 0)
        return {};
    // RFC 959: a quote inside the path is written twice.
    QString path;
    for (qsizetype i = first + 1; i < line.size(); ++i) {
        if (line[i] != QLatin1Char('"')) {
            path += line[i];
            continue;
        }
        if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
            path += QLatin1Char('"');
            ++i;
            continue;
        }
        return path;
    }
    // No closing quote: the rest of the line.
    return path;
}

}  // namespace ftp
