// help-search-bench: a full-text search of the help book for a word found
// only on the last page, a word on no page and a word on every page, over a
// generated book of 2,000 pages of about 20 KB each, against grep -rliF over
// the same page files. The search also cuts the head, strips the tags and
// decodes the references of every page that may hold the word. Runs
// alternate in pairs after a warm-up pair; the figures are medians, the
// ratio ours / grep (target: at most 1.0). Build with the release preset for
// real figures.

#include "help/engine/HelpSearch.h"
#include "support/Bench.h"

#include <pugixml.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kPages = 2000;
constexpr int kPageBytes = 20 * 1024;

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
    const Case cases[] = {{"word on the last page", "zanzibarite", 1},
                          {"word on no page", "quixotrophy", 0},
                          {"word on every page", "firmware", kPages}};
    bool within = true;
    for (const Case& c : cases) {
        const auto ours = [&] {
            qsizetype hits = -1;
            const double ms = bench::timeMs([&] {
                hits = help::SearchTOC(&doc, book, c.word, true).hits.size();
                return true;
            });
            if (hits != c.hits)
                std::fprintf(stderr, "%s: %lld hits, expected %d\n", c.label, qlonglong(hits), c.hits);
            return hits == c.hits ? ms : -1;
        };
        const auto grep = [&] {
            return bench::timeMs([&] {
                QProcess p;
                p.start("grep", {"-rliF", c.word, book + "/pages"});
                p.waitForFinished(-1);
                return p.exitStatus() == QProcess::NormalExit && p.exitCode() == (c.hits > 0 ? 0 : 1);
            });
        };
        bench::Comparison result;
        if (!bench::compare(ours, grep, &result, bench::kPairs, 1))
            return 1;
        bench::report(QStringLiteral("%1 (%2 pages of %3 KB)").arg(c.label).arg(kPages).arg(kPageBytes / 1024),
                      "grep -rliF", result, 1.0, &within);
    }
    return within ? 0 : 1;
}
