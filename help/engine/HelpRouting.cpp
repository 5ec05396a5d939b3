#include "help/engine/HelpRouting.h"

#include "platform/ConfinedReader.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QStringTokenizer>
#include <QUrl>

namespace help {

namespace {

bool hasScriptMarker(const QString& s) { return s.contains(QLatin1String("TWScript:"), Qt::CaseInsensitive); }

// A scheme is letters first, then letters, digits, "+", "-" or "." up to the colon.
QString schemeOf(const QString& text)
{
    const int colon = text.indexOf(':');
    // Zero counts as no scheme too: in ":x" nothing stands before the colon.
    if (colon <= 0)
        return {};
    const QString scheme = text.left(colon);
    if (!scheme.at(0).isLetter())
        return {};
    for (QChar c : scheme)
        if (!(c.isLetterOrNumber() || c == '+' || c == '-' || c == '.') || c.unicode() > 127)
            return {};
    return scheme.toLower();
}

}  // namespace

bool isDesktopScheme(const QString& scheme)
{
    const QString s = scheme.toLower();
    return s == "http" || s == "https" || s == "ftp" || s == "mailto";
}

SourceKind classifySource(const QString& source)
{
    if (source.startsWith('#'))
        return SourceKind::Anchor;
    // Every other kind is written with a colon; a search asks this of each
    // page of the book.
    if (!source.contains(u':'))
        return SourceKind::HelpPath;
    const bool looksExternal =
        source.contains(QLatin1String("://")) || source.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
    if (looksExternal && !source.contains(' ')) {
        // Only the schemes a browser or mail program is for leave the program.
        const QString scheme = schemeOf(source);
        if (isDesktopScheme(scheme) && QUrl(source, QUrl::StrictMode).isValid())
            return SourceKind::External;
        return hasScriptMarker(source) ? SourceKind::Script : SourceKind::Refused;
    }
    if (hasScriptMarker(source))
        return SourceKind::Script;
    return SourceKind::HelpPath;
}

LinkKind classifyLink(const QString& href)
{
    const QString scheme = schemeOf(href);
    if (isDesktopScheme(scheme))
        return QUrl(href).isValid() ? LinkKind::External : LinkKind::Refused;
    // This must come before the scheme test below: schemeOf() reads "TWScript:go" as scheme
    // "twscript", which would be refused.
    if (hasScriptMarker(href))
        return LinkKind::Script;
    // Relative links and file URLs are loaded when they lead to a file inside
    // the help folder; every other scheme stays out.
    if (scheme.isEmpty() || scheme == "file")
        return LinkKind::Load;
    return LinkKind::Refused;
}

QString scriptText(const QString& text)
{
    const QString marker = QStringLiteral("TWScript:");
    const int first = text.indexOf(marker, 0, Qt::CaseInsensitive);
    if (first < 0)
        return {};
    const int from = first + marker.size();
    // The search starts past the first marker, so that marker cannot be found again.
    // "TWScript:a%20'b'TWScript:c" gives a "b" with double quotes, and the part from the second
    // marker on is dropped.
    const int second = text.indexOf(marker, from, Qt::CaseInsensitive);
    QString s = second < 0 ? text.mid(from) : text.mid(from, second - from);
    s.replace(QLatin1String("%20"), QLatin1String(" "));
    s.replace(QLatin1String("%26"), QLatin1String("&"));
    s.replace('\'', '"');
    return s;
}

ResolvedPath checkInsideFolder(const QString& helpFolder, const QString& absolutePath)
{
    ResolvedPath out;
    const platform::ConfinedReader folder(helpFolder);
    // Without a usable root the answer keeps its initial status, Missing, not Refused.
    if (folder.root().isEmpty())
        return out;
    const QString relative = folder.relativeOf(absolutePath);
    if (relative.isEmpty()) {
        out.status = ResolvedPath::Status::Refused;
        return out;
    }
    switch (folder.find(relative)) {
    case platform::ConfinedStatus::Ok:
        out.status = ResolvedPath::Status::Ok;
        // cleanPath() works on the text only, so a link inside the folder keeps its own name here
        // and is not replaced by its target.
        out.path = QDir::cleanPath(absolutePath);
        break;
    case platform::ConfinedStatus::Refused:
        out.status = ResolvedPath::Status::Refused;
        break;
    // Any other status from the reader leaves the result Missing with an empty path.
    default:
        break;
    }
    return out;
}

std::optional<QString> helpPathOf(const QString& source)
{
    QString s = source;
    // Decoding comes before the name test, so the names tested are the ones later opened. Other
    // escapes stay as written: "%2F" does not become a separator.
    if (s.contains(u'%')) {
        s.replace(QLatin1String("%20"), QLatin1String(" "));
        s.replace(QLatin1String("%26"), QLatin1String("&"));
    }
    for (const QStringView name : QStringTokenizer(s, u'/')) {
        if (name.isEmpty() || name == u"." || name == u".." || name.contains(QChar(0)))
            return std::nullopt;
    }
    return s;
}

ResolvedPath resolveHelpPath(const QString& helpFolder, const QString& source)
{
    ResolvedPath out;
    if (helpFolder.isEmpty())
        return out;
    const std::optional<QString> relative = helpPathOf(source);
    if (!relative) {
        out.status = ResolvedPath::Status::Refused;
        return out;
    }
    // The joined path is still only text; the check that follows links happens in
    // checkInsideFolder().
    return checkInsideFolder(helpFolder, QDir(helpFolder).absolutePath() + "/" + *relative);
}

QString relativeHelpPath(const QString& helpFolder, const QString& page)
{
    if (helpFolder.isEmpty() || page.isEmpty())
        return {};
    const QString root = QDir::cleanPath(QFileInfo(helpFolder).absoluteFilePath());
    const QString file = QDir::cleanPath(QFileInfo(page).absoluteFilePath());
    // The added "/" keeps a sibling folder out: with root "/help", "/help2/a.htm" does not match,
    // while "/help/a/b.htm" gives "a/b.htm". Both paths are compared as text, with links not
    // followed.
    if (!file.startsWith(root + "/"))
        return {};
    return file.mid(root.size() + 1);
}

FileKind fileKind(const QString& fileName)
{
    // Folders are cut off first, so the dot in "v1.2/readme" is not taken for the start of an
    // extension.
    const QString name = QFileInfo(fileName).fileName();
    const int dot = name.lastIndexOf('.');
    if (dot < 0)
        return FileKind::None;
    const QString ext = name.mid(dot + 1).toLower();
    if (ext == "txt")
        return FileKind::Text;
    if (ext == "jpeg" || ext == "jpg" || ext == "gif" || ext == "png")
        return FileKind::Picture;
    if (ext == "mov" || ext == "mpeg" || ext == "mpg" || ext == "avi" || ext == "swf")
        return FileKind::Movie;
    if (ext == "mp3" || ext == "mp2" || ext == "aif" || ext == "wav" || ext == "mid")
        return FileKind::Sound;
    if (ext == "htm" || ext == "html")
        return FileKind::Page;
    return FileKind::None;
}

}  // namespace help
