#include "core/EasyPrefs.h"

#include "platform/SpecialFolders.h"
#include "platform/Streams.h"
#include "platform/Text.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace EasyPrefs {

namespace {

QString g_lastError;

// A line end inside a key or value would shift every later pair by one line.
// They are stored as the Unicode line and paragraph separators, as files
// have always had them. Those two characters themselves, a byte-order mark
// at a line's start (a reader would take it for the file's), and the escape
// character are stored behind the escape, a noncharacter that no text holds,
// so files written before the escape existed read as they always did.
constexpr QChar kStoredLF(0x2028);
constexpr QChar kStoredCR(0x2029);
constexpr QChar kEscape(0xFDD0);
constexpr QChar kByteOrderMark(0xFEFF);

QString encodeLine(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\n')) {
            out += kStoredLF;
        } else if (c == QLatin1Char('\r')) {
            out += kStoredCR;
        } else if (c == kStoredLF || c == kStoredCR || c == kEscape || (i == 0 && c == kByteOrderMark)) {
            out += kEscape;
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

QString decodeLine(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == kEscape && i + 1 < s.size())
            out += s[++i];
        else if (c == kStoredLF)
            out += QLatin1Char('\n');
        else if (c == kStoredCR)
            out += QLatin1Char('\r');
        else
            out += c;
    }
    return out;
}

int indexOf(const QString& key)
{
    for (int i = 1; i < prefNames.size(); ++i)
        if (platform::ieq(prefNames[i], key))
            return i;
    return -1;
}

}  // namespace

void reset()
{
    prefNames = QStringList{QString()};
    prefItems = QStringList{QString()};
    prefFile.clear();
    g_lastError.clear();
}

void InitPrefFile(const QString& name) { InitPrefFileAt(platform::preferencesFolder() + "/" + name); }

void InitPrefFileAt(const QString& path)
{
    prefFile = QFileInfo(path).absoluteFilePath();
    if (QFileInfo::exists(prefFile)) {
        auto in = platform::TextInputStream::open(prefFile);
        if (!in) {
            g_lastError = "The preferences file \"" + prefFile + "\" could not be read.";
            return;
        }
        // End of file is tested only before a key line: a last key without a
        // value line gets an empty value.
        while (!in->EOF_()) {
            prefNames.append(decodeLine(in->ReadLine()));
            prefItems.append(decodeLine(in->ReadLine()));
        }
        return;
    }
    // Created only where the path itself names: a dangling link there must
    // not make a file wherever it points.
    const int fd =
        ::open(QFile::encodeName(prefFile).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        g_lastError = "The preferences file \"" + prefFile +
                      "\" could not be created: " + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    ::close(fd);
}

QString GetPrefString(const QString& key, const QString& defaultValue)
{
    const int i = indexOf(key);
    return i < 0 ? defaultValue : prefItems[i];
}

int GetPrefNumber(const QString& key, int defaultValue)
{
    const double v = platform::Val(GetPrefString(key, QString::number(defaultValue)));
    // Out-of-range numbers saturate instead of wrapping into nonsense.
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(std::trunc(v));
}

bool GetPrefBoolean(const QString& key, bool defaultValue)
{
    return platform::ieq(GetPrefString(key, defaultValue ? "true" : "false"), QStringLiteral("true"));
}

void SetPrefString(const QString& key, const QString& value)
{
    const int i = indexOf(key);
    if (i >= 0) {
        prefItems[i] = value;
        return;
    }
    prefNames.append(key);
    prefItems.append(value);
}

void SetPrefNumber(const QString& key, int value) { SetPrefString(key, QString::number(value)); }
void SetPrefBoolean(const QString& key, bool value) { SetPrefString(key, value ? "true" : "false"); }

bool WritePrefsFile()
{
    if (prefFile.isEmpty()) {
        g_lastError = QStringLiteral("The preferences file was never opened.");
        return false;
    }
    QByteArray content;
    for (int i = 1; i < prefNames.size(); ++i) {
        content += encodeLine(prefNames[i]).toUtf8() + '\n';
        content += encodeLine(prefItems.value(i)).toUtf8() + '\n';
    }
    QString why;
    if (!platform::saveAtomically(prefFile, content, &why)) {
        g_lastError = "The preferences could not be saved to \"" + prefFile + "\": " + why;
        return false;
    }
    g_lastError.clear();
    return true;
}

QString lastError() { return g_lastError; }

}  // namespace EasyPrefs
