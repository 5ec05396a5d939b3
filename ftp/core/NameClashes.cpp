#include "ftp/core/NameClashes.h"

#include "ftp/core/FTPDataSocket.h"
#include "ftp/core/FTPListParser.h"
#include "ftp/core/FTPRowBuilders.h"
#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPStatusClass.h"
#include "ftp/core/FTPWire.h"

#include <QFile>
#include <QStringList>

#include <set>
#include <utility>

namespace ftp {

namespace {

const QString kNothingSent = QStringLiteral(" Nothing was sent.");
const QString kTwinList = QStringLiteral("TWINLIST");
const QString kTwinListEnd = QStringLiteral("TWINLISTEND");
const QString kTwinPlain = QStringLiteral("TWINPLAIN");
const QString kTwinPlainEnd = QStringLiteral("TWINPLAINEND");
const QString kTwinNames = QStringLiteral("TWINNAMES");
const QString kTwinNamesEnd = QStringLiteral("TWINNAMESEND");

// "a" and "b", or "a", "b" and "c": the local names of a group.
QString namesOf(const CaseTwins& twins)
{
    QStringList names;
    for (const SentName& t : twins)
        names << QLatin1Char('"') + printableBytes(t.localPath) + QLatin1Char('"');
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString notCheckedText(const std::vector<CaseTwins>& groups, const QString& why)
{
    QStringList names;
    for (const CaseTwins& twins : groups)
        if (twins.size() > 1)
            names << namesOf(twins);
    if (names.isEmpty())
        return {};
    return QStringLiteral("Could not check that the server kept apart the local names ") +
           names.join(QStringLiteral("; ")) + QStringLiteral(": ") + why;
}

void notice(FTPSessionClass& s, const QString& text)
{
    if (s.FTPStatusInstance && !text.isEmpty())
        s.FTPStatusInstance->Notice_FTP(text);
}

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

TwinListReading readTwinList(const QString& listing, const std::vector<CaseTwins>& groups, const QString& nameList)
{
    bool cut = false;
    // The distinct names listed, by their folded form: a name listed twice
    // is still one file.
    std::map<QString, std::set<QString>> listed;
    for (const QString& line : SplitListingLines(listing, &cut)) {
        const FTPParsedDirListLineClass entry = ParseDirListLine(line);
        if (entry.IsFile || entry.IsDir || entry.IsLink)
            listed[serverNameKey(entry.Name, true)].insert(entry.Name);
    }
    // A name list's lines are names, or paths where a server lists so:
    // those name no entry of this folder.
    bool namesCut = false;
    for (const QString& name : SplitListingLines(nameList, &namesCut))
        if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')))
            listed[serverNameKey(name, true)].insert(name);
    cut = cut || namesCut;
    TwinListReading reading;
    std::vector<CaseTwins> unseen;
    for (const CaseTwins& twins : groups) {
        if (twins.size() < 2)
            continue;
        const std::set<QString>& held = listed[serverNameKey(twins.front().name, true)];
        if (held.size() >= twins.size())
            continue;
        // What the listing does not show, it may only hide.
        if (held.empty() || cut) {
            unseen.push_back(twins);
            continue;
        }
        if (held.size() == 1)
            reading.merged = mergedNamesText(twins[0].localPath, twins[1].localPath, *held.begin()) +
                             QStringLiteral(" The server kept only one of them.");
        else
            reading.merged =
                QStringLiteral("The local names ") + namesOf(twins) +
                QStringLiteral(" differ only in letter case; the server lists only %1 of them.").arg(held.size());
        return reading;
    }
    reading.notChecked =
        notCheckedText(unseen, cut ? QStringLiteral("its listing of the directory was cut off.")
                                   : QStringLiteral("its listing of the directory shows none of them."));
    return reading;
}

Next askTwinList(FTPSessionClass& s)
{
    s.TwinCheckListing.clear();
    // A server known to refuse "-a" gets the plain listing at once.
    if (s.RefusesListAll)
        return openDataFor(s, kTwinPlain, {kTwinPlain, kListPlainCommand, kTwinListStatus, DataRole::Listing});
    return openDataFor(s, kTwinList, {kTwinList, kListAllCommand, kTwinListStatus, DataRole::Listing});
}

Rows twinListRows(TwinGroups groups, RowAction then)
{
    // Refused before a listing or during it: whatever the channel holds is
    // no answer, and the check can't be made.
    const auto refused = [groups, then](FTPSessionClass& s, const Reply& reply) {
        s.dataSocket()->setRole(DataRole::None);
        s.dataSocket()->Abort();
        notice(s, notCheckedText(groups(s), QStringLiteral("the server refused the listing (") + printable(reply.line) +
                                                QStringLiteral(").")));
        return then(s, reply);
    };
    // The names, over a channel of their own, after a plain listing that
    // could not show them all (or was refused too).
    const auto askNames = [](FTPSessionClass& s) {
        return listAgain(s, kTwinNames, {kTwinNames, kNameListCommand, kTwinListStatus, DataRole::Listing});
    };
    const auto judged = [then](FTPSessionClass& s, const Reply& reply, const TwinListReading& reading) {
        if (!reading.merged.isEmpty())
            return Next::end(QStringLiteral("Error: ") + reading.merged);
        notice(s, reading.notChecked);
        return then(s, reply);
    };

    Rows r = dataCommandRows(kTwinList);
    r += transferStep(kTwinList, kTwinListEnd, fixed(kTwinListStatus));
    r.push_back({kTwinList, Codes::firstDigit(4), refused});
    // "-a" may be what the server refuses (500 Unknown option, or 550 where
    // it takes "-a" for a path).
    r.push_back({kTwinList, Codes::firstDigit(5), [](FTPSessionClass& s, const Reply&) {
                     return listPlain(s, kTwinPlain, kTwinListStatus, DataRole::Listing);
                 }});
    r += drainStep(kTwinListEnd, fixed(kTwinListStatus), [groups, judged](FTPSessionClass& s, const Reply& reply) {
        return judged(s, reply, readTwinList(s.DirectoryFileList, groups(s)));
    });

    r += plainListingRows(kTwinPlain, kTwinPlainEnd, fixed(kTwinListStatus));
    // A plain LIST refused too: the names may still come by NLST.
    r.push_back({kTwinPlain, Codes::firstDigit(4), refused});
    r.push_back(
        {kTwinPlain, Codes::firstDigit(5), [askNames](FTPSessionClass& s, const Reply&) { return askNames(s); }});
    r += drainStep(kTwinPlainEnd, fixed(kTwinListStatus),
                   [groups, judged, askNames](FTPSessionClass& s, const Reply& reply) {
                       const TwinListReading reading = readTwinList(s.DirectoryFileList, groups(s));
                       // A plain listing may hide what the names show (dot
                       // files, on a server that lists like ls).
                       if (!reading.merged.isEmpty() || reading.notChecked.isEmpty())
                           return judged(s, reply, reading);
                       s.TwinCheckListing = s.DirectoryFileList;
                       return askNames(s);
                   });

    r += dataCommandRows(kTwinNames);
    r += transferStep(kTwinNames, kTwinNamesEnd, fixed(kTwinListStatus));
    r.push_back({kTwinNames, Codes::firstDigit(4), refused});
    r.push_back({kTwinNames, Codes::firstDigit(5), refused});
    r += drainStep(kTwinNamesEnd, fixed(kTwinListStatus), [groups, judged](FTPSessionClass& s, const Reply& reply) {
        const QString listing = std::exchange(s.TwinCheckListing, QString());
        return judged(s, reply, readTwinList(listing, groups(s), s.DirectoryFileList));
    });
    return r;
}

}  // namespace ftp
