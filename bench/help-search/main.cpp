// help-search-bench: a full-text search of the help book for a word found
// only on the last page and for a word on no page, over a generated book of
// 2,000 pages of about 20 KB each, against grep -rliF over the same page files.
// The search also strips the tags and decodes the references of every page it
// reads. Figures are the median of several warm runs; the ratio is ours /
// grep (target: at most 3). Build with the release preset for real figures.

#include "help/engine/HelpSearch.h"

#include <pugixml.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPages = 2000;
constexpr int kPageBytes = 20 * 1024;
constexpr int kRuns = 7;

const QByteArray kWords[] = {"module", "firmware", "serial", "port", "version", "bootloader", "line",   "speed",
                             "folder", "server",   "copy",   "send", "macro",   "terminal",   "status", "window"};

QByteArray page(int n, const QByteArray& extra)
{
    QByteArray html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Page " + QByteArray::number(n) +
                      "</title></head>\n<body>\n<h1>Page " + QByteArray::number(n) + "</h1>\n";
    quint32 seed = quint32(n) * 2654435761u + 1;
    while (html.size() < kPageBytes) {
        html += "<p class=\"text\">";
        for (int w = 0; w < 12; ++w) {
            seed = seed * 1664525u + 1013904223u;
            html += kWords[(seed >> 16) % 16];
            html += (seed & 0x100) ? " &amp; " : " ";
        }
        html += "caf&eacute; <a href=\"p" + QByteArray::number((n + 1) % kPages) + ".htm\">next</a></p>\n";
    }
    return html + extra + "</body></html>\n";
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString book = dir.path();
    QDir(book).mkpath("pages");
    QByteArray toc = "<helpbook>\n";
    for (int n = 0; n < kPages; ++n) {
        QFile f(book + QStringLiteral("/pages/p%1.htm").arg(n));
        f.open(QIODevice::WriteOnly);
        f.write(page(n, n == kPages - 1 ? "<p>The zanzibarite sample.</p>\n" : ""));
        toc += "<page name=\"Page " + QByteArray::number(n) + "\" source=\"pages/p" + QByteArray::number(n) +
               ".htm\" key=\"help\" desc=\"a page\"/>\n";
    }
    toc += "</helpbook>\n";
    pugi::xml_document doc;
    doc.load_buffer(toc.constData(), size_t(toc.size()));

    struct Case {
        const char* label;
        QString word;
        int hits;
    };
    const Case cases[] = {{"word on the last page", "zanzibarite", 1}, {"word on no page", "quixotrophy", 0}};
    for (const Case& c : cases) {
        std::vector<double> ours, grep;
        for (int run = 0; run <= kRuns; ++run) {
            QElapsedTimer t;
            t.start();
            const auto outcome = help::SearchTOC(&doc, book, c.word, true);
            const double ms = double(t.nsecsElapsed()) / 1e6;
            if (outcome.hits.size() != c.hits) {
                std::printf("%s: %lld hits, expected %d\n", c.label, qlonglong(outcome.hits.size()), c.hits);
                return 1;
            }
            QProcess p;
            t.restart();
            p.start("grep", {"-rliF", c.word, book + "/pages"});
            p.waitForFinished(-1);
            const double grepMs = double(t.nsecsElapsed()) / 1e6;
            if (run > 0) {  // the first run only warms the file cache
                ours.push_back(ms);
                grep.push_back(grepMs);
            }
        }
        const double a = median(ours), b = median(grep);
        std::printf("%s (%d pages of %d KB): search %.1f ms, grep -rliF %.1f ms, ratio %.2f\n", c.label, kPages,
                    kPageBytes / 1024, a, b, a / b);
    }
    return 0;
}
