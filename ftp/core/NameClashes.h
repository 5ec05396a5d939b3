#pragma once

// Local names that would be one name in one server folder, shared by the
// uploads that send several names into one folder (the tree upload, the
// batch upload). Two names the same in canonical form are one name on every
// server; names that differ only in letter case are one on a server that
// folds case. Such pairs never go when the server is known to fold case;
// where it is not known, they ask SYST first and, once sent, are looked for
// in the folder's listing: an upload never ends with success while the
// listing shows that one sent name has replaced another.

#include "ftp/core/FTPMachine.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace ftp {

// A local name's bytes as text: printable() (FTPWire.h) of its reading in
// the local encoding, or, when the bytes are no text there, every byte
// outside printable ASCII as \xHH.
QString printableBytes(const QByteArray& bytes);
// Every byte outside printable ASCII as \xHH: two names that look the same
// on screen (an accent composed in one, combined in the other) don't here.
QString escapedBytes(const QByteArray& bytes);

// "The local names "a" and "b" would both be "name" on the server." Two
// paths that look the same on screen are shown as their bytes.
QString mergedNamesText(const QByteArray& first, const QByteArray& second, const QString& name);

// One local item and the name it is sent as.
struct SentName {
    QByteArray localPath;
    QString name;
};
// Names of one folder that differ only in letter case, in the order sent.
using CaseTwins = std::vector<SentName>;

// The names sent into one server folder, in the order they go.
class FolderNames {
public:
    // Empty when `sent` may go beside the names added before; else the
    // text of the clash. The same local item added again is no clash.
    std::optional<QString> add(const SentName& sent, bool serverFoldsCase);
    // The groups of names that differ only in letter case, two or more
    // each; none when the server was known to fold case as they were added.
    std::vector<CaseTwins> caseTwins() const;

private:
    std::map<QString, QByteArray> m_taken;
    std::map<QString, CaseTwins> m_folded;
};

// Before names that differ only in case go: SYST, awaited in the step
// "SYST".
Next askSystem();
// SYST's answer, whatever it is: a server that says it is Windows folds
// case (noted in the session) and the upload ends with the pair of
// `firstTwins` and nothing sent; any other answer (a refusal too) leads on
// to `then`.
Row systemRow(std::function<CaseTwins(FTPSessionClass&)> firstTwins, RowAction then);

// The status line of the folder's listing that follows.
extern const QString kTwinListStatus;

// What a folder's listing tells of the groups of names sent into it.
struct TwinListReading {
    // Non-empty: a group lost a name (the text of the upload's end, without
    // "Error: ").
    QString merged;
    // Non-empty: the log line of the groups the listing shows none of. A
    // server may hide them (vsftpd shows no dot file to a plain listing) or
    // list nothing at all: that is no proof that a name was lost.
    QString notChecked;
};
// The folder's listing (LIST lines, as the tree walks read them), and its
// name list (NLST lines) when one was asked, against the groups sent into
// it: a group is whole when they show as many distinct names of its folded
// form as were sent; one name shown means the server kept only one. A
// listing cut off mid-line proves no name missing.
TwinListReading readTwinList(const QString& listing, const std::vector<CaseTwins>& groups,
                             const QString& nameList = {});

// The groups of names sent into the folder the upload is in.
using TwinGroups = std::function<std::vector<CaseTwins>(FTPSessionClass&)>;
// The folder's listing, over a data channel opened for it: awaited in the
// step TWINLIST (or TWINPLAIN on a server known to refuse "-a").
Next askTwinList(FTPSessionClass& s);
// TWINLIST's answers, and the wait for the channel's end after its 226. A
// listing that shows a group short of a name ends the upload; else it goes
// on to `then`. A server that refuses "LIST -a" with a 5xx is listed plain
// (and remembered so, see listPlain); when that plain listing is refused or
// shows none of a group, NLST is asked for the names. What can't tell (none
// of a group shown, or every listing refused, a 4xx at once) is one line in
// the log, never the upload's end: every file went.
Rows twinListRows(TwinGroups groups, RowAction then);

}  // namespace ftp
