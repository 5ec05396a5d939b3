// help-pages-bench --pages DIR [seconds] [jobs]: every page under DIR opened
// in the help view through its warm check (see PageFolder.h).
//
// help-pages-bench --widths DIR [seconds] [jobs]: the same, then the five
// shown pages the view took longest over resized from the narrowest pane to
// 1,600 pixels (see PageFolder.h).
//
// help-pages-bench --ordinary [pages] [seed]: the ordinary-page generator
// (tests/help/viewer/OrdinaryPages.h): each shape alone at 50, 150 and 300
// KB, then as many mixed pages as given (default 300), written to a
// temporary folder and opened as --pages opens a folder. Ordinary pages
// are meant to be shown: a refused one Qt lays out in under 0.8 s is a
// wrong page, and so is one the view takes over 1.2 s to lay out.
//
// (--part, --lay-out and --sweep are the children's parts.)

#include "bench/help-pages/PageFolder.h"
#include "tests/help/viewer/OrdinaryPages.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

int runOrdinary(int mixed, quint32 seed)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    pagegen::OrdinaryPages generator(seed);
    int n = 0;
    const auto write = [&](const pagegen::GeneratedPage& page) {
        QFile f(dir.filePath(QStringLiteral("page%1.htm").arg(n++, 5, 10, QChar(u'0'))));
        if (f.open(QIODevice::WriteOnly))
            f.write(page.html.toUtf8());
        std::printf("%s: %s\n", qPrintable(QFileInfo(f).fileName()), qPrintable(page.what.left(160)));
    };
    for (const pagegen::PageShape shape : pagegen::kPageShapes)
        for (const qsizetype size : {50000, 150000, 300000}) {
            pagegen::GeneratedPage page = generator.ofShape(shape, size);
            page.what = QString::fromUtf8(pagegen::shapeName(shape)) + " alone, " + page.what;
            write(page);
        }
    for (int i = 0; i < mixed; ++i)
        write(generator.next());
    std::printf("ordinary pages (seed %u): %d\n", seed, n);
    return helppages::measureFolder(dir.path(), helppages::kDefaultPageSeconds, helppages::kDefaultJobs, false);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const auto arg = [&](int i) { return QString::fromLocal8Bit(argv[i]); };
    if (mode == QLatin1String("--lay-out") && argc == 4)
        return helppages::layOutPage(arg(2), arg(3));
    if (mode == QLatin1String("--part") && argc == 5)
        return helppages::measurePart(arg(2), arg(3).toInt(), std::max(1, arg(4).toInt()));
    if (mode == QLatin1String("--sweep") && argc == 4)
        return helppages::sweepWidths(arg(2), arg(3));
    if ((mode == QLatin1String("--pages") || mode == QLatin1String("--widths")) && argc >= 3 && argc <= 5) {
        const int pageSeconds = argc > 3 ? std::atoi(argv[3]) : helppages::kDefaultPageSeconds;
        const int jobs = argc > 4 ? std::atoi(argv[4]) : helppages::kDefaultJobs;
        return helppages::measureFolder(arg(2), std::max(1, pageSeconds), std::max(1, jobs),
                                        mode == QLatin1String("--widths"));
    }
    if (mode == QLatin1String("--ordinary"))
        return runOrdinary(argc > 2 ? std::atoi(argv[2]) : 300,
                           argc > 3 ? quint32(std::strtoul(argv[3], nullptr, 10)) : 38);
    std::fprintf(stderr,
                 "usage: help-pages-bench --pages DIR [seconds] [jobs]\n"
                 "       help-pages-bench --widths DIR [seconds] [jobs]\n"
                 "       help-pages-bench --ordinary [pages] [seed]\n");
    return 2;
}
