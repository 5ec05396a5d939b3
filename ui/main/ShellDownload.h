#pragma once

// The curl-based road to the firmware server: curl runs with an argument
// list (never a shell line), inside a time limit, and its output is turned
// into activity-log lines by the main window.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <chrono>

class QProcess;

namespace ShellDownload {

// The firmware directory on the server as curl is given it. The host may
// carry ":port"; the scheme is spelled out because curl guesses HTTP for a
// host that does not begin with "ftp.".
QString directoryUrl(const QString& host);
// A file in that directory, its name percent-encoded so that none of its
// characters can change the address (curl's globbing included).
QString fileUrl(const QString& host, const QString& name);

// How long one curl run may take before it is stopped; curl is told the same
// limit and the program stops it a little later should curl not end itself.
std::chrono::seconds timeLimit();
void setTimeLimit(std::chrono::seconds limit);

QStringList listingArguments(const QString& host);
// curl refuses a file the server says is larger than maxBytes; run() with
// the same bound stops one that turns out larger as it arrives.
QStringList downloadArguments(const QString& url, const QString& outputPath, qint64 maxBytes);

enum class Ending { Exited, NotStarted, Crashed, TimedOut };

struct RunResult {
    Ending ending = Ending::NotStarted;
    int exitCode = -1;
    QString error;  // what went wrong when curl did not exit by itself
    bool ok() const { return ending == Ending::Exited && exitCode == 0; }
    // The "Error: ..." part of a failure line: curl's exit code, or what stopped it.
    QString errorText() const;
};

// Runs curl in process and waits for it, sleeping 5 ms a pass. The pauses let
// the process's own events run (its output arrives through its signals) and
// windows repaint; user input waits.
// With fileSizeLimit > 0, curl can write no file past that many bytes (a
// write past it fails), whatever the server said of its size.
RunResult run(QProcess& process, const QStringList& arguments, qint64 fileSizeLimit = 0);

// The names of a listing: "#" and " 100.0%" (curl's progress bar) removed,
// the whole trimmed, split at line feeds.
QString cleanListing(const QString& output);

// One piece of curl's output that is its progress bar rather than a line of
// the protocol exchange.
bool isProgress(const QString& piece);
// The file name in curl's echo of a "BINARY mode data" retrieval reply (the
// ninth blank-separated field), "" when the line is not one.
QString binaryReplyFileName(const QString& line);
// A line as it may be logged: the password of "> PASS ..." is left out.
QString loggable(const QString& line);

}  // namespace ShellDownload
