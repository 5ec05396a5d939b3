#pragma once

// The firmware-server module: blocking operations over the program's one FTP
// session, for the main window's copy-new-files job. Each clears
// Globals::FTPDone and Globals::FTPError, starts one session operation and
// lets events run (App::DoEvents(5)) until that operation's own end is
// reported; the flags show the same end to whoever else looks.

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class FTPSessionClass;

namespace FTP {

// Settings, kept in the preferences file by the main window under these
// names. The host may carry ":port".
inline QString FirmwareServerHost = QStringLiteral("ftp.tarnwell.com");
inline QString AnonymousFtpPassword = QStringLiteral("anonymous@");
// True: the logon requires AUTH TLS with a verified certificate for the host
// and protected data channels, and fails otherwise. The maker's server speaks
// plain FTP.
inline bool FirmwareServerTls = false;
// Sets FirmwareServerTls from the setting's text: true/yes/1 and false/no/0
// in any letter case, blanks around ignored; an empty text leaves it as it
// is. Any other text requires TLS, with a line in the log naming the value.
void setFirmwareServerTls(const QString& value);
// A PEM file of a CA trusted besides the system's for that TLS (a mirror with
// its own CA); empty: the system's only.
inline QString FirmwareServerCaFile;

// Silence on the connection for this long ends an operation.
inline constexpr std::chrono::seconds kFirmwareServerTimeout{60};
// The most one operation may take, however busy the server keeps it (a
// server trickling preliminary replies never times out).
inline std::chrono::milliseconds OperationDeadline = 3 * kFirmwareServerTimeout;

// A download past the process's file-size limit (ulimit -f) fails with its
// write error instead of ending the program: called once at start.
void ignoreFileSizeSignal();

// The program's one session, replaced at every FTPLogon; null before.
FTPSessionClass* Session();

bool FTPLogon();
bool FTPChangeDir(const QString& dir);
// The name list of the current server directory, line ends made "\n";
// "ERROR" when the listing failed.
QString FTPGetDirectory();
// Fetches name into the session's local directory (through a temporary file
// there, which replaces the old file only after the whole file arrived).
bool FTPGetFile(const QString& name);
// Starts the logoff and returns at once.
void FTPLogoff();
// Closes the session's connections without a logoff (a job that gave up).
void FTPDisconnect();

// The program is quitting: the running operation ends at once, as a time-out
// would (its connection closed, nothing half-written kept), and every later
// call of the job fails at once, until the next logon.
void abandon();
bool abandoned();

// The most a firmware download may bring; a sound file is under 100 KB.
inline constexpr qint64 kMaxFirmwareBytes = 4 * 1024 * 1024;
// The most the release notes may bring; sound notes are some hundred KB.
inline constexpr qint64 kMaxReleaseNotesBytes = 16 * 1024 * 1024;

// Removes the hidden temporary files that the firmware and release-notes
// downloads and the firmware check leave in folder when the program ends
// under them; no other file.
void removeStaleTemporaries(const QString& folder);

// The newest firmware file on the server, fetched when newer than the newest
// local one (see setLocalVersionSource). count grows by one per download
// started.
bool FTPGetNewVersion(const QStringList& names, const QString& prefix, const QString& extension, int& count);
// Fetches the release notes as FTPGetFile does, refused past
// kMaxReleaseNotesBytes while they arrive; a failure is logged with its
// reason in every logging mode.
bool FTPGetReleaseNotes();
// Checks the fetched firmware file as Intel HEX; a bad one is deleted, a
// sound one takes its name and its folder is flushed. True once it has its
// name: a flush the disk refuses after that is a line in the log.
bool FTPHexVerify();
// At most three downloads of the newest firmware file until one passes
// FTPHexVerify. Always true.
bool FTPGetNewHexVersion(const QStringList& names, const QString& prefix, int& count);

// The name FTPGetNewVersion chose last, trimmed.
inline QString strFileName;

// Whether the last FTPGetNewHexVersion left a verified firmware file in the
// folder (the copy job counts only such files).
bool lastHexVersionCopied();

// The version digits of the newest local firmware file (Window1.hmcuVersion);
// the main window sets the source, the module only reads it.
void setLocalVersionSource(std::function<QString()> source);

}  // namespace FTP
