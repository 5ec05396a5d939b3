// The one reader of help files: what it refuses without opening, what it
// refuses without reading, and a search that reads each page file once.

#include "help/engine/PageReader.h"
#include "help/engine/HelpRouting.h"
#include "help/engine/HelpSearch.h"

#include "tests/support/TestHome.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <QFile>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace help;
using testsupport::writeFile;

namespace {

// Counts the events inotify reports on one file: its opens (O_PATH and a
// look at the name are no open) and the reads separated by them.
class FileEvents {
public:
    FileEvents(const QString& path, uint32_t mask)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(path).constData(), mask);
    }
    ~FileEvents()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }

    // The events so far with this mask bit.
    int count(uint32_t bit)
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                m_seen.push_back(e->mask);
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        return int(std::count_if(m_seen.begin(), m_seen.end(), [bit](uint32_t m) { return (m & bit) != 0; }));
    }

private:
    int m_fd = -1;
    std::vector<uint32_t> m_seen;
};

}  // namespace

// A pipe (or device node) named as a page is refused by every way help
// reads a file, and none of them opens it: opening a device asks its
// driver to act, and a pipe can keep its reader waiting.
TEST(PageReader, APipeInTheBookIsRefusedWithoutBeingOpened)
{
    const QString folder = testsupport::freshFolder("pipe-book");
    writeFile(folder + "/page.htm", "<body>x");
    const QString pipe = folder + "/pipe.htm";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    FileEvents events(pipe, IN_OPEN);
    ASSERT_TRUE(events.ok());

    EXPECT_FALSE(SearchPage(folder, "x", "pipe.htm"));
    pugi::xml_document toc;
    ASSERT_TRUE(toc.load_string(
        R"(<helpbook><page name="P" source="pipe.htm"/><page name="Q" source="page.htm"/></helpbook>)"));
    ASSERT_EQ(SearchTOC(&toc, folder, "x", true).hits.size(), 1);
    EXPECT_EQ(checkInsideFolder(folder, pipe).status, ResolvedPath::Status::Missing);
    EXPECT_EQ(resolveHelpPath(folder, "pipe.htm").status, ResolvedPath::Status::Missing);
    EXPECT_EQ(readHelpFile(folder, pipe).status, platform::ConfinedStatus::NotAFile);
    EXPECT_EQ(SearchHighlight(folder, "x", pipe), "");
    EXPECT_EQ(events.count(IN_OPEN), 0);
}

// The highlight reads no more than the search and the view do.
TEST(PageReader, APageOverTheBoundIsNotRead)
{
    const QString folder = testsupport::freshFolder("big-book");
    QByteArray big = "<body>";
    big += QByteArray(int(kMaxHelpFileBytes) + 1 - big.size(), 'x');
    writeFile(folder + "/big.htm", big);
    FileEvents events(folder + "/big.htm", IN_ACCESS);
    EXPECT_EQ(SearchHighlight(folder, "x", folder + "/big.htm"), "");
    EXPECT_EQ(readHelpFile(folder, folder + "/big.htm").status, platform::ConfinedStatus::TooBig);
    EXPECT_FALSE(SearchPage(folder, "x", "big.htm"));
    EXPECT_EQ(events.count(IN_ACCESS), 0);
    // One byte less is read whole.
    big.chop(1);
    writeFile(folder + "/big.htm", big);
    EXPECT_EQ(readHelpFile(folder, folder + "/big.htm").bytes.size(), kMaxHelpFileBytes);
}

// Contents may name one page many times, under one name or several: a
// search reads it once and gives each entry its answer.
TEST(PageReader, ASearchReadsEachPageFileOnce)
{
    const QString folder = testsupport::freshFolder("many-names");
    QByteArray html = "<body>";
    while (html.size() < 64 * 1024)
        html += "<p>filler text</p>";
    writeFile(folder + "/pages/one page.htm", html + "needle");
    writeFile(folder + "/other.htm", "<body>needle");
    ASSERT_TRUE(QFile::link("pages/one page.htm", folder + "/alias.htm"));
    QByteArray contents = "<helpbook>";
    for (int i = 0; i < 200; ++i) {
        const char* source = i % 3 == 0 ? "pages/one%20page.htm" : i % 3 == 1 ? "pages/one page.htm" : "alias.htm";
        contents += "<page name=\"E" + QByteArray::number(i) + "\" source=\"" + source + "\"/>";
    }
    contents += "<page name=\"Other\" source=\"other.htm\"/></helpbook>";
    pugi::xml_document toc;
    ASSERT_TRUE(toc.load_string(contents.constData()));

    // Reads of one open are reported as one event; opens and closes in
    // between keep the reads of each judging apart.
    FileEvents events(folder + "/pages/one page.htm", IN_ACCESS | IN_OPEN | IN_CLOSE_NOWRITE);
    ASSERT_TRUE(events.ok());
    EXPECT_EQ(SearchTOC(&toc, folder, "needle", true).hits.size(), 201);
    EXPECT_EQ(events.count(IN_ACCESS), 1);
    EXPECT_EQ(SearchTOC(&toc, folder, "nowhere", true).hits.size(), 0);
    EXPECT_EQ(events.count(IN_ACCESS), 2);
}
