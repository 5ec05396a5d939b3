#pragma once

// The choice of the newest versioned file among names such as
// "xmcu0123.hex": used for the server's listing and the local folder alike.

#include <QString>
#include <QStringList>

struct NewestVersion {
    int index = -1;      // -1: no name qualifies with a value above 0
    double value = 0;    // platform::Val of the middle part
    QString middle;      // the text between prefix and extension
};

// A name qualifies when, trimmed of surrounding white space, it begins with
// prefix and its last four characters equal extension (letter case ignored
// in both). Its value is platform::Val of what lies between. The first name
// with the strictly greatest value above 0 wins.
NewestVersion newestVersion(const QStringList& names, const QString& prefix, const QString& extension);
