/*
 * Generates random but repeatable HTML pages in the style of software documentation and measures
 * the CPU time that laying one out takes. A page grows in a single string: beginPage() resets the
 * state, head() writes what precedes the body, bodyStart() its top, addShape() one stretch of
 * content per call, and endPage() the footer, the closing tags and a description. The order
 * matters, because the later steps read the root element chosen at the start and work out their
 * targets from the length reached so far. Shape writers take an absolute end position, not a
 * length, and leave a note of what they wrote for the description.
 */
#pragma once

// Pages as real documentation writes them: every entry of what Qt's reader
// supports (supportedHtml()) at the values such pages give (font sizes
// relative and absolute, lengths in em and %, line heights as factors),
// mixed into the shapes manuals, references, indexes and release notes are
// made of, up to the sizes they reach (300 KB). The same seed gives the same
// pages. Qt lays each out in well under half a second, so the view is to
// show each; shared by the page check's test (a short run) and
// help-pages-bench (a long run). Their text and values: OrdinaryText.h.

#include "tests/help/viewer/GeneratedPages.h"
#include "tests/help/viewer/OrdinaryText.h"

#include <QString>
#include <QStringList>

#include <time.h>

#include <algorithm>

namespace pagegen {

// A new shape needs an entry in kPageShapes, a name in shapeName() and a case in addShape(). The
// switch there has no default, so a shape without a case would add nothing but the sprinkled
// entries.
enum class PageShape {
    Prose,         // headings, paragraphs with inline markup, notes, quotes, short lists
    BrLines,       // hundreds to thousands of lines joined by <br> (release notes, plain lists)
    Listing,       // code in <pre>, highlighted or not, and line-per-<div> listings
    LinkIndex,     // long indexes and tables of contents made of links
    Table,         // reference tables of hundreds of rows
    NestedLists,   // lists within lists, items with paragraphs
    Definitions,   // option and term lists (<dl>)
    Pictures,      // figures, screenshots, icons, a picture floating beside text
    ApiReference,  // generated API pages: nested sections, typed parameter lists, examples
    HeadText,      // a head of scripts, sheets and comments before a short body
};

// HeadText has to stay last: next() draws an index below the size minus one, which leaves out
// exactly the final entry. A shape added after it would never be drawn, and HeadText would be
// drawn in its place.
inline constexpr PageShape kPageShapes[] = {
    PageShape::Prose,       PageShape::BrLines,     PageShape::Listing,  PageShape::LinkIndex,    PageShape::Table,
    PageShape::NestedLists, PageShape::Definitions, PageShape::Pictures, PageShape::ApiReference, PageShape::HeadText,
};

// The names are plain text, not markup: "<br> lines" has to be escaped before it goes into HTML.
inline const char* shapeName(PageShape shape)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a shape without a name.
    switch (shape) {
    case PageShape::Prose:
        return "prose";
    case PageShape::BrLines:
        return "<br> lines";
    case PageShape::Listing:
        return "code listings";
    case PageShape::LinkIndex:
        return "link index";
    case PageShape::Table:
        return "table";
    case PageShape::NestedLists:
        return "nested lists";
    case PageShape::Definitions:
        return "definition list";
    case PageShape::Pictures:
        return "pictures";
    case PageShape::ApiReference:
        return "API reference";
    case PageShape::HeadText:
        return "head text";
    }
    // Reached only for a value outside the enumerators, such as a number cast to PageShape.
    return "?";
}

// Milliseconds of CPU the calling thread has used: Qt's layout runs on it,
// so its cost reads the same on a busy machine as on a quiet one.
inline double threadCpuMs()
{
    // Zeroed first, so the sum below is defined even if the clock call fills nothing in.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Whole seconds become thousands and nanoseconds become fractions: 2 s and 500000 ns give
    // 2000.5.
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// layOut() with the CPU the layout took in place of the time on the clock.
inline Layout layOutCpu(const QString& html, int width = kUsualWidth)
{
    // Only the difference between the two readings means anything, and both must be taken on the
    // thread that does the layout. Work that layOut() handed to another thread would not be
    // counted.
    const double start = threadCpuMs();
    Layout layout = layOut(html, width);
    layout.ms = threadCpuMs() - start;
    return layout;
}

// Holds one page at a time, and the random sequence and the page number run on from page to page.
// A page therefore depends on the seed and on the calls made before it: to get the third page of a
// seed again, make the first two with the same calls.
class OrdinaryPages : public OrdinaryText {
public:
    // In characters of the QString, 307200 of them, not in bytes of an encoded file. next() stays
    // 4000 below it when it draws a size, since a page runs past its target by the unit being
    // written and by the footer.
    static constexpr qsizetype kLargestPage = 300 * 1024;
    // A theme's whole sheet given inline, a few hundred rules: Qt matches
    // each against every element, and at 90 KB takes seconds over a page.
    static constexpr qsizetype kLargestSheet = 16 * 1024;

    // The base class draws from the seed; the copy kept here only goes into the description, so
    // that a page can be traced back to its run.
    explicit OrdinaryPages(quint32 seed) : OrdinaryText(seed), m_seed(seed) {}

    // A page of one shape, about `characters` long (a head and a title around it).
    GeneratedPage ofShape(PageShape shape, qsizetype characters)
    {
        // The page number moves on here too, so pages made by ofShape() and next() share one
        // numbering and one rhythm of <qt> roots.
        beginPage(characters);
        // A <qt> page has no real head, only a short sheet, so a HeadText page must not be one.
        // This has to come after beginPage(), which sets the flag, and before head(), which reads
        // it.
        m_qtRoot = m_qtRoot && shape != PageShape::HeadText;
        // For 100000 characters a HeadText page gives its head 90000 and any other shape 2000.
        // Small budgets are overrun, because the fixed lines of a head are written whatever the
        // budget is.
        head(shape == PageShape::HeadText ? characters * 9 / 10 : characters / 50);
        bodyStart();
        // What is left may be small or even negative when the head has overrun its share;
        // addShape() then still writes at least 200 characters of the shape.
        addShape(shape, characters - m_page.size());
        return endPage();
    }

    // A page of a few shapes mixed, of a size documentation pages have:
    // most of a few kilobytes, some of a hundred, a few up to 300 KB.
    GeneratedPage next()
    {
        // Of a hundred draws about 40 give 1500 to 19999 characters, 35 give 20000 to 99999, and
        // 25 give 100000 to 303199. The upper bound of between() is not included.
        const int band = below(100);
        const qsizetype size = band < 40   ? between(1500, 20000)
                               : band < 75 ? between(20000, 100000)
                                           : between(100000, kLargestPage - 4000);
        beginPage(size);
        // One page in five has a heavy head, a quarter to a ninth of the page; the others spend
        // from a twentieth down to less than half a percent on it.
        head(chance(0.2) ? size / between(4, 10) : size / between(20, 200));
        bodyStart();
        // A page leans on one shape and mixes a few others in.
        const int shapes = int(between(1, 5));  // 1 to 4
        // Stops early when a shape has overrun so far that the page is already full, so fewer
        // shapes than drawn may appear. The same shape may also be drawn twice.
        for (int s = 0; s < shapes && m_page.size() < size; ++s) {
            const qsizetype left = size - m_page.size();
            const PageShape shape = kPageShapes[below(int(std::size(kPageShapes)) - 1)];  // HeadText is the head's
            // The last shape takes all that is left and the ones before it three to seven tenths.
            // With 98000 left and two shapes, a draw of 5 gives the first 49000, and the second
            // whatever remains after the first one's overrun.
            addShape(shape, s == shapes - 1 ? left : left * between(3, 8) / 10);
        }
        if (m_page.size() < size)
            addShape(PageShape::Prose, size - m_page.size());
        return endPage();
    }

private:
    // Carries the page number as well as the count, so an anchor is unique within its page and
    // between the pages of one generator: the second one on page 3 is sec-3-2. Each call uses up a
    // number, also when the caller drops the result.
    QString anchor() { return QStringLiteral("sec-%1-%2").arg(m_pageNumber).arg(++m_anchors); }

    // --- the page ---------------------------------------------------------------------------------------------------
    void beginPage(qsizetype size)
    {
        // The random state is not reset here, only what belongs to one page. Notes, anchors or
        // figures left from the page before would end up in this page's description and numbering.
        m_page.clear();
        // Room for the target and for some overrun, so that the many small appends seldom move the
        // text. It is not a limit: a page that needs more still grows.
        m_page.reserve(size + 8192);
        m_notes.clear();
        m_anchors = 0;
        m_figures = 0;
        ++m_pageNumber;
        // Pages 5, 21, 37 and so on get a <qt> root. Going by the number instead of a random draw
        // guarantees one in any sixteen pages in a row, even in a short run. The number has been
        // raised just before, so the first page is 1.
        m_qtRoot = m_pageNumber % 16 == 5;
    }
    // Notes appear in the description in the order the parts were written, so they read as an
    // outline of the page.
    void note(const QString& what) { m_notes << what; }
    GeneratedPage endPage()
    {
        // The description is put together after this, so the size it gives includes the footer and
        // the closing tags.
        m_page += "\n<hr>\n<address>" + words(4) + " &copy; 2024</address>\n";
        // Must match the opening: head() writes <qt> and bodyStart() leaves out <body> under the
        // same flag, so the flag may not change once head() has run.
        m_page += m_qtRoot ? QStringLiteral("</qt>\n") : QStringLiteral("</body>\n</html>\n");
        const QString what = QStringLiteral("seed %1 page %2, %3 KB: %4")
                                 .arg(m_seed)
                                 .arg(m_pageNumber)
                                 .arg(double(m_page.size()) / 1024, 0, 'f', 0)
                                 .arg(m_notes.join(QStringLiteral(", ")));
        return {what, m_page, true};
    }

    // Draws some of the listed rules, then pads with made-up ones up to the budget. The budget is
    // a length to reach, not a cap: the drawn rules go in even for a budget of 0, and the last
    // padding rule may run past it.
    QString styleSheet(qsizetype budget)
    {
        static const char* const rules[] = {
            "body { font-family: sans-serif; font-size: 100%; line-height: 1.5; margin: 0; padding: 0 1em }",
            "body { font: 14px/1.4 \"Helvetica Neue\", Arial, sans-serif; color: #333 }",
            "p { margin: 0 0 1em 0 }",
            "pre { font-size: 90%; padding: 0.5em; margin: 1em 0; background-color: #f8f8f8; border: 1px solid #ccc }",
            "pre, code, tt { font-family: monospace; font-size: 95% }",
            "h1 { font-size: 2em; margin: 0.67em 0 }",
            "h2 { font-size: 1.5em; margin-top: 1.5em; border-bottom: 1px solid #ccc }",
            "h3 { font-size: 1.17em }",
            "h4, h5, h6 { font-size: 1em; font-weight: bold }",
            "small, .small { font-size: smaller }",
            "table { border-collapse: collapse; margin: 1em 0 }",
            "td, th { padding: 2px 6px; vertical-align: top; border: 1px solid #ddd }",
            "th { background-color: #eee; text-align: left }",
            "a:link { color: #0000ff } a:visited { color: #840084 }",
            ".note, .warning { margin: 1em 2em; padding: 0.5em 1em; background-color: #ffd; font-size: 90% }",
            "div.toc { font-size: 0.9em; line-height: 1.2 }",
            "ul li { margin-bottom: 0.25em }",
            "dl dt { font-weight: bold; margin-top: 0.5em } dd { margin-left: 2em }",
            "blockquote { margin: 1em 40px; font-style: italic }",
            "span.kw { color: #008000; font-weight: bold } .comment { color: #808080; font-style: italic }",
            "#content { max-width: 50em; margin: 0 auto }",
            ".footer { font-size: x-small; text-align: center; margin-top: 2em }",
            "img.figure { float: right; margin: 0 0 1em 1em }",
            "code.literal { font-size: 90%; white-space: nowrap }",
            "pre.programlisting { white-space: pre-wrap; line-height: 1.2 }",
            ".api_metadata { font-size: .85em; margin-bottom: 1em }",
            "@media print { body { font-size: 10pt } a { color: black } }",
            "@media (max-width: 534px) { .js-flavor-toggle { float: none; margin: 0 0 1em auto } }",
            "td.entry { white-space: nowrap; padding-right: 1em }",
            ".header { background-image: url(images/header.png); height: 60px }",
        };
        QString sheet;
        // From 3 to one less than the number of rules. Each is drawn afresh from the whole list,
        // so a rule may come twice and the two body rules may both appear; later ones then
        // override earlier ones, as in real sheets that have been patched.
        const int n = int(between(3, int(std::size(rules))));
        for (int i = 0; i < n; ++i)
            sheet += QString::fromUtf8(rules[below(int(std::size(rules)))]) + "\n";
        // Themes carry many more rules, for classes the page may never use.
        while (sheet.size() < budget)
            sheet += "." + identifier().toLower() + (chance(0.3) ? " > ." + identifier().toLower() : QString()) +
                     (chance(0.2) ? ":hover" : QString()) + " { " + declarations(int(between(1, 4))) + " }\n";
        markUsed(K::Tag, "style");
        return sheet;
    }
    // Text for a <script> element that a reader has to skip and never show. The lines are drawn
    // independently, so braces need not balance and nothing here would run. No fixed piece may
    // contain a closing script tag, as that would end the element early and spill the rest into
    // the page.
    QString script(qsizetype budget)
    {
        QString js;
        if (chance(0.3)) {
            // Minified: one line of tens of kilobytes.
            js += "!function(e,t){\"use strict\";var n=[];";
            // The long line fills about two thirds of the budget and ordinary lines the rest: with
            // a budget of 30000 it grows to 20000 characters before it is closed.
            while (js.size() < budget * 2 / 3)
                js += "function " + identifier() + "(e){return e&&e.length>0?e[0]:t.get(\"" + identifier() +
                      "\")}var " + identifier().toLower() + "=" + QString::number(below(100000)) + ";";
            js += "}(window,document);\n";
        }
        while (js.size() < budget) {
            switch (below(8)) {
            case 0:
                js += "function " + identifier() + "(a, b) {\n";
                break;
            case 1:
                // The bare < and && are deliberate test matter: inside a script they are plain
                // characters, and a reader that took them for a tag or an entity would lose its
                // place.
                js += "  for (var i = 0; i < n.length && i <= max; i++) {\n";
                break;
            case 2:
                js += "  var " + identifier().toLower() + " = document.getElementById('" + identifier() + "');\n";
                break;
            case 3:
                // Markup inside a JavaScript string, which must not be read as a real <span>.
                js += "  html += '<span class=\"" + identifier().toLower() + "\">' + text + '</span>';\n";
                break;
            case 4:
                js += "  // " + words(int(between(3, 12))) + "\n";
                break;
            case 5:
                js += "  if (storedTheme === 'dark' && window.matchMedia) { return; }\n";
                break;
            case 6:
                js += "  }\n";
                break;
            default:
                js += "  " + identifier().toLower() + "(\"" + words(3) + "\", " + QString::number(below(1000)) + ");\n";
                break;
            }
        }
        markUsed(K::Tag, "script");
        return js;
    }
    // Writes the document type, the head's fixed lines, and then a sheet and a script sized to use
    // up the budget. What it writes is measured from where it started, so the budget covers the
    // head alone.
    void head(qsizetype budget)
    {
        QString& p = m_page;
        const qsizetype start = p.size();
        // Returns before anything else is written, so such a page has no document type, title or
        // script, and its note names the root instead of the head's size.
        if (m_qtRoot) {
            // Rich text as Qt writes it itself: no head, the sheet inside.
            p += "<qt>\n<style>" + styleSheet(std::min<qsizetype>(budget, 2000)) + "</style>\n";
            markUsed(K::Tag, "qt");
            note(QStringLiteral("<qt> root"));
            return;
        }
        if (chance(0.05))
            p += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        // The last choice is empty: some pages come without a document type, which puts browsers
        // into quirks mode.
        p += pick({"<!DOCTYPE html>\n",
                   "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                   "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n",
                   "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n", ""});
        p += pick({"<html>\n<head>\n", "<html lang=\"en\">\n<head>\n",
                   "<html xmlns=\"http://www.w3.org/1999/xhtml\" dir=\"ltr\">\n<head>\n"});
        p += pick({"<meta charset=\"utf-8\">\n",
                   "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"});
        p += "<title>" + words(int(between(2, 8))) + " | " + words(2) + " Documentation</title>\n";
        if (chance(0.5))
            p += "<!-- Generated by " + words(2) + " 1.9.4 -->\n";
        if (chance(0.2)) {
            p += "<!--\n";
            // An absolute position, fixed before the loop starts to move the end of the page: 300
            // to 2999 characters of comment text, plus what the last sentence runs over.
            const qsizetype licence = p.size() + between(300, 3000);
            while (p.size() < licence)
                p += "  " + sentence() + "\n";
            p += "-->\n";
        }
        p += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
        p += "<link rel=\"stylesheet\" type=\"text/css\" href=\"" +
             pick({"style.css", "_static/basic.css", "vg_basic.css"}) + "\">\n";
        if (chance(0.3))
            p += "<link rel=\"next\" href=\"" + href() + "\" title=\"" + words(3) + "\">\n";
        for (const char* tag : {"html", "head", "meta", "link", "title"})
            markUsed(K::Tag, tag);
        // What is left goes to a sheet and a script, mostly the script's.
        const qsizetype left = std::max<qsizetype>(0, budget - (p.size() - start));
        // With more than 2000 characters left the sheet is certain, otherwise it comes four times
        // in five. It gets a third of what is left, held to 2000 or, three times in ten, to
        // kLargestSheet. With 269000 left a third is about 89700, so one of the caps applies.
        if (chance(0.8) || left > 2000)
            p += "<style type=\"text/css\">\n" +
                 styleSheet(std::min<qsizetype>(left / 3, chance(0.7) ? 2000 : kLargestSheet)) + "</style>\n";
        // The budget is worked out anew because the sheet has just used part of it, so the script
        // takes up what the caps denied the sheet. It gets at least 200 characters even when
        // nothing is left.
        if (chance(0.6) || left > 2000)
            p += "<script type=\"text/javascript\">\n" + script(std::max<qsizetype>(200, budget - (p.size() - start))) +
                 "</script>\n";
        // To a reader that does not know conditional comments this is one ordinary comment, and
        // the script tag within it must not be acted on.
        if (chance(0.1))
            p += "<!--[if lt IE 9]><script src=\"html5shiv.js\"></script><![endif]-->\n";
        p += "</head>\n";
        note(QStringLiteral("head %1 KB").arg(double(p.size() - start) / 1024, 0, 'f', 0));
    }
    void bodyStart()
    {
        // A <qt> page has no body element, but it gets the same navigation bar and heading as the
        // others.
        if (!m_qtRoot)
            m_page += pick({"<body>\n", "<body class=\"alt apidoc\">\n",
                            "<body bgcolor=\"white\" text=\"black\" link=\"#0000FF\" vlink=\"#840084\">\n"});
        markUsed(K::Tag, "body");
        if (chance(0.4)) {
            // A navigation bar, as DocBook and Doxygen put above each page.
            m_page +=
                "<table class=\"nav\" width=\"100%\" cellspacing=\"3\" cellpadding=\"3\" border=\"0\"><tr>\n"
                "<td width=\"22px\" align=\"center\" valign=\"middle\"><a href=\"prev.html\"><img "
                "src=\"images/prev.png\" "
                "width=\"18\" height=\"21\" border=\"0\" alt=\"Prev\"></a></td>\n"
                "<th align=\"center\" valign=\"middle\">" +
                words(3) +
                "</th>\n<td width=\"22px\" align=\"center\" valign=\"middle\"><a href=\"next.html\"><img "
                "src=\"images/next.png\" width=\"18\" height=\"21\" border=\"0\" "
                "alt=\"Next\"></a></td>\n</tr></table>\n";
        }
        m_page += "<h1>" + words(int(between(2, 6))) + "</h1>\n";
    }
    // Appends one stretch of about `budget` characters. The sprinkled entries come on top of the
    // budget, since the end is worked out after them: a budget of 24000 writes four entries first,
    // and one of 100 still writes one.
    void addShape(PageShape shape, qsizetype budget)
    {
        // Between shapes, the table's entries in turn, one every 8 KB or so:
        // a run of a few dozen pages shows every entry.
        for (qsizetype i = budget / 8000; i >= 0; --i)
            m_page += sprinkle() + "\n";
        // At least 200 characters ahead of the present end, so each shape's loop runs at least
        // once, also when the budget is zero or negative.
        const qsizetype end = m_page.size() + std::max<qsizetype>(budget, 200);
        switch (shape) {
        case PageShape::Prose:
            prose(end);
            break;
        case PageShape::BrLines:
            brLines(end);
            break;
        case PageShape::Listing:
            listings(end);
            break;
        case PageShape::LinkIndex:
            linkIndex(end);
            break;
        case PageShape::Table:
            table(end);
            break;
        case PageShape::NestedLists:
            nestedLists(end);
            break;
        case PageShape::Definitions:
            definitions(end);
            break;
        case PageShape::Pictures:
            pictures(end);
            break;
        case PageShape::ApiReference:
            apiReference(end);
            break;
        // The head already holds nearly all of such a page, so a short run of prose is enough to
        // show that the body after it is still read.
        case PageShape::HeadText:
            prose(end);
            break;
        }
    }

    // --- the shapes -------------------------------------------------------------------------------------------------
    QString paragraph()
    {
        // Attributes are drawn independently, so a paragraph may carry several or, more often than
        // not, none.
        QString attributes;
        if (chance(0.2))
            attributes += " class=\"" + pick({"note", "para", "first", "lead"}) + "\"";
        if (chance(0.05))
            attributes += " id=\"" + anchor() + "\"";
        if (chance(0.05))
            attributes += " align=\"" + pick({"justify", "center", "left"}) + "\"";
        if (chance(0.08))
            attributes += " style=\"" + declarations(int(between(1, 3))) + "\"";
        // One paragraph in ten leaves out its end tag, which HTML allows: the next block element
        // closes it. A reader has to cope with that without nesting the paragraphs.
        return "<p" + attributes + ">" + sentences(int(between(1, 7))) + (chance(0.9) ? "</p>\n" : "\n");
    }
    // Gives the heading a link target in one of two ways, as an id on the heading itself or as an
    // empty named anchor inside it, since pages old and new use both.
    QString heading(int level)
    {
        const QString h = QString::number(level);
        return chance(0.5)
                   ? "<h" + h + " id=\"" + anchor() + "\">" + QString::number(m_anchors) + ". " +
                         words(int(between(2, 7))) + "</h" + h + ">\n"
                   : "<h" + h + "><a name=\"" + anchor() + "\"></a>" + words(int(between(2, 7))) + "</h" + h + ">\n";
    }
    void prose(qsizetype end)
    {
        QString& p = m_page;
        const qsizetype start = p.size();
        // The length is checked only between sections, so the last section is written whole and
        // may pass the end by several paragraphs.
        while (p.size() < end) {
            p += heading(int(between(2, 5)));
            for (int i = int(between(1, 6)); i > 0; --i)
                p += paragraph();
            // One draw decides what follows the paragraphs: 20 in 100 a note, 10 a quote, 5 a
            // centred line, 10 a list, 10 a code block, 5 a rule, and for the other 40 nothing.
            // The bounds add up, so widening one band narrows the next.
            const int r = below(100);
            if (r < 20) {
                p += "<div class=\"note\" style=\"font-size:" + fontSize() +
                     "; margin-left:" + pick({"2em", "5%", "20px"}) + "\"><p><b>Note:</b> " +
                     sentences(int(between(1, 4))) + "</p></div>\n";
            } else if (r < 30) {
                p += "<blockquote>" + paragraph() + "</blockquote>\n";
            } else if (r < 35) {
                p += "<center>" + sentence() + "</center>\n";
            } else if (r < 45) {
                p += "<ul>\n";
                for (int i = int(between(3, 8)); i > 0; --i)
                    p += "<li>" + sentence() + "</li>\n";
                p += "</ul>\n";
            } else if (r < 55) {
                p += "<pre>" + codeLines(int(between(3, 12))) + "</pre>\n";
            } else if (r < 60) {
                p += "<hr>\n";
            }
            if (chance(0.4))
                p += sprinkle() + "\n";
        }
        note(QStringLiteral("prose %1 KB").arg(double(p.size() - start) / 1024, 0, 'f', 0));
    }
    void brLines(qsizetype end)
    {
        QString& p = m_page;
        int lines = 0;
        while (p.size() < end) {
            // The way the break is written, the kind of line and the wrapper are drawn once per
            // block, so that a block is uniform, as real lists are. The plain <br> is listed twice
            // to come up half the time.
            const QString br = pick({"<br>", "<br>", "<br/>", "<br />"});
            const int kind = below(4);
            const int block = below(4);
            // Opening and closing tags are kept in pairs, so one index picks both. The number of
            // rows must match the range `block` is drawn from.
            static const char* const blocks[][2] = {{"<p>", "</p>"},
                                                    {"<div class=\"news\">", "</div>"},
                                                    {"<p style=\"font-family: monospace; font-size: 90%\">", "</p>"},
                                                    {"<p><font size=\"-1\">", "</font></p>"}};
            p += QString::fromUtf8(blocks[block][0]);
            // One block of lines holds hundreds to thousands of them.
            const qsizetype blockEnd = std::min(end, p.size() + between(5000, 160000));
            while (p.size() < blockEnd) {
                switch (kind) {
                case 0:
                    p += words(int(between(3, 10))) + br + "\n";
                    break;
                case 1:
                    p += "* " + sentence() + br + "\n";
                    break;
                case 2:
                    // Month and day are padded to two digits, giving for example 2003-04-09. Days
                    // stop at 28, so the date exists in any month.
                    p += QStringLiteral("<b>%1-%2-%3</b> ")
                             .arg(between(1998, 2025))
                             .arg(between(1, 13), 2, 10, QChar(u'0'))
                             .arg(between(1, 29), 2, 10, QChar(u'0')) +
                         words(int(between(3, 9))) + br + "\n";
                    break;
                default:
                    p += "<a href=\"" + href() + "\">" + words(int(between(1, 5))) + "</a>" + br + "\n";
                    break;
                }
                ++lines;
                // A second break straight after the first makes an empty line. It is not counted
                // in `lines`.
                if (chance(0.03))
                    p += br + "\n";
            }
            p += QString::fromUtf8(blocks[block][1]) + "\n";
            // Only between blocks: once the page is full, no heading is left at the end without
            // text under it.
            if (p.size() < end)
                p += heading(3);
        }
        note(QStringLiteral("%1 <br> lines").arg(lines));
    }
    void listings(qsizetype end)
    {
        QString& p = m_page;
        int lines = 0, listings = 0;
        while (p.size() < end) {
            p += paragraph();
            // Mostly listings of a screen or two; now and then a whole file.
            const int n = chance(0.1) ? int(between(300, 2500)) : int(between(3, 80));
            // Drawn once per listing: 0 and 1 are plain <pre> text, 2 and 3 highlighted <pre>
            // text, and 4 is one <div> a line.
            const int kind = below(5);
            if (kind == 4) {
                // One <div> a line, as Doxygen writes listings.
                p += "<div class=\"fragment\">";
                // Also stops when the page is full, so a listing of 2000 lines started near the
                // end is cut short. `lines` moves with `i` and so counts only what was written.
                for (int i = 0; i < n && p.size() < end; ++i, ++lines)
                    p +=
                        QStringLiteral("<div class=\"line\"><a name=\"l%1\"></a><span class=\"lineno\">%2</span>&nbsp;")
                            .arg(i, 5, 10, QChar(u'0'))
                            .arg(i + 1, 4) +
                        highlighted(codeLine()) + "</div>\n";
                p += "</div>\n";
            } else {
                p += pick({"<pre>", "<pre class=\"programlisting\">", "<pre style=\"font-size: 90%\">",
                           "<div class=\"highlight\"><pre>", "<pre><code class=\"language-js\">"});
                // The line feed is what separates lines inside <pre>; there are no <br> tags here,
                // unlike in brLines().
                for (int i = 0; i < n && p.size() < end; ++i, ++lines)
                    p += (kind >= 2 ? highlighted(codeLine()) : codeLine()) + "\n";
                p += "</pre>\n";
            }
            ++listings;
        }
        note(QStringLiteral("%1 listings of %2 lines").arg(listings).arg(lines));
    }
    void linkIndex(qsizetype end)
    {
        QString& p = m_page;
        int links = 0;
        // Drawn once per call, so the whole stretch keeps one style of index, under as many letter
        // headings as it takes.
        const int kind = below(5);
        while (p.size() < end) {
            // The letters are random: they may repeat and are not in order.
            p += "<h2>" + QString(QChar(u'A' + below(26))) + "</h2>\n";
            const qsizetype blockEnd = std::min(end, p.size() + between(4000, 120000));
            switch (kind) {
            case 0:  // an index of columns of lists, as Sphinx writes it
                p += "<table style=\"width: 100%\" class=\"indextable genindextable\"><tr>\n";
                // One table row takes as many columns as fill the block, each asking for 33% of
                // the width. A long block therefore has more than three columns and asks for more
                // than the whole width, which the table layout has to settle.
                while (p.size() < blockEnd) {
                    p += "<td style=\"width: 33%; vertical-align: top;\"><ul>\n";
                    // A column has 20 to 399 entries or ends with the block. The links of a nested
                    // list are counted in their own loop, so the total covers both levels.
                    for (int i = int(between(20, 400)); i > 0 && p.size() < blockEnd; --i, ++links) {
                        p += "<li><a href=\"" + href() + "\">" + identifier() + "()</a> (" + words(2) + ")";
                        if (chance(0.2)) {
                            p += "\n<ul>\n";
                            for (int j = int(between(1, 5)); j > 0; --j, ++links)
                                p += "<li><a href=\"" + href() + "\">" + words(2) + "</a></li>\n";
                            p += "</ul>";
                        }
                        p += "</li>\n";
                    }
                    p += "</ul></td>\n";
                }
                p += "</tr></table>\n";
                break;
            case 1:  // a table of contents
                p += "<div class=\"toc\"><ul>\n";
                while (p.size() < blockEnd) {
                    p += "<li><a href=\"" + href() + "\">" + words(int(between(1, 6))) + "</a>";
                    ++links;
                    if (chance(0.3)) {
                        p += "<ul>\n";
                        for (int j = int(between(1, 12)); j > 0; --j, ++links)
                            p += "<li><a href=\"" + href() + "\">" + words(int(between(1, 6))) + "</a></li>\n";
                        p += "</ul>";
                    }
                    p += "</li>\n";
                }
                p += "</ul></div>\n";
                break;
            case 2:  // a back-of-book index
                p += "<dl>\n";
                while (p.size() < blockEnd) {
                    p += "<dt>" + words(int(between(1, 3))) + ", <a href=\"" + href() + "\">" +
                         QString::number(between(1, 300)) + "</a></dt>\n";
                    ++links;
                    if (chance(0.3)) {
                        // A definition list inside a definition gives the indented sub-entries of
                        // a printed index.
                        p += "<dd><dl>";
                        for (int j = int(between(1, 4)); j > 0; --j, ++links)
                            p += "<dt><a href=\"" + href() + "\">" + words(2) + "</a></dt>";
                        p += "</dl></dd>\n";
                    }
                }
                p += "</dl>\n";
                break;
            case 3:  // a class list, as Doxygen writes it
                p += "<table class=\"directory\">\n";
                while (p.size() < blockEnd) {
                    p += "<tr class=\"" + pick({"even", "odd"}) + "\"><td class=\"entry\"><a class=\"el\" href=\"" +
                         href() + "\">" + identifier() + "</a></td><td class=\"desc\">" + sentence() + "</td></tr>\n";
                    ++links;
                }
                p += "</table>\n";
                break;
            default:  // links one a line
                p += "<p>";
                // The separators vary within the one paragraph, so some links share a line and
                // wrap while others end it; <br> is listed twice and makes up half of them.
                while (p.size() < blockEnd) {
                    p += "<a href=\"" + href() + "\">" + words(int(between(1, 5))) + "</a>" +
                         pick({"<br>\n", " | ", ", ", "<br>\n"});
                    ++links;
                }
                p += "</p>\n";
                break;
            }
        }
        note(QStringLiteral("link index of %1 links").arg(links));
    }
    void table(qsizetype end)
    {
        QString& p = m_page;
        int rows = 0;
        while (p.size() < end) {
            // Fixed for the whole table, because the header, the spanning rows and the footer rely
            // on the same number as the ordinary rows.
            const int columns = int(between(2, 6));
            p += "<table" + QString(chance(0.6) ? " border=\"1\"" : "") +
                 (chance(0.5) ? " cellpadding=\"" + pick({"2", "3", "4", "6"}) + "\"" : QString()) +
                 (chance(0.4) ? " cellspacing=\"0\"" : "") + (chance(0.4) ? " width=\"100%\"" : "") +
                 (chance(0.3) ? " class=\"docutils\"" : "") +
                 (chance(0.2) ? " style=\"border-collapse: collapse; margin: 1em 0\"" : "") + ">\n";
            if (chance(0.2))
                p += "<caption>" + words(int(between(2, 6))) + "</caption>\n";
            p += chance(0.5) ? "<thead><tr>" : "<tr>";
            for (int c = 0; c < columns; ++c)
                p += "<th" + QString(c == 0 && chance(0.3) ? " width=\"30%\"" : "") + ">" + words(int(between(1, 3))) +
                     "</th>";
            p += "</tr>\n";
            // Remembered so that the end tag is written exactly when the start tag was.
            const bool body = chance(0.4);
            if (body)
                p += "<tbody>\n";
            const qsizetype blockEnd = std::min(end, p.size() + between(2000, 150000));
            while (p.size() < blockEnd) {
                // About three rows in a hundred are subheadings across the full width. They skip
                // the count below, so the note gives data rows only.
                if (chance(0.03)) {
                    p += "<tr><td colspan=\"" + QString::number(columns) + "\" bgcolor=\"#eeeeee\"><b>" + words(3) +
                         "</b></td></tr>\n";
                    continue;
                }
                p += chance(0.3) ? "<tr class=\"" + pick({"row-odd", "row-even"}) + "\">" : QStringLiteral("<tr>");
                for (int c = 0; c < columns; ++c) {
                    p += chance(0.2) ? "<td valign=\"top\">" : "<td>";
                    // Each choice applies to what the ones before it left over: beyond the first
                    // column, 20% of cells hold a paragraph, a tenth of the remaining 80%, so 8%,
                    // hold two lines, and the other 72% are split evenly between a sentence and a
                    // few words.
                    if (c == 0)
                        p += "<code>" + identifier() + "</code>";
                    else if (chance(0.2))
                        p += "<p>" + sentences(int(between(1, 3))) + "</p>";
                    else if (chance(0.1))
                        p += words(2) + "<br>" + words(3);
                    else
                        p += chance(0.5) ? sentence() : words(int(between(1, 4)));
                    // A missing </td> or </tr> is legal HTML: the next cell or row closes the open
                    // one. Dropping some checks that the columns still line up.
                    p += chance(0.8) ? "</td>" : "";
                }
                p += chance(0.9) ? "</tr>\n" : "\n";
                ++rows;
            }
            if (body)
                p += "</tbody>\n";
            if (chance(0.1))
                p += "<tfoot><tr><td colspan=\"" + QString::number(columns) + "\">" + sentence() +
                     "</td></tr></tfoot>\n";
            p += "</table>\n";
            if (p.size() < end)
                p += paragraph();
        }
        markUsed(K::Tag, "table");
        note(QStringLiteral("tables of %1 rows").arg(rows));
    }
    // Builds one list with the lists inside it and returns it as a string, without touching the
    // page. `items` is shared by reference down the recursion, so it adds up the items of all
    // levels.
    QString list(int depth, int& items)
    {
        const bool ordered = chance(0.4);
        QString s =
            ordered ? "<ol" + QString(chance(0.3) ? " type=\"" + pick({"a", "i", "A", "1"}) + "\"" : "") + ">\n"
                    : "<ul" +
                          QString(chance(0.2) ? " style=\"list-style-type: " + pick({"square", "circle", "disc"}) + "\""
                                              : "") +
                          ">\n";
        for (int i = int(between(2, 9)); i > 0; --i, ++items) {
            s += "<li>";
            if (chance(0.2))
                s += "<p>" + sentences(int(between(1, 3))) + "</p>";
            else
                s += sentence();
            // Keeps nesting to four levels and so keeps the recursion finite in size. A list
            // averages 5 items and thus 1.5 lists within it, about 8 lists to a call; the extreme
            // is 8 + 64 + 512 + 4096 = 4680 items.
            if (depth < 4 && chance(0.3))
                s += "\n" + list(depth + 1, items);
            // Some items leave out </li>; the next item or the end of the list closes them.
            s += chance(0.85) ? "</li>\n" : "\n";
        }
        return s + (ordered ? "</ol>\n" : "</ul>\n");
    }
    void nestedLists(qsizetype end)
    {
        int items = 0;
        // The length is checked only between outer lists, as a list is built whole before it is
        // appended. The page can pass its end by the size of one such tree.
        while (m_page.size() < end) {
            m_page += paragraph();
            m_page += list(1, items);
        }
        note(QStringLiteral("nested lists of %1 items").arg(items));
    }
    void definitions(qsizetype end)
    {
        QString& p = m_page;
        int terms = 0;
        while (p.size() < end) {
            p += heading(3) + "<dl>\n";
            // 10 to 79 terms to a list, fewer when the page fills up first. The list is closed
            // either way.
            for (int i = int(between(10, 80)); i > 0 && p.size() < end; --i, ++terms) {
                p += "<dt><code>--" + identifier().toLower() +
                     (chance(0.5) ? "=<var>" + word() + "</var>" : QString()) + "</code></dt>\n<dd>";
                p += chance(0.5) ? "<p>" + sentences(int(between(1, 4))) + "</p>" : sentences(int(between(1, 3)));
                if (chance(0.1))
                    p += "<pre>" + codeLines(int(between(2, 6))) + "</pre>";
                // Three definitions in ten are left for the next <dt> or for the end of the list
                // to close.
                p += chance(0.7) ? "</dd>\n" : "\n";
            }
            p += "</dl>\n";
        }
        note(QStringLiteral("definition lists of %1 terms").arg(terms));
    }
    QString picture()
    {
        const QString src = "images/" + identifier().toLower() + pick({".png", ".png", ".gif", ".jpg"});
        // Raised before the caption is made, so numbering starts at 1. Pictures without a caption
        // count too: an icon followed by a figure gives "Figure 2".
        ++m_figures;
        markUsed(K::Tag, "img");
        // Cases 0 to 3 take one draw in six each, and 4 and 5 fall to the default, so a captioned
        // figure is twice as likely as any other form.
        switch (below(6)) {
        // Without a width and height the layout cannot know the space needed until it has the
        // picture or has given up on it.
        case 0:  // no size given
            return "<p><img src=\"" + src + "\" alt=\"" + words(3) + "\"></p>\n";
        case 1:  // beside the text
            return "<p><img src=\"" + src + "\" align=\"" + pick({"right", "left"}) + "\" width=\"" +
                   QString::number(between(64, 200)) + "\" height=\"" + QString::number(between(48, 160)) + "\">" +
                   sentences(int(between(2, 6))) + "</p>\n";
        case 2:  // a screenshot in a table with its caption
            return "<table border=\"0\"><tr><td><img src=\"" + src + "\" width=\"" +
                   QString::number(between(200, 420)) + "\" height=\"" + QString::number(between(120, 340)) +
                   "\"></td></tr><tr><td><i>" + words(5) + "</i></td></tr></table>\n";
        case 3:  // an icon in a line
            return "<p><img src=\"" + src + "\" width=\"16\" height=\"16\" border=\"0\" alt=\"\"> " + sentence() +
                   "</p>\n";
        default:  // a figure
            return "<div class=\"figure\"><p align=\"center\"><img src=\"" + src + "\" alt=\"" + words(3) +
                   "\" width=\"" + QString::number(between(200, 640)) + "\" height=\"" +
                   QString::number(between(100, 480)) + "\"></p><p class=\"caption\"><b>Figure " +
                   QString::number(m_figures) + ".</b> " + sentence() + "</p></div>\n";
        }
    }
    void pictures(qsizetype end)
    {
        // Screens and diagrams: a few dozen to a page at most, with text between.
        const int start = m_figures;
        while (m_page.size() < end) {
            // After 60 pictures the stretch goes on with paragraphs alone until it reaches its
            // end. The count is taken from `start`, because m_figures runs on through the page and
            // an earlier stretch may have raised it.
            if (m_figures - start < 60)
                m_page += picture();
            for (int i = int(between(1, 4)); i > 0; --i)
                m_page += paragraph();
        }
        note(QStringLiteral("%1 pictures").arg(m_figures - start));
    }
    void apiReference(qsizetype end)
    {
        QString& p = m_page;
        int entries = 0;
        const int outer = int(between(2, 6));
        // Wraps the whole stretch in two to five nested divisions, so the entries inside sit deep.
        // The same number is closed at the end.
        for (int i = 0; i < outer; ++i)
            p += "<div id=\"" + pick({"content", "column1", "apicontent", "main", "doc-content"}) +
                 "\" class=\"interior\">\n";
        int open = 0;  // sections open inside one another
        while (p.size() < end) {
            const int level = int(between(2, 6));
            // Closes sections until the new one can open at its level, then the next loop opens
            // what is missing. Afterwards `open` is level - 1: from 1 open section, level 4 opens
            // two to reach 3; level 3 after that closes two and opens one, leaving 2.
            while (open >= level - 1) {
                p += "</section>\n";
                --open;
            }
            while (open < level - 1) {
                p += "<section>";
                ++open;
            }
            // Kept in a variable because the link and its target in the heading need the same
            // name, and each call to identifier() draws afresh.
            const QString id = identifier().toLower();
            p += "<h" + QString::number(level) + "><code>" + identifier().toLower() + "." + identifier() + "(" +
                 identifier().toLower() + "[, options])</code><span><a class=\"mark\" href=\"#" + id + "\" id=\"" + id +
                 "\">#</a></span></h" + QString::number(level) + ">\n";
            p += "<div class=\"api_metadata\"><span>Added in: v" + QString::number(between(0, 21)) + "." +
                 QString::number(between(0, 12)) + ".0</span></div>\n<ul>\n";
            for (int a = int(between(1, 5)); a > 0; --a) {
                p += "<li><code>" + identifier().toLower() + "</code> {<a href=\"" + href() + "\"><code>" +
                     pick({"string", "Buffer", "URL", "integer", "Object", "Function"}) + "</code></a>} " + sentence();
                if (chance(0.3)) {
                    p += "\n<ul>\n";
                    for (int o = int(between(1, 6)); o > 0; --o)
                        p += "<li><code>" + identifier().toLower() + "</code> {<a href=\"" + href() + "\"><code>" +
                             pick({"string", "boolean", "integer"}) + "</code></a>} " + sentence() +
                             " <strong>Default:</strong> <code>" + pick({"null", "false", "0", "'utf8'"}) +
                             "</code></li>\n";
                    p += "</ul>";
                }
                p += "</li>\n";
            }
            // Closes the list opened with the metadata line, so the parameter loop above must
            // leave only complete items behind it.
            p += "<li>Returns: {<a href=\"" + href() + "\"><code>Promise</code></a>}</li>\n</ul>\n";
            for (int i = int(between(1, 4)); i > 0; --i)
                p += paragraph();
            if (chance(0.6)) {
                p += "<pre><code class=\"language-js\">";
                for (int i = int(between(3, 20)); i > 0; --i)
                    p += highlighted(codeLine()) + "\n";
                p += "</code></pre>\n";
            }
            if (chance(0.2)) {
                p += "<details class=\"changelog\"><summary>History</summary>\n<table>\n<tbody><tr><th>Version</th><th>"
                     "Changes</th></tr>\n";
                for (int i = int(between(1, 5)); i > 0; --i)
                    p += "<tr><td>v" + QString::number(between(0, 21)) + ".0.0</td>\n<td><p>" + sentence() +
                         "</p></td></tr>\n";
                p += "</tbody></table>\n</details>\n";
            }
            ++entries;
        }
        // The last entry leaves one to four sections open. They have to be closed before the
        // divisions around them, or the end tags would cross.
        while (open-- > 0)
            p += "</section>\n";
        for (int i = 0; i < outer; ++i)
            p += "</div>\n";
        note(QStringLiteral("API reference of %1 entries").arg(entries));
    }

    quint32 m_seed;
    int m_pageNumber = 0;
    int m_anchors = 0;
    int m_figures = 0;
    bool m_qtRoot = false;
    // Shape writers hold a reference to this string. It stays valid while the text grows, since it
    // refers to the string object and not to its buffer.
    QString m_page;
    QStringList m_notes;
};

}  // namespace pagegen
