/*
 * Loads small tables of contents into HelpContents, from memory or from a file, and compares what
 * it lists and finds with fixed answers. Listing goes downwards: topLevel() gives entries, and the
 * node and position path of one entry are passed to children() for the next level. revealPath()
 * goes the other way, from a page's source to the names leading to it. A load has to succeed
 * before either is asked, which is why the loads are asserted.
 */
#include "help/engine/HelpContents.h"
#include "tests/support/TestHome.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>

using help::HelpContents;

namespace {

// The odd entries are test cases: a capitalised Chapter, a page inside an unknown element, two
// chapters of one name and two pages of one source. The expected positions count these entries, so
// adding or moving one means renumbering the strings in the tests below.
const char* kBook = R"(<?xml version="1.0" encoding="UTF-8"?>
<helpbook>
  <page name="Welcome" source="QM27DTUtility.htm"/>
  <chapter name="One">
    <page name="A" source="pages/a.htm"/>
  </chapter>
  <!-- a comment changes no number -->
  <other><page name="Hidden" source="pages/hidden.htm"/></other>
  <Chapter name="Two">
    <chapter name="Inner">
      <page name="B1" source="pages/b1.htm"/>
      <page name="B2" source="pages/b2.htm"/>
      <page name="B3" source="pages/b3.htm"/>
    </chapter>
    <page name="Slash/Name" source="pages/slash.htm"/>
    <page name="Quote" source="pages/it's.htm"/>
  </Chapter>
  <chapter name="One">
    <page name="Second one" source="pages/second.htm"/>
  </chapter>
  <page name="Dup first" source="pages/dup.htm"/>
  <page name="Dup second" source="pages/dup.htm"/>
</helpbook>
)";

// Puts an entry's kind, name, position and source into one string, so a single list comparison
// checks all of them and the order too. A chapter reads "C:One@helpbook/chapter[1]"; a page also
// ends in "=" and its source.
QStringList names(const QList<HelpContents::Entry>& entries)
{
    QStringList out;
    for (const auto& e : entries)
        out << (e.chapter ? "C:" : "P:") + e.name + "@" + e.positionPath + (e.chapter ? "" : "=" + e.source);
    return out;
}

}  // namespace

TEST(HelpContents, ListsChaptersAndPagesWithTheirPositionPaths)
{
    HelpContents toc;
    ASSERT_EQ(toc.loadText(kBook), HelpContents::Load::Ok);
    const auto top = toc.topLevel();
    // Chapters and pages are numbered separately among their siblings, from 1. "Dup first" is
    // page[2] because only Welcome is a page before it at this level; the three chapters between
    // don't count, and neither does the page inside the skipped element.
    EXPECT_EQ(names(top), (QStringList{"P:Welcome@helpbook/page[1]=QM27DTUtility.htm", "C:One@helpbook/chapter[1]",
                                       "C:Two@helpbook/chapter[2]", "C:One@helpbook/chapter[3]",
                                       "P:Dup first@helpbook/page[2]=pages/dup.htm",
                                       "P:Dup second@helpbook/page[3]=pages/dup.htm"}));
    // The parent's position path is handed in as the prefix for its children, so it must belong to
    // the same entry as the node. top[2] is the chapter "Two".
    const auto two = toc.children(top[2].node, top[2].positionPath);
    EXPECT_EQ(names(two), (QStringList{"C:Inner@helpbook/chapter[2]/chapter[1]",
                                       "P:Slash/Name@helpbook/chapter[2]/page[1]=pages/slash.htm",
                                       "P:Quote@helpbook/chapter[2]/page[2]=pages/it's.htm"}));
    const auto inner = toc.children(two[0].node, two[0].positionPath);
    // Stops here on a wrong count, since the next line reads the third entry.
    ASSERT_EQ(inner.size(), 3);
    EXPECT_EQ(inner[2].positionPath, "helpbook/chapter[2]/chapter[1]/page[3]");
}

TEST(HelpContents, RevealPathNamesTheChaptersOnTheWay)
{
    HelpContents toc;
    ASSERT_EQ(toc.loadText(kBook), HelpContents::Load::Ok);
    // A path runs from the outermost chapter to the page, and an empty one means not found. A
    // slash inside a name comes back as %2f. The last source would close a quoted XPath string and
    // select every page if it were pasted into a query as it stands; it has to match nothing.
    const struct {
        const char* source;
        QStringList path;
    } cases[] = {
        {"QM27DTUtility.htm", {"Welcome"}},
        {"pages/b3.htm", {"Two", "Inner", "B3"}},
        {"pages/slash.htm", {"Two", "Slash%2fName"}},
        // An apostrophe is a value, never part of the query.
        {"pages/it's.htm", {"Two", "Quote"}},
        // The first of two pages with one source.
        {"pages/dup.htm", {"Dup first"}},
        // The second chapter "One": its name is the first's too.
        {"pages/second.htm", {"One", "Second one"}},
        // Inside an element the contents skip: the way has a nameless step, so it is never found.
        {"pages/hidden.htm", {"", "Hidden"}},
        // Exact match only.
        {"Pages/B3.htm", {}},
        {"pages/nothing.htm", {}},
        {"", {}},
        {"x'] | //page[@source='", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toc.revealPath(c.source), c.path) << c.source;
    // Looking up a name settles two pages of one source as revealPath() does: the first in the
    // file wins.
    EXPECT_EQ(toc.pageName("pages/dup.htm"), "Dup first");
}

TEST(HelpContents, ARootOfAnotherNameRevealsNothingAndStillLists)
{
    HelpContents toc;
    // The two calls differ in what they ask of the root: listing takes whatever lies under it,
    // while revealing finds nothing unless it is helpbook.
    ASSERT_EQ(toc.loadText("<book><chapter name='C'><page name='P' source='p.htm'/></chapter></book>"),
              HelpContents::Load::Ok);
    EXPECT_EQ(toc.topLevel().size(), 1);
    EXPECT_TRUE(toc.revealPath("p.htm").isEmpty());
}

TEST(HelpContents, MissingMalformedAndOddFiles)
{
    const QString dir = testsupport::freshFolder("contents");
    HelpContents toc;
    EXPECT_EQ(toc.loadFile(dir + "/twtoc.xml"), HelpContents::Load::Missing);
    // A folder in place of the file counts as missing, not as invalid.
    EXPECT_EQ(toc.loadFile(dir), HelpContents::Load::Missing);
    const struct {
        const char* text;
        HelpContents::Load result;
    } cases[] = {
        {"<helpbook><chapter name='x'></helpbook>", HelpContents::Load::Invalid},
        {"", HelpContents::Load::Invalid},
        {"not xml at all", HelpContents::Load::Invalid},
        {"\xff\xfe\x00<", HelpContents::Load::Invalid},
        {"<helpbook/>", HelpContents::Load::Ok},
        // An entity of the file's own is not expanded and reads nothing.
        {"<!DOCTYPE h [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><helpbook><page name='&x;' source='a'/></helpbook>",
         HelpContents::Load::Ok},
    };
    // One object takes all the loads in turn, so isLoaded() has to follow the latest result.
    // Truncating the file each time keeps the previous case's text out of a shorter one.
    for (const auto& c : cases) {
        QFile f(dir + "/twtoc.xml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        // Closing writes out the buffered text before loadFile() opens the same file.
        f.close();
        EXPECT_EQ(toc.loadFile(dir + "/twtoc.xml"), c.result) << c.text;
        EXPECT_EQ(toc.isLoaded(), c.result == HelpContents::Load::Ok);
        // Lines of the named system file start with "root:", so that text in a page name would
        // show the entity had been read.
        for (const auto& e : toc.topLevel())
            EXPECT_FALSE(e.name.contains("root:"));
    }
}

// Numbers run from 0, so the last of the 10000 pages is p9999.htm, the farthest one for a search
// from the front.
TEST(HelpContents, TenThousandEntriesLoadAndRevealTheLast)
{
    QByteArray text = "<helpbook><chapter name='All'>";
    for (int i = 0; i < 10000; ++i)
        text += "<page name='Page " + QByteArray::number(i) + "' source='p" + QByteArray::number(i) + ".htm'/>";
    text += "</chapter></helpbook>";
    HelpContents toc;
    ASSERT_EQ(toc.loadText(text), HelpContents::Load::Ok);
    EXPECT_EQ(toc.revealPath("p9999.htm"), (QStringList{"All", "Page 9999"}));
    EXPECT_EQ(toc.children(toc.topLevel()[0].node, "helpbook/chapter[1]").size(), 10000);
    // The count from allPages() is compared as unsigned, unlike the one from children() above.
    EXPECT_EQ(toc.allPages().size(), 10000u);
}
