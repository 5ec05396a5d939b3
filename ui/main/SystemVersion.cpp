/*
 * Gathers the kernel version and the distribution name into an Info and formats them as one line.
 * current() passes the kernel's release string to parseKernelRelease() and tries two os-release
 * files in turn through prettyNameFromOsRelease(), falling back on Qt's product name. The parsers
 * work on text, not on files, so they can be run on samples.
 */
#include "ui/main/SystemVersion.h"

#include <QFile>
#include <QStringList>
#include <QSysInfo>

namespace SystemVersion {

namespace {

int leadingNumber(const QString& s)
{
    int value = 0;
    for (QChar c : s) {
        // The bound ends a long run of digits before int can overflow: a digit is added only while
        // the value is at most 100000, so the result never exceeds 1000009.
        if (!c.isDigit() || value > 100000)
            break;
        value = value * 10 + c.digitValue();
    }
    return value;
}

// os-release values follow shell quoting: one pair of quotes around the
// value, and a backslash before ", $, `, \.
QString unquote(QString v)
{
    v = v.trimmed();
    // The size test keeps a lone quote character from counting as both ends of a pair.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    QString out;
    for (qsizetype i = 0; i < v.size(); ++i) {
        // Skipping the backslash copies the next character as it is, so two backslashes give one;
        // a backslash at the very end has nothing to escape and stays.
        if (v[i] == u'\\' && i + 1 < v.size())
            ++i;
        out += v[i];
    }
    return out;
}

}  // namespace

void parseKernelRelease(const QString& release, Info& info)
{
    // "6.1.0-18-amd64": the numbers end at the first character that is neither digit nor point.
    qsizetype end = 0;
    while (end < release.size() && (release[end].isDigit() || release[end] == u'.'))
        ++end;
    // "6.12-rc1" is cut to "6.12" and gives 6, 12 and 0. A text without leading digits still
    // splits into one empty part, which counts as 0.
    const QStringList parts = release.left(end).split(u'.');
    info.major = parts.size() > 0 ? leadingNumber(parts[0]) : 0;
    info.minor = parts.size() > 1 ? leadingNumber(parts[1]) : 0;
    info.patch = parts.size() > 2 ? leadingNumber(parts[2]) : 0;
}

QString prettyNameFromOsRelease(const QString& osRelease)
{
    for (const QString& line : osRelease.split(u'\n')) {
        const QString t = line.trimmed();
        // "PRETTY_NAME=" is 12 characters long; the first line that starts with it decides, even
        // if its value is empty.
        if (t.startsWith(QLatin1String("PRETTY_NAME=")))
            return unquote(t.mid(12));
    }
    return {};
}

Info current()
{
    Info info;
    parseKernelRelease(QSysInfo::kernelVersion(), info);
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly)) {
            // A file that opens but yields no name does not end the search; the next path is
            // tried.
            info.name = prettyNameFromOsRelease(QString::fromUtf8(f.readAll()));
            if (!info.name.isEmpty())
                break;
        }
    }
    if (info.name.isEmpty())
        info.name = QSysInfo::prettyProductName();
    return info;
}

QString statusLine(const Info& info)
{
    return "Linux Version " + QString::number(info.major) + "." + QString::number(info.minor) + "." +
           QString::number(info.patch) + " " + info.name;
}

}  // namespace SystemVersion
