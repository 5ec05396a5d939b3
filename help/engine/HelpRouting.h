#pragma once

// Where a chosen topic or a followed link goes: to the desktop, to the script
// hook, into the help window, or nowhere. Only http, https, ftp and mailto
// ever reach the desktop, and a help path only ever names a file inside the
// help folder.

#include <QString>

#include <optional>

namespace help {

// A source from the contents, the index or a search result.
enum class SourceKind { Anchor, External, Script, HelpPath, Refused };
SourceKind classifySource(const QString& source);

// A link inside a page, about to be followed or under the pointer.
enum class LinkKind { External, Script, Load, Refused };
LinkKind classifyLink(const QString& href);

// The schemes handed to the desktop.
bool isDesktopScheme(const QString& scheme);

// The text after the first "TWScript:" (up to a second one), with "%20",
// "%26" and "'" decoded as script text is.
QString scriptText(const QString& text);

// A help path resolved inside the help folder.
struct ResolvedPath {
    enum class Status { Ok, Missing, Refused };
    Status status = Status::Missing;
    QString path;  // absolute, as reached from the help folder (set when Ok)
};
// The path below the help folder a help source names, "/" between names,
// with "%20" and "%26" decoded; nullopt when a name is empty, "." or ".."
// (an absolute path has an empty first name) or holds a NUL.
std::optional<QString> helpPathOf(const QString& source);
// source is relative to helpFolder with "/" between names; "%20" and "%26"
// are decoded. Empty, "." and ".." names and absolute paths are refused, and
// so is a file whose real place (links followed) lies outside the folder.
ResolvedPath resolveHelpPath(const QString& helpFolder, const QString& source);
// An absolute path (a link's target) checked the same way. A folder, device
// node or pipe is Missing, found without opening it.
ResolvedPath checkInsideFolder(const QString& helpFolder, const QString& absolutePath);

// The path of page below helpFolder with "/" between names, the form the
// contents' sources are written in; empty when page is not below it.
QString relativeHelpPath(const QString& helpFolder, const QString& page);

// What a help file is shown as, by its name's last extension (case ignored).
enum class FileKind { Text, Picture, Movie, Sound, Page, None };
FileKind fileKind(const QString& fileName);

// The largest help file read whole; a bigger one is refused.
constexpr qint64 kMaxHelpFileBytes = 16 * 1024 * 1024;

}  // namespace help
