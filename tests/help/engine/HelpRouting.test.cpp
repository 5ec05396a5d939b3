/*
 * Checks how a link in the help is sorted and how a page's path is found. Some tests take bare
 * text and ask for its kind: where it leads, what script text it carries, which kind of file it
 * names. Another builds a real folder tree with links in it and asks whether a source may be
 * opened. A refused path is a status of its own, apart from a missing file, and neither yields a
 * path.
 */
#include "help/engine/HelpRouting.h"
#include "tests/support/TestHome.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using help::FileKind;
using help::LinkKind;
using help::ResolvedPath;
using help::SourceKind;

namespace {

void touch(const QString& path, const QByteArray& data = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A fatal assertion leaves only this function; the test that called it goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

}  // namespace

TEST(HelpRouting, SourcesSortAsAnchorExternalScriptOrPath)
{
    const struct {
        const char* source;
        SourceKind kind;
    } cases[] = {
        {"#top", SourceKind::Anchor},
        {"https://www.example.com/qm27dt", SourceKind::External},
        {"HTTP://example.com", SourceKind::External},
        {"ftp://ftp.example.com/pub", SourceKind::External},
        {"mailto:support@example.com", SourceKind::External},
        {"MAILTO:support@example.com", SourceKind::External},
        // A blank makes it a help path, whatever else it holds.
        {"http://example.com/a b", SourceKind::HelpPath},
        // "mailto:" counts only at the start.
        {"pages/mailto:x", SourceKind::HelpPath},
        {"TWScript:say hello", SourceKind::Script},
        {"run twscript:x", SourceKind::Script},
        {"pages/port.htm", SourceKind::HelpPath},
        // Only browser and mail schemes leave the program.
        {"file:///etc/passwd", SourceKind::Refused},
        {"smb://server/share", SourceKind::Refused},
        {"javascript://alert(1)", SourceKind::Refused},
        {"x-custom-handler://run", SourceKind::Refused},
        // A script link with a blank stays a script link even when it holds an address.
        {"TWScript:open http://x y", SourceKind::Script},
    };
    for (const auto& c : cases)
        EXPECT_EQ(help::classifySource(c.source), c.kind) << c.source;
}

TEST(HelpRouting, PageLinksGoToTheDesktopOnlyWithBrowserOrMailSchemes)
{
    const struct {
        const char* href;
        LinkKind kind;
    } cases[] = {
        {"http://example.com/", LinkKind::External},
        {"https://example.com/a b", LinkKind::External},
        {"ftp://example.com/", LinkKind::External},
        {"mailto:someone@example.com", LinkKind::External},
        {"TWScript:do%20it", LinkKind::Script},
        // A script whose text names an address stays a script: it runs nothing.
        {"TWScript:open http://example.com", LinkKind::Script},
        {"pages/port.htm", LinkKind::Load},
        {"../QM27DTUtility.htm", LinkKind::Load},
        {"#section", LinkKind::Load},
        {"file:///usr/share/doc/x.htm", LinkKind::Load},
        // The scheme decides, whatever the rest of the link names.
        {"file:///x?http://example.com", LinkKind::Load},
        {"smb://host/share", LinkKind::Refused},
        {"data:text/html,hi", LinkKind::Refused},
        {"javascript:alert(1)", LinkKind::Refused},
    };
    for (const auto& c : cases)
        EXPECT_EQ(help::classifyLink(c.href), c.kind) << c.href;
}

TEST(HelpRouting, ScriptTextIsDecodedAsWritten)
{
    EXPECT_EQ(help::scriptText("TWScript:say%20hi%26bye"), "say hi&bye");
    // Only the text between the first marker and the next is kept, with its trailing blank; the "x
    // " before the first is dropped.
    EXPECT_EQ(help::scriptText("x twscript:one TWScript:two"), "one ");
    // An apostrophe comes out as a double quote, so the result isn't the link's text letter for
    // letter.
    EXPECT_EQ(help::scriptText("TWScript:it's"), "it\"s");
    EXPECT_EQ(help::scriptText("no marker"), "");
}

TEST(HelpRouting, FileKindIsTheLastExtension)
{
    const struct {
        const char* name;
        FileKind kind;
    } cases[] = {
        {"NOTES.TXT", FileKind::Text},
        {"a.png", FileKind::Picture},
        {"b.JPEG", FileKind::Picture},
        {"c.gif", FileKind::Picture},
        {"m.mov", FileKind::Movie},
        {"m.swf", FileKind::Movie},
        {"s.mid", FileKind::Sound},
        {"s.wav", FileKind::Sound},
        {"p.htm", FileKind::Page},
        {"p.HTML", FileKind::Page},
        {"doc.pdf", FileKind::None},
        {"noext", FileKind::None},
        // Only the ending counts: these are pages, not text or pictures.
        {"a.png.htm", FileKind::Page},
        {"notes.txt.htm", FileKind::Page},
        {"page.htm.bak", FileKind::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(help::fileKind(c.name), c.kind) << c.name;
}

TEST(HelpRouting, HelpPathsStayInsideTheHelpFolder)
{
    const QString base = testsupport::freshFolder("routing");
    const QString help = base + "/Help";
    touch(help + "/QM27DTUtility.htm");
    touch(help + "/pages/port.htm");
    touch(help + "/pages/two words&more.htm");
    touch(help + "/pages/it's.htm");
    // This file really exists one level above the help folder, so a refusal below can't be put
    // down to a missing target.
    touch(base + "/secret.txt");
    QDir().mkpath(help + "/folder");
    // The links test where a path ends up, not how it's spelled: two have plain names inside the
    // folder but lead out of it, the third leads to another page within. They're asserted because
    // without them their cases would come out as Missing.
    ASSERT_TRUE(QFile::link(base + "/secret.txt", help + "/pages/leak.htm"));
    ASSERT_TRUE(QFile::link(base, help + "/outside"));
    ASSERT_TRUE(QFile::link(help + "/pages/port.htm", help + "/inside-link.htm"));

    // Escapes are decoded before the lookup. Dot segments and doubled slashes are refused by their
    // form alone: pages/../QM27DTUtility.htm would land on an existing page inside the folder and
    // is still refused.
    const struct {
        QString source;
        ResolvedPath::Status status;
    } cases[] = {
        {"QM27DTUtility.htm", ResolvedPath::Status::Ok},
        {"pages/port.htm", ResolvedPath::Status::Ok},
        {"pages/two%20words%26more.htm", ResolvedPath::Status::Ok},
        {"pages/it's.htm", ResolvedPath::Status::Ok},
        {"inside-link.htm", ResolvedPath::Status::Ok},
        {"pages/missing.htm", ResolvedPath::Status::Missing},
        // Letter case is the file system's: no such file.
        {"Pages/Port.htm", ResolvedPath::Status::Missing},
        // A fragment is part of the name, and no file has it.
        {"pages/port.htm#top", ResolvedPath::Status::Missing},
        {"folder", ResolvedPath::Status::Missing},
        {"../secret.txt", ResolvedPath::Status::Refused},
        {"pages/../../secret.txt", ResolvedPath::Status::Refused},
        {"pages/../QM27DTUtility.htm", ResolvedPath::Status::Refused},
        {"./QM27DTUtility.htm", ResolvedPath::Status::Refused},
        {"pages//port.htm", ResolvedPath::Status::Refused},
        {base + "/secret.txt", ResolvedPath::Status::Refused},
        {"/etc/passwd", ResolvedPath::Status::Refused},
        {"pages/leak.htm", ResolvedPath::Status::Refused},
        {"outside/secret.txt", ResolvedPath::Status::Refused},
        {"", ResolvedPath::Status::Refused},
    };
    for (const auto& c : cases) {
        const ResolvedPath r = help::resolveHelpPath(help, c.source);
        EXPECT_EQ(r.status, c.status) << c.source.toStdString();
        if (r.status == ResolvedPath::Status::Ok) {
            EXPECT_TRUE(r.path.startsWith(help + "/")) << r.path.toStdString();
        } else {
            // A path comes only with Ok, so nothing is left to open by mistake when the status
            // goes unread.
            EXPECT_TRUE(r.path.isEmpty());
        }
    }
    EXPECT_EQ(help::resolveHelpPath(base + "/NoSuchHelp", "x.htm").status, ResolvedPath::Status::Missing);
}

TEST(HelpRouting, RelativePathIsThePathBelowTheFolder)
{
    EXPECT_EQ(help::relativeHelpPath("/opt/q/Resources/Help", "/opt/q/Resources/Help/pages/port.htm"),
              "pages/port.htm");
    EXPECT_EQ(help::relativeHelpPath("/opt/q/Resources/Help/", "/opt/q/Resources/Help/a:b.htm"), "a:b.htm");
    // Not a prefix match of names, and nothing outside.
    EXPECT_EQ(help::relativeHelpPath("/opt/q/Resources/Help", "/opt/q/Resources/Help2/x.htm"), "");
    EXPECT_EQ(help::relativeHelpPath("/opt/q/Resources/Help", "/opt/q/Resources/Help"), "");
    // An empty folder plus a slash would be a prefix of every absolute path, so it has to give
    // nothing.
    EXPECT_EQ(help::relativeHelpPath("", "/x.htm"), "");
}
