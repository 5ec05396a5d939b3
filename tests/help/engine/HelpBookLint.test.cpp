// The help book that ships: every source and link leads somewhere real,
// every page is a whole page, and nothing in it reaches beyond the book but
// browser and mail links.
#include "help/engine/HelpContents.h"
#include "help/engine/HelpRouting.h"
#include "platform/RtfReader.h"
#include "tests/support/TestHome.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

namespace {

// Reads the book out of the source tree, so these tests judge the files as they are kept there and
// need no installed copy.
QString book() { return testsupport::sourceDir() + "/resources/Help"; }

// A file that can't be opened gives an empty string, not an error. For a page that is enough: the
// empty text then fails the title and body checks, so the page is reported and not passed over.
QString read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The element name is joined to "//", so "page" becomes the query "//page" and finds pages at any
// depth. An element without a source adds an empty string to the list. A file that doesn't parse
// gives one marker entry holding its name, which the caller then puts through the same path checks
// as a real source.
QStringList sourcesOf(const QString& file, const char* element)
{
    QStringList out;
    pugi::xml_document doc;
    // The encoded name needs a variable of its own because constData() points into it while the
    // file is loaded.
    const QByteArray path = QFile::encodeName(file);
    if (!doc.load_file(path.constData()))
        return {"<unreadable " + file + ">"};
    for (const pugi::xpath_node& n : doc.select_nodes(QByteArray("//") + element))
        out << QString::fromUtf8(n.node().attribute("source").value());
    return out;
}

QStringList pages()
{
    QStringList out;
    QDirIterator it(book(), {"*.htm", "*.html"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

}  // namespace

TEST(HelpBookLint, ContentsAndIndexNameExistingPagesExactly)
{
    for (const char* file : {"twtoc.xml", "twindex.xml"}) {
        // The contents list their targets in page elements and the index in topic elements, so the
        // query follows the file.
        const QStringList sources = sourcesOf(book() + "/" + file, std::string(file) == "twtoc.xml" ? "page" : "topic");
        // With an empty list the loop below would check nothing and still pass.
        EXPECT_FALSE(sources.isEmpty()) << file;
        for (const QString& s : sources) {
            EXPECT_EQ(help::classifySource(s), help::SourceKind::HelpPath) << file << ": " << s.toStdString();
            const help::ResolvedPath r = help::resolveHelpPath(book(), s);
            EXPECT_EQ(r.status, help::ResolvedPath::Status::Ok) << file << ": " << s.toStdString();
            // Exact case: the name on disk is the name written.
            EXPECT_TRUE(QDir(book()).entryList(QDir::Files | QDir::Dirs).contains(s.section('/', 0, 0)) ||
                        QFileInfo(book() + "/" + s).exists())
                << s.toStdString();
        }
    }
    // The start page is there and listed, so it is revealed when help opens.
    help::HelpContents toc;
    ASSERT_EQ(toc.loadFile(book() + "/twtoc.xml"), help::HelpContents::Load::Ok);
    // A path of one name means the page sits at the top level, with no chapter to open on the way.
    EXPECT_EQ(toc.revealPath("QM27DTUtility.htm"), QStringList{"Welcome"});
}

// Type-ahead goes to the first matching row in file order, so only a sorted file makes that row
// the alphabetically first match as well.
TEST(HelpBookLint, IndexIsSortedForTypeAhead)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(QFile::encodeName(book() + "/twindex.xml").constData()));
    QStringList names;
    for (pugi::xml_node t : doc.document_element().children("topic"))
        names << QString::fromUtf8(t.attribute("name").value());
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(names, sorted);
}

TEST(HelpBookLint, EveryPageIsWholeAndEveryLinkAndPictureResolves)
{
    const QStringList all = pages();
    // A wrong folder would give no pages and a loop that passes untested; the floor of ten catches
    // that.
    ASSERT_GE(all.size(), 10);
    // The raw string needs its own delimiter because the pattern contains a bracket followed by a
    // quote, which would end a plain one. The capture is the text between double quotes:
    // href="a.htm" gives a.htm.
    const QRegularExpression attr(R"re((?:href|src)\s*=\s*"([^"]*)")re", QRegularExpression::CaseInsensitiveOption);
    for (const QString& page : all) {
        const QString text = read(page);
        const std::string name = page.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression("<title>[^<]+</title>"))) << name;
        EXPECT_TRUE(text.contains("<body", Qt::CaseInsensitive)) << name;
        EXPECT_FALSE(text.contains("TWScript:", Qt::CaseInsensitive)) << name;
        // Styles stay in the head, out of the searched and highlighted body.
        const QString body = text.mid(text.indexOf("<body", 0, Qt::CaseInsensitive));
        EXPECT_FALSE(body.contains("<style", Qt::CaseInsensitive)) << name;
        EXPECT_FALSE(body.contains("<script", Qt::CaseInsensitive)) << name;
        // The search covers the whole text, head included, so a stylesheet link has to resolve
        // just as a picture does.
        for (auto m = attr.globalMatch(text); m.hasNext();) {
            const QString target = m.next().captured(1);
            const help::LinkKind kind = help::classifyLink(target);
            EXPECT_NE(kind, help::LinkKind::Refused) << name << ": " << target.toStdString();
            EXPECT_NE(kind, help::LinkKind::Script) << name << ": " << target.toStdString();
            // Links of the other kinds name no file in the book, and a target starting with #
            // stays on its own page, so neither has a path to check.
            if (kind != help::LinkKind::Load || target.startsWith('#'))
                continue;
            EXPECT_FALSE(target.startsWith("file:", Qt::CaseInsensitive)) << name;
            // Targets are relative to the page that holds them, not to the book: "../pic.png" in
            // pages/a.htm means pic.png in the book folder. toLocalFile() leaves out a fragment,
            // so b.htm#top is checked as b.htm.
            const QUrl resolved = QUrl::fromLocalFile(page).resolved(QUrl(target));
            const help::ResolvedPath r = help::checkInsideFolder(book(), resolved.toLocalFile());
            EXPECT_EQ(r.status, help::ResolvedPath::Status::Ok) << name << ": " << target.toStdString();
            // Being there isn't enough: the target must also be of a kind that fileKind
            // recognises.
            EXPECT_NE(help::fileKind(resolved.toLocalFile()), help::FileKind::None) << target.toStdString();
        }
    }
}

// Asks only for more than 100 characters of plain text, so the wording can change without touching
// the test while a reader that yields next to nothing still fails.
TEST(HelpBookLint, TheLicenceReads)
{
    QFile f(book() + "/License.rtf");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QTextDocument doc;
    platform::readRtf(f.readAll(), doc);
    EXPECT_GT(doc.toPlainText().size(), 100);
}
