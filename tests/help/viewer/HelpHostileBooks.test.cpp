// Hostile help books opened by the real window: each ends at once with its
// message, nothing outside the help folder is opened, and the window works
// after it. The bound on each case is there for a hang, not for speed.

#include "HelpViewerTestSupport.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>

using namespace helptest;

namespace {

// Runs a table of awkward help books through a real help window, one book per round, and compares
// how each ends with what its row expects. A round rewrites the book, starts an inotify watch on a
// separate folder holding one picture, opens the row's page and waits for its layout check. It
// then compares the names the watch saw, the dialogs, the current file and the visible pictures.
// The watch has to start after that picture is saved and before the window runs, or the test's own
// access would be reported. The help folder and the dialog recorder are shared by the rounds, so
// each round resets them and closes its window.
constexpr auto kHangBound = std::chrono::seconds(20);

// Every file opened or read in one folder while it watches.
class OpenWatch {
public:
    explicit OpenWatch(const QString& folder)
    {
        // Non-blocking, so that a read on an empty queue fails at once. That failure is what ends
        // the loop in opened(); a blocking descriptor would hang there whenever nothing had been
        // opened.
        m_fd = inotify_init1(IN_NONBLOCK);
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool valid() const { return m_fd >= 0; }
    // The names opened since the last call.
    QStringList opened()
    {
        QStringList names;
        // Aligned because the bytes are read in place as inotify_event. The size must hold at
        // least one event with the longest file name, or the read fails.
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                // An event on the watched folder itself carries no name. A file that is opened and
                // then read can be listed twice, which does no harm where the list is expected to
                // be empty.
                names << (e->len ? QString::fromUtf8(e->name) : QStringLiteral("(the folder)"));
                // Records vary in length: len counts the name with its null padding, so the step
                // uses it and not the length of the text.
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        return names;
    }

private:
    int m_fd = -1;
};

// The pictures the document holds that show anything.
int picturesShown(QTextDocument* doc)
{
    int count = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            // The document hands back whatever type it was given, so pixmaps and undecoded bytes
            // are turned into an image too. Anything else leaves a null image of height 0, which
            // the scan below counts as not shown.
            const QVariant v = doc->resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name()));
            QImage image = v.value<QImage>();
            if (v.userType() == QMetaType::QPixmap)
                image = v.value<QPixmap>().toImage();
            else if (v.userType() == QMetaType::QByteArray)
                image = QImage::fromData(v.toByteArray());
            bool shows = false;
            // One pixel that is not fully transparent is enough, and both loops stop there. A
            // transparent placeholder therefore counts as not shown.
            for (int y = 0; y < image.height() && !shows; ++y)
                for (int x = 0; x < image.width() && !shows; ++x)
                    shows = image.pixelColor(x, y).alpha() > 0;
            count += shows;
        }
    }
    return count;
}

QByteArray repeated(const QByteArray& part, int times)
{
    QByteArray out;
    out.reserve(part.size() * times);
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

}  // namespace

TEST_F(HelpWindowTest, HostileBooksEndAtOnceAndOpenNothingOutsideTheFolder)
{
    const QString elsewhere = testsupport::freshFolder("elsewhere");
    QImage secret(8, 8, QImage::Format_RGB32);
    // Opaque, so that picturesShown would count it if it reached a page: the picture rows would
    // then end with 2 instead of 1.
    secret.fill(Qt::red);
    ASSERT_TRUE(secret.save(elsewhere + "/x.png", "PNG"));
    const QString pages = folder + "/pages";
    QDir().mkpath(pages);
    const QString climb = QDir(pages).relativeFilePath(elsewhere + "/x.png");
    ASSERT_TRUE(climb.startsWith("../"));
    // The link's own path lies inside the help folder, but opening it opens x.png in the watched
    // folder, so the watch reports it.
    ASSERT_TRUE(QFile::link(elsewhere + "/x.png", pages + "/linked.png"));
    QImage own(4, 4, QImage::Format_RGB32);
    own.fill(Qt::green);
    ASSERT_TRUE(own.save(pages + "/own.png", "PNG"));

    const QString viewerError = "HTMLViewer.Error (" + QString::number(HtmlView::kTooComplex) + "): ";
    struct Case {
        const char* name;
        QByteArray toc;      // extra contents, inside the root
        QString page;        // opened first, below the help folder
        QByteArray content;  // of that page
        std::function<void(TomewiseViewer*)> then;
        QStringList dialogStarts;  // how each dialog's explanation starts
        QString shown;             // the file shown at the end, below the help folder
        int pictures;              // pictures that show anything at the end
    };
    // The picture rows all start with this permitted picture. Their expected count of 1 shows that
    // pictures do load and that just the second one was held back.
    const QByteArray img = "<p>Pictures</p><img src=\"own.png\">";
    // Where a page is refused, the view stays on the start page, so those rows expect that file
    // and no pictures.
    const Case cases[] = {
        {"picture by file URL",
         {},
         "pages/url.htm",
         page("U", img + "<img src=\"" + QUrl::fromLocalFile(elsewhere + "/x.png").toEncoded() + "\">"),
         nullptr,
         {},
         "pages/url.htm",
         1},
        {"picture by climbing path",
         {},
         "pages/climb.htm",
         page("C", img + "<img src=\"" + climb.toUtf8() + "\">"),
         nullptr,
         {},
         "pages/climb.htm",
         1},
        {"picture by absolute path",
         {},
         "pages/abs.htm",
         page("A", img + "<img src=\"" + QFile::encodeName(elsewhere) + "/x.png\">"),
         nullptr,
         {},
         "pages/abs.htm",
         1},
        {"picture through a link",
         {},
         "pages/sym.htm",
         page("S", img + "<img src=\"linked.png\">"),
         nullptr,
         {},
         "pages/sym.htm",
         1},
        {"20 nested tables",
         {},
         "pages/t20.htm",
         page("T", repeated("<table><tr><td>", 20) + "deep"),
         nullptr,
         {viewerError},
         "QM27DTUtility.htm",
         0},
        {"4,000 nested tables",
         {},
         "pages/t4000.htm",
         page("T", repeated("<table><tr><td>", 4000) + "deep" + repeated("</td></tr></table>", 4000)),
         nullptr,
         {viewerError},
         "QM27DTUtility.htm",
         0},
        {"4,000 nested blocks",
         {},
         "pages/div.htm",
         page("D", repeated("<div><ul><li>", 4000) + "deep"),
         nullptr,
         {viewerError},
         "QM27DTUtility.htm",
         0},
        {"contents 10,000 deep",
         repeated("<chapter name=\"Deeper\">", 10000) +
             "<page name=\"Bottom\" source=\"pages/"
             "bottom.htm\"/>" +
             repeated("</chapter>", 10000),
         "pages/bottom.htm",
         page("B", "<p>Bottom page</p>"),
         nullptr,
         {},
         "pages/bottom.htm",
         0},
        {"a broken link, then a good one",
         {},
         "pages/links.htm",
         page("L", "<a href=\"missing.htm\">broken</a> <a href=\"good.htm\">good</a>"),
         [](TomewiseViewer* w) {
             // Both requests go out with no wait between them, so the good link has to work
             // straight after the broken one has failed.
             emit w->HelpView->linkRequested("missing.htm");
             emit w->HelpView->linkRequested("good.htm");
         },
         {"HTMLViewer.Error (-1)"},
         "pages/good.htm",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's extra contents sit between two ordinary pages. They must be well-formed by
        // themselves, as the deep row is with 10,000 opening and 10,000 closing tags.
        writeFile(folder + "/twtoc.xml", "<helpbook><page name=\"Start\" source=\"QM27DTUtility.htm\"/>" + c.toc +
                                             "<page name=\"Good\" source=\"pages/good.htm\"/></helpbook>");
        writeFile(folder + "/twindex.xml", "<helpindex/>");
        writeFile(folder + "/QM27DTUtility.htm", page("Start", "<p>Start page</p>"));
        writeFile(pages + "/good.htm", page("Good", "<p>Good page</p>"));
        writeFile(folder + "/" + c.page, c.content);
        dialogs.explanations.clear();
        OpenWatch watch(elsewhere);
        ASSERT_TRUE(watch.valid());
        // A picture the document would read by itself resolves against the
        // working folder: make it the page's, so such a read would be seen.
        const QString savedCwd = QDir::currentPath();
        QDir::setCurrent(pages);

        QElapsedTimer clock;
        // Started before the window opens, so the bound covers the start page, the row's page, any
        // links followed and the painting.
        clock.start();
        TomewiseViewer* w = run(folder);
        ASSERT_NE(w, nullptr);
        w->resize(700, 420);
        w->show();
        w->OpenPage(folder + "/" + c.page);
        settledAll();
        // Every page is checked by Qt before it is shown or refused; the
        // window answers meanwhile.
        ASSERT_TRUE(waitUntil([&] { return !w->HelpView->checking(); }, kHangBound));
        if (c.then) {
            c.then(w);
            settledAll();
        }
        // Painting makes the page ask for its pictures, so this comes before the clock and the
        // watch are read.
        w->grab();
        flush();
        EXPECT_LT(clock.elapsed(), std::chrono::milliseconds(kHangBound).count());
        QDir::setCurrent(savedCwd);

        // Read before picturesShown, which asks the document for pictures itself; the list then
        // holds just what the window caused.
        EXPECT_EQ(watch.opened(), QStringList());
        // Stops the test on a mismatch, because the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(dialogs.explanations.size(), c.dialogStarts.size()) << dialogs.explanations.join("\n").toStdString();
        for (int i = 0; i < c.dialogStarts.size(); ++i)
            EXPECT_TRUE(dialogs.explanations[i].startsWith(c.dialogStarts[i])) << dialogs.explanations[i].toStdString();
        EXPECT_EQ(w->HelpView->currentFile(), folder + "/" + c.shown);
        EXPECT_EQ(picturesShown(w->HelpView->document()), c.pictures);

        // The window works after it.
        w->OpenPage(pages + "/good.htm");
        settledAll();
        EXPECT_EQ(w->HelpView->currentFile(), pages + "/good.htm");
        EXPECT_TRUE(w->HelpView->toPlainText().contains("Good page"));
        w->Close();
        // Delivers pending deferred deletions, so that the next round does not start with remains
        // of this window.
        flush();
    }
}
