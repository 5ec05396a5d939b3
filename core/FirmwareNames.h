#pragma once

// Which firmware file is the newest: "xmcu" + version digits + ".hex", the
// prefix and extension matched without regard to letter case, the version
// being the leading number of the middle part. The first name with the
// strictly greatest value wins; a value of 0 or less never does. One rule
// for the local folder and the server's listing.

#include <QString>
#include <QStringList>

namespace FirmwareNames {

// The middle part of name when it is a candidate (empty otherwise; a candidate
// may have an empty middle part, which has the value 0 and never wins).
bool isCandidate(const QString& name, const QString& prefix, const QString& extension);
QString middlePart(const QString& name, const QString& prefix, const QString& extension);

// Index in names of the newest candidate, or -1 when none has a value above 0.
int newestIndex(const QStringList& names, const QString& prefix, const QString& extension);

}  // namespace FirmwareNames
