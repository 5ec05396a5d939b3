#include "ftp/core/FTPListParser.h"

#include "ftp/core/FTPWire.h"

#include <QRegularExpression>

#include <array>
#include <vector>

namespace {

// A blank-separated field of the raw line, with where it stands, so that the
// name can be cut from the line itself and keep its blanks.
struct Field {
    qsizetype start = 0;
    qsizetype end = 0;  // one past the last character
};

std::vector<Field> fieldsOf(const QString& line)
{
    std::vector<Field> fields;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        while (i < n && line[i] == QLatin1Char(' '))
            ++i;
        if (i >= n)
            break;
        const qsizetype start = i;
        while (i < n && line[i] != QLatin1Char(' '))
            ++i;
        fields.push_back({start, i});
    }
    return fields;
}

bool isMonth(QStringView text)
{
    static const std::array<QLatin1StringView, 12> months = {
        QLatin1StringView("Jan"), QLatin1StringView("Feb"), QLatin1StringView("Mar"), QLatin1StringView("Apr"),
        QLatin1StringView("May"), QLatin1StringView("Jun"), QLatin1StringView("Jul"), QLatin1StringView("Aug"),
        QLatin1StringView("Sep"), QLatin1StringView("Oct"), QLatin1StringView("Nov"), QLatin1StringView("Dec")};
    for (const auto& m : months)
        if (text.compare(m, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool allDigits(QStringView text, qsizetype minLen, qsizetype maxLen)
{
    if (text.size() < minLen || text.size() > maxLen)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// "23:55", "9:05" or "23:55:07" (some servers give seconds), or a year.
bool isTimeOrYear(QStringView text)
{
    if (allDigits(text, 4, 4))
        return true;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    if (!allDigits(text.left(colon), 1, 2))
        return false;
    const QStringView rest = text.mid(colon + 1);
    return allDigits(rest, 2, 2) || (rest.size() == 5 && rest[2] == QLatin1Char(':') && allDigits(rest.left(2), 2, 2) &&
                                     allDigits(rest.mid(3), 2, 2));
}

qint64 sizeOf(QStringView text)
{
    // A size that does not fit counts as unknown rather than wrapping.
    if (!allDigits(text, 1, 18))
        return 0;
    return text.toLongLong();
}

// The date column is a month word followed by a day and a time or year, with
// the entry's name after it. An owner or group that happens to be called
// "jan" is rarely followed by both, and when it is, the place after a numeric
// size column that has permissions, link count and owner before it wins, as
// in every long listing; a month word inside the name comes after the real
// date column and so is never reached.
int dateColumn(const QString& line, const std::vector<Field>& f)
{
    auto view = [&](size_t i) { return QStringView(line).mid(f[i].start, f[i].end - f[i].start); };
    int afterSize = -1;
    int first = -1;
    for (size_t m = 1; m + 2 < f.size(); ++m) {
        if (!isMonth(view(m)) || !allDigits(view(m + 1), 1, 2) || !isTimeOrYear(view(m + 2)))
            continue;
        const bool sized = m >= 2 && allDigits(view(m - 1), 1, 30);
        if (sized && m >= 4)
            return int(m);
        if (sized && afterSize < 0)
            afterSize = int(m);
        if (first < 0)
            first = int(m);
    }
    return afterSize >= 0 ? afterSize : first;
}

FTPParsedDirListLineClass parseUnix(const QString& line, const std::vector<Field>& f, int m)
{
    FTPParsedDirListLineClass r;
    auto text = [&](size_t i) { return line.mid(f[i].start, f[i].end - f[i].start); };
    r.ModDate = text(m) + QLatin1Char(' ') + text(m + 1);
    r.ModTime = text(m + 2);
    // The name starts after the one blank that ends the time column; any
    // further blanks belong to the name.
    const qsizetype nameStart = f[m + 2].end + 1;
    QString name = nameStart < line.size() ? line.mid(nameStart) : QString();
    const QString perms = text(0);
    r.Permissions = perms.mid(1, 9);
    if (m >= 2)
        r.Size = sizeOf(QStringView(line).mid(f[m - 1].start, f[m - 1].end - f[m - 1].start));
    const QChar kind = line.isEmpty() ? QChar() : line[0].toLower();
    if (kind == QLatin1Char('l')) {
        r.IsLink = true;
        const qsizetype arrow = name.indexOf(QLatin1String(" -> "));
        if (arrow >= 0) {
            r.LinkTarget = name.mid(arrow + 4);
            name.truncate(arrow);
        }
    } else if (kind == QLatin1Char('d')) {
        r.IsDir = true;
    } else if (kind == QLatin1Char('-')) {
        r.IsFile = true;
    }
    r.Name = name;
    if (r.Name.isEmpty()) {
        // No name after the date: nothing a reader could act on.
        r.IsDir = r.IsFile = r.IsLink = false;
    }
    return r;
}

// IIS: date, time with AM/PM (with or without a blank before it) or 24-hour,
// then "<DIR>" and its padding or the size, one blank, and the name.
const QRegularExpression& dosLine()
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,2}-\\d{1,2}-\\d{2,4}) +"
                       "(\\d{1,2}:\\d{2}(?: ?[AaPp][Mm])?) +"
                       "(?:(<[Dd][Ii][Rr]>)( +)|(\\d+) )"
                       "(.+)$"));
    return re;
}

// IIS writes "<DIR>" in a column of 14 and one blank after it: the blanks
// past those ten belong to the name. A server that pads less gives no
// leading blanks.
constexpr qsizetype kDirPadding = 10;

// No name longer than a local file name goes further than here.
FTPParsedDirListLineClass fitted(const FTPParsedDirListLineClass& r)
{
    if (ftp::fitsLocalName(r.Name))
        return r;
    FTPParsedDirListLineClass tooLong;
    tooLong.NameTooLong = true;
    tooLong.Name = r.Name.left(ftp::kMaxNameBytes);
    return tooLong;
}

}  // namespace

FTPParsedDirListLineClass ParseDirListLine(const QString& rawLine)
{
    QString line = rawLine;
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    for (QChar c : line)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            return {};

    const std::vector<Field> fields = fieldsOf(line);
    if (fields.size() < 4)
        return {};

    // Tried first: a DOS line starts with its date, never with the letters
    // of a Unix line, and its name may hold words that look like a Unix date.
    const QRegularExpressionMatch dos = dosLine().match(line);
    if (dos.hasMatch()) {
        FTPParsedDirListLineClass r;
        r.ModDate = dos.captured(1);
        r.ModTime = dos.captured(2);
        if (dos.hasCaptured(3)) {
            r.IsDir = true;
            const QString blanks = dos.captured(4);
            r.Name = (blanks.size() > kDirPadding ? blanks.mid(kDirPadding) : QString()) + dos.captured(6);
        } else {
            r.IsFile = true;
            r.Size = sizeOf(dos.captured(5));
            r.Name = dos.captured(6);
        }
        return fitted(r);
    }
    // A Unix line begins with its type and permission letters.
    if (!line.isEmpty() && line[0] != QLatin1Char(' ')) {
        const int m = dateColumn(line, fields);
        if (m >= 1)
            return fitted(parseUnix(line, fields, m));
    }
    return {};
}

QStringList SplitListingLines(const QString& listing, bool* unterminated, QStringList* withLineEnds)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype firstEnd = listing.indexOf(QLatin1Char('\n'));
    const bool crlf = withLineEnds && firstEnd > 0 && listing[firstEnd - 1] == QLatin1Char('\r');
    for (;;) {
        const qsizetype lf =
            crlf ? listing.indexOf(QStringLiteral("\r\n"), start) + 1 : listing.indexOf(QLatin1Char('\n'), start);
        if (lf <= 0)
            break;
        qsizetype end = lf;
        if (end > start && listing[end - 1] == QLatin1Char('\r'))
            --end;
        const QString line = listing.mid(start, end - start);
        if (crlf && (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))))
            withLineEnds->append(line);
        else
            lines.append(line);
        start = lf + 1;
    }
    if (unterminated)
        *unterminated = start < listing.size();
    return lines;
}
