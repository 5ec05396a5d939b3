#include "ftp/core/NameClashes.h"

#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPWire.h"

#include <QFile>
#include <QStringList>

namespace ftp {

namespace {
const QString kNothingSent = QStringLiteral(" Nothing was sent.");
}  // namespace

const QString kTwinListStatus = QStringLiteral("Check the names sent to this directory.");

QString printableBytes(const QByteArray& bytes)
{
    const QString text = QFile::decodeName(bytes);
    if (QFile::encodeName(text) == bytes)
        return printable(text);
    return escapedBytes(bytes);
}

QString escapedBytes(const QByteArray& bytes)
{
    QString out;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b >= 0x7F)
            out += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(ch);
    }
    return out;
}

QString mergedNamesText(const QByteArray& first, const QByteArray& second, const QString& name)
{
    QString a = printableBytes(first);
    QString b = printableBytes(second);
    if (a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C)) {
        a = escapedBytes(first);
        b = escapedBytes(second);
    }
    return QStringLiteral("The local names \"") + a + QStringLiteral("\" and \"") + b +
           QStringLiteral("\" would both be \"") + printable(name) + QStringLiteral("\" on the server.");
}

std::optional<QString> FolderNames::add(const SentName& sent, bool serverFoldsCase)
{
    const auto [it, fresh] = m_taken.emplace(serverNameKey(sent.name, serverFoldsCase), sent.localPath);
    if (!fresh) {
        // The same file queued twice replaces nothing but itself.
        if (it->second == sent.localPath)
            return std::nullopt;
        return mergedNamesText(it->second, sent.localPath, sent.name) + kNothingSent;
    }
    // A server may fold case without saying so: names that differ only
    // there are looked for once sent.
    if (!serverFoldsCase)
        m_folded[serverNameKey(sent.name, true)].push_back(sent);
    return std::nullopt;
}

std::vector<CaseTwins> FolderNames::caseTwins() const
{
    std::vector<CaseTwins> twins;
    for (const auto& [key, names] : m_folded)
        if (names.size() > 1)
            twins.push_back(names);
    return twins;
}

Next askSystem()
{
    return Next::send(QStringLiteral("SYST"), QStringLiteral("SYST"), QStringLiteral("Ask the server's system type."));
}

Row systemRow(std::function<CaseTwins(FTPSessionClass&)> firstTwins, RowAction then)
{
    return {QStringLiteral("SYST"), Codes::any(), [firstTwins, then](FTPSessionClass& s, const Reply& reply) {
                // Windows answers so even when its greeting was changed.
                if (reply.code == 215 && reply.line.contains(QStringLiteral("Windows_NT"), Qt::CaseInsensitive)) {
                    s.ServerFoldsCase = true;
                    const CaseTwins twins = firstTwins(s);
                    if (twins.size() > 1)
                        return Next::end(QStringLiteral("Error: ") +
                                         mergedNamesText(twins[0].localPath, twins[1].localPath, twins[1].name) +
                                         kNothingSent);
                }
                return then(s, reply);
            }};
}

std::optional<QString> keptOnlyOne(const QString& nameList, const std::vector<CaseTwins>& groups)
{
    std::map<QString, QStringList> listed;
    for (QString line : nameList.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        while (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = line.mid(line.lastIndexOf(QLatin1Char('/')) + 1);
        listed[serverNameKey(line, true)].append(line);
    }
    for (const CaseTwins& twins : groups) {
        if (twins.size() < 2)
            continue;
        const QStringList held = listed[serverNameKey(twins.front().name, true)];
        if (held.size() < qsizetype(twins.size()))
            return mergedNamesText(twins[0].localPath, twins[1].localPath,
                                   held.size() == 1 ? held.front() : twins[1].name) +
                   QStringLiteral(" The server kept only one of them.");
    }
    return std::nullopt;
}

}  // namespace ftp
