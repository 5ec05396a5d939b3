// Pages as books and documentation write them go through the warm check and
// are shown: the shipped book, and the ordinary-page generator's run of a
// fixed seed. help-pages-bench runs real documentation the same way.
#include "HelpViewerTestSupport.h"

#include "tests/help/viewer/OrdinaryPages.h"

#include <QDirIterator>

#include <vector>

using namespace helptest;
using namespace pagegen;

namespace {

constexpr quint32 kSeed = 38;
// Mixed pages after one page of each shape.
constexpr int kMixedPages = 8;
// The sanitizer's check takes several times the CPU over Qt's allocations,
// so its builds give it as many times the limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kCpuMs = 8 * help::PageLayoutCheck::kCpuMs;
#else
constexpr qint64 kCpuMs = help::PageLayoutCheck::kCpuMs;
#endif

// Each shape at a size real pages of it reach.
qsizetype shapeSize(PageShape shape)
{
    switch (shape) {
    case PageShape::BrLines:  // about 2,000 lines
        return 110000;
    case PageShape::ApiReference:
        return 150000;
    case PageShape::LinkIndex:
    case PageShape::HeadText:
        return 100000;
    default:
        return 60000;
    }
}

// Loads each file in one view, one check process serving them all; the
// files not shown, with the box's words.
QStringList notShown(HtmlView& view, const QStringList& files)
{
    QStringList out;
    QString box;
    const auto connection =
        QObject::connect(&view, &HtmlView::error, [&](int, const QString& message) { box = message; });
    for (const QString& file : files) {
        box.clear();
        view.LoadPage(file);
        if (!settled(view))
            out << file + ": no answer";
        else if (!view.shown(file))
            out << file + ": " + box;
    }
    QObject::disconnect(connection);
    return out;
}

}  // namespace

TEST(CheckedPages, EveryPageOfTheShippedBookIsShown)
{
    const QString book = testsupport::sourceDir() + "/resources/Help";
    QStringList files;
    QDirIterator it(book, {"*.htm", "*.html"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    ASSERT_FALSE(files.isEmpty());
    HtmlView view;
    view.setHelpFolder(book);
    view.resize(460, 370);
    view.setCheckLimits(kCpuMs, help::PageLayoutCheck::kMemoryBytes);
    view.warmCheck();
    EXPECT_EQ(notShown(view, files), QStringList());
    EXPECT_EQ(view.checksStarted(), files.size());
    // One process served them all.
    EXPECT_EQ(view.checkProcessesStarted(), 1);
}

// Pages as documentation writes them, each shape alone and then mixed, up to
// 300 KB, with every entry of what Qt's reader supports at the values such
// pages give it: each is shown after its check. help-pages-bench --ordinary
// runs the generator for as long as it is given.
TEST(CheckedPages, OrdinaryPagesAreShown)
{
    OrdinaryPages generator(kSeed);
    std::vector<GeneratedPage> pages;
    for (const PageShape shape : kPageShapes) {
        pages.push_back(generator.ofShape(shape, shapeSize(shape)));
        pages.back().what = QString::fromUtf8(shapeName(shape)) + " alone, " + pages.back().what;
    }
    for (int i = 0; i < kMixedPages; ++i)
        pages.push_back(generator.next());

    const QString folder = testsupport::freshFolder("ordinary");
    QStringList files;
    for (size_t i = 0; i < pages.size(); ++i) {
        files << folder + QStringLiteral("/page%1.htm").arg(i);
        writeFile(files.back(), pages[i].html.toUtf8());
    }
    HtmlView view;
    view.setHelpFolder(folder);
    view.resize(460, 370);
    view.setCheckLimits(kCpuMs, help::PageLayoutCheck::kMemoryBytes);
    QStringList refused;
    for (const QString& line : notShown(view, files)) {
        const int i = line.section(u':', 0, 0).section(u'/', -1).mid(4).section(u'.', 0, 0).toInt();
        refused << line + "\n    " + pages[size_t(i)].what;
    }
    EXPECT_TRUE(refused.isEmpty()) << "of " << pages.size() << " ordinary pages, refused:\n"
                                   << refused.join(u'\n').toStdString();
    EXPECT_TRUE(generator.unused().isEmpty())
        << "entries no page used: " << generator.unused().join(QStringLiteral(", ")).toStdString();
}
