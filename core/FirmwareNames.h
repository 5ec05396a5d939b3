#pragma once

// Which firmware file is the newest: "xmcu" + version digits + ".hex", the
// prefix and extension matched without regard to letter case, the version
// being the leading number of the middle part. The first name with the
// strictly greatest value wins; a value of 0 or less never does. One rule
// for the local folder and the server's listing.

#include <QString>
#include <QStringList>

namespace FirmwareNames {

// The firmware files: prefix and extension.
inline const QString kPrefix = QStringLiteral("xmcu");
inline const QString kExtension = QStringLiteral(".hex");
// Where the firmware server keeps them, beside the release notes.
inline const QString kServerFolder = QStringLiteral("/QM27DT/firmware");
// The release notes as the server spells them, and as the Help menu looks for
// them in the firmware folder (letter case ignored).
inline const QString kReleaseNotesOnServer = QStringLiteral("qm27DTfwnotes.rtf");
inline const QString kReleaseNotes = QStringLiteral("QM27DTfwnotes.rtf");

// The middle part of name when it is a candidate (empty otherwise; a candidate
// may have an empty middle part, which has the value 0 and never wins).
bool isCandidate(const QString& name, const QString& prefix, const QString& extension);
QString middlePart(const QString& name, const QString& prefix, const QString& extension);

// Index in names of the newest candidate, or -1 when none has a value above 0.
int newestIndex(const QStringList& names, const QString& prefix, const QString& extension);

}  // namespace FirmwareNames
