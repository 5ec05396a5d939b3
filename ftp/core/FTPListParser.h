#pragma once

// Reading one line of a LIST reply into a record, and cutting a listing into
// its lines. Pure functions: no state, no exceptions, no I/O.
//
// Two line forms are read: the Unix long-listing form ("-rw-r--r-- 1 ftp ftp
// 812 Mar 11 2019 notes.txt") and the MS-DOS form that IIS sends ("04-05-10
// 09:15PM 1024 notes.txt"). In both, the name is the rest of the line after
// the one blank that ends the column before it, leading blanks included. A line in neither form gives a record with
// neither flag set, which readers skip.

#include <QString>
#include <QStringList>

struct FTPParsedDirListLineClass {
    // The entry's name exactly as listed: leading, trailing and inner blanks
    // kept. For a link, the link's own name (without " -> target").
    QString Name;
    bool IsDir = false;
    bool IsFile = false;
    // A symbolic link: neither a file nor a folder to a tree walk, which
    // must not follow it.
    bool IsLink = false;
    QString LinkTarget;
    qint64 Size = 0;
    QString ModTime;
    QString ModDate;
    QString Permissions;
    // The line names an entry whose name is longer than a local file name
    // may be: no flag is set, and Name holds only the name's start.
    bool NameTooLong = false;

    bool isEmpty() const { return !IsDir && !IsFile && !IsLink && Name.isEmpty(); }
};

// One listing line, without its line end. A line that still holds a CR, LF
// or NUL is not read (the empty record): such a name cannot be a real entry
// of the listing, and no reader may act on it. Nor is a name longer than the
// local file systems hold (NameTooLong).
FTPParsedDirListLineClass ParseDirListLine(const QString& line);

// The listing's lines, split at CR LF or LF. Text after the last line end is
// a line cut off mid-way (the transfer broke, or the server is hostile); it is
// not returned but counted in `unterminated` when given.
//
// A listing whose first line ends in CR LF is split at CR LF only: a lone LF
// or CR left inside a line is part of a name (a file system allows both), and
// such lines go to `withLineEnds` when given, not among the lines returned.
// A listing of LF alone can't tell a name's LF from a line end.
QStringList SplitListingLines(const QString& listing, bool* unterminated = nullptr,
                              QStringList* withLineEnds = nullptr);
