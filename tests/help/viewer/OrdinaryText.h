/*
 * Builds random HTML from small pieces: words make sentences, and entries of supportedHtml() lend
 * their sample markup, with its placeholder value and text swapped for drawn ones. Entries come in
 * by two routes: sprinkle() walks them in shuffled order, and declaration() picks style properties
 * at random. Both record what they used, and unused() reads that record, so it is meaningful only
 * after the pages have been generated. Text comes back with its tags and entities in place and
 * must not be escaped again. All draws come from one generator, so adding or removing a draw
 * changes what follows it for the same seed.
 */
#pragma once

// The text of ordinary pages and the table's entries in it: words and
// sentences with the inline markup documentation uses, code lines, and
// every entry of what Qt's reader supports (supportedHtml()) at the
// values real pages give it, drawn from one seeded generator. The pages
// themselves are put together in OrdinaryPages.h.

#include "tests/help/viewer/SupportedHtml.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace pagegen {

// Table entries are known here by their index in supportedHtml(), which is called afresh wherever
// it is needed, so it has to return the same entries in the same order each time. The drawing
// helpers are protected, for a derived class to build pages from.
class OrdinaryText {
public:
    explicit OrdinaryText(quint32 seed) : m_random(seed)
    {
        const auto all = supportedHtml();
        m_used.assign(all.size(), false);
        // Refused entries and those with an empty sample stay out of m_order, so sprinkle() never
        // offers them and unused() never lists them. The sample is dereferenced here and must not
        // be null.
        for (int i = 0; i < int(all.size()); ++i)
            if (all[size_t(i)].weight != Supported::Weight::Refused && *all[size_t(i)].sample)
                m_order.push_back(i);
        // Fisher-Yates shuffle: each position from the last down to 1 swaps with one at or below
        // it, itself included. With 4 entries, i runs 3, 2, 1 and draws from 4, 3 and 2 positions.
        // An empty m_order skips the loop, as i starts at -1.
        for (int i = int(m_order.size()) - 1; i > 0; --i)
            std::swap(m_order[size_t(i)], m_order[size_t(below(i + 1))]);
    }

    // The entries of supportedHtml() no page has used yet (those the
    // view refuses aside).
    QStringList unused() const
    {
        QStringList names;
        const auto all = supportedHtml();
        // Names come out in the seed's order. Tags that sprinkle() passes over, such as html, stay
        // listed here until markUsed() is called for them.
        for (const int i : m_order)
            if (!m_used[size_t(i)])
                names << QString::fromUtf8(all[size_t(i)].name);
        return names;
    }

protected:
    using W = Supported::Weight;
    using K = Supported::Kind;

    // --- chance ---------------------------------------------------------------------------------------------------
    int below(int n) { return n <= 1 ? 0 : int(m_random.bounded(n)); }
    // The result runs from low up to but not including high, because the drawn double is cut to a
    // whole number: between(1, 4) gives 1, 2 or 3, and between(1, 3) gives 1 or 2.
    qsizetype between(qsizetype low, qsizetype high) { return low + qsizetype(m_random.bounded(double(high - low))); }
    bool chance(double p) { return m_random.bounded(1.0) < p; }
    // Each string in the list is equally likely, so repeating one makes it commoner: of 0, 1, 1,
    // 2, the 1 comes up half the time. The list must not be empty, since below(0) returns 0 and
    // the first element is read regardless.
    QString pick(std::initializer_list<const char*> list)
    {
        return QString::fromUtf8(*(list.begin() + below(int(list.size()))));
    }

    // --- words ----------------------------------------------------------------------------------------------------
    QString word()
    {
        static const char* const words[] = {
            "the",     "module",   "radio",   "firmware", "serial", "port",   "setting", "value",    "file",
            "folder",  "command",  "option",  "returns",  "when",   "which",  "each",    "page",     "buffer",
            "stream",  "callback", "error",   "default",  "string", "number", "object",  "function", "argument",
            "reads",   "writes",   "opens",   "closes",   "path",   "name",   "list",    "table",    "entry",
            "section", "chapter",  "example", "note",     "see",    "also",   "and",     "or",       "of",
            "to",      "in",       "is",      "with",     "for",    "a",      "an",      "this",     "that",
            "on",      "by",       "if",      "not",      "can",    "may",    "must",    "be",       "are",
            "first",   "last",     "new",     "bytes",    "data",   "length", "size",    "time",     "event",
            "handler", "listener", "process", "thread",   "memory", "system", "user",    "input",    "output",
        };
        return QString::fromUtf8(words[below(int(std::size(words)))]);
    }
    // n pieces, the separator between each two.
    template <typename Piece>
    static QString joined(int n, const QString& separator, Piece piece)
    {
        // The first piece is made before the loop, so n of 0 or less still gives one piece.
        QString s = piece();
        for (int i = 1; i < n; ++i)
            s += separator + piece();
        return s;
    }
    QString words(int n)
    {
        return joined(n, QStringLiteral(" "), [this] { return word(); });
    }
    QString identifier()
    {
        static const char* const parts[] = {"read", "write", "file", "Sync", "open", "stat", "buffer",  "Stream",
                                            "get",  "set",   "port", "Name", "to",   "from", "Options", "handle"};
        // One part, then one to three more as i counts down to 0, for example getportName. Parts
        // are letters only, so callers can put the result into attributes, addresses and code
        // without escaping it.
        QString s = QString::fromUtf8(parts[below(int(std::size(parts)))]);
        for (int i = below(3); i >= 0; --i)
            s += QString::fromUtf8(parts[below(int(std::size(parts)))]);
        return s;
    }
    QString href()
    {
        // The four forms are equally likely. Targets are made up from identifier(), and nothing
        // here creates them; chapter numbers run from 0 to 29.
        switch (below(4)) {
        case 0:
            return "#" + identifier().toLower();
        case 1:
            return identifier().toLower() + ".html";
        case 2:
            return QStringLiteral("chapter%1.html#%2").arg(below(30)).arg(identifier().toLower());
        default:
            return "../" + identifier().toLower() + "/index.html";
        }
    }
    // A place to break a line only every so often: a web address, a path, a
    // long name, as prose quotes them.
    QString longRun()
    {
        // Both openings are shorter than 30, the least length drawn, so at least one identifier is
        // added. The length is a minimum: the run stops after the piece that reaches it and can
        // end beyond it.
        QString s = chance(0.5) ? QStringLiteral("https://docs.example.org/") : QStringLiteral("/usr/share/");
        const qsizetype length = between(30, 140);
        // The second chance() is asked only when the first fails, so a slash follows 70% of the
        // pieces, and an underscore or a dot 15% each.
        while (s.size() < length)
            s += identifier().toLower() + (chance(0.7) ? "/" : chance(0.5) ? "_" : ".");
        return s;
    }
    // An inline element from the reader's own tags, around a few words.
    QString inlineElement()
    {
        static const char* const around[] = {"b",   "i",     "em",  "strong", "samp", "cite",
                                             "dfn", "small", "big", "s",      "u",    "nobr"};
        const QString w = words(int(between(1, 4)));
        // The 9 is the number of cases in the switch below, default included, which makes the 12
        // plain tags and the 9 built forms equally likely. A draw of 14 gives 14 - 12 = 2, the tt
        // case. A new case needs the 9 raised; a new plain tag is counted by itself.
        const int r = below(int(std::size(around)) + 9);
        if (r < int(std::size(around))) {
            const QString tag = QString::fromUtf8(around[r]);
            return "<" + tag + ">" + w + "</" + tag + ">";
        }
        switch (r - int(std::size(around))) {
        case 0:
            return "<a href=\"" + href() + "\">" + w + "</a>";
        case 1:
            return "<code>" + identifier() + "()</code>";
        case 2:
            return "<tt>" + identifier() + "</tt>";
        case 3:
            return "<kbd>Ctrl</kbd>+<kbd>" + QString(QChar(u'A' + below(26))) + "</kbd>";
        case 4:
            return "<var>" + identifier().toLower() + "</var>";
        case 5:
            return "<span class=\"" + pick({"keyword", "option", "filename", "guilabel", "term"}) + "\">" + w +
                   "</span>";
        case 6:
            // declaration() marks the property it picks as used, so ordinary sentences add to the
            // coverage too.
            return "<span style=\"" + declaration() + "\">" + w + "</span>";
        case 7:
            return below(2) ? "x<sub>" + QString::number(below(10)) + "</sub>"
                            : "2<sup>" + QString::number(below(32)) + "</sup>";
        default:
            return "<font " +
                   pick({"size=\"-1\"", "color=\"#c00000\"", "face=\"Courier New, monospace\"", "size=\"+1\""}) + ">" +
                   w + "</font>";
        }
    }
    QString sentence()
    {
        QString s = word();
        // The opening piece is always a plain word, so the capital never lands on a tag or an
        // entity.
        s[0] = s[0].toUpper();
        const int n = int(between(5, 20));
        for (int i = 1; i < n; ++i) {
            s += u' ';
            // Limits are cumulative, in thousandths: 90 inline elements, 10 entities, 8 accented
            // or typographic pieces, 4 long links, 4 dotted calls and 884 plain words. Moving one
            // limit widens its band at the cost of the next.
            const int r = below(1000);
            if (r < 90)
                s += inlineElement();
            else if (r < 100)
                s += pick({"&amp;", "&lt;tag&gt;", "&nbsp;&mdash;", "&quot;quoted&quot;", "&#8212;", "&copy;",
                           "Qt&nbsp;6", "&hellip;"});
            else if (r < 108)
                s += pick({"caf\u00e9", "na\u00efve", "Gr\u00f6\u00dfe", "\u201cquoted\u201d", "\u2014",
                           "d\u00e9j\u00e0", "\u00b5s"});
            else if (r < 112)
                s += "<a href=\"" + longRun() + "\">" + longRun() + "</a>";
            else if (r < 116)
                s += "<code>" + identifier() + "." + identifier() + "." + identifier() + "()</code>";
            else
                s += word();
        }
        return s + pick({".", ".", ".", ":", "?", ";"});
    }
    QString sentences(int n)
    {
        return joined(n, QStringLiteral(" "), [this] { return sentence(); });
    }

    // --- values as documentation gives them -------------------------------------------------------------------------
    QString fontSize()
    {
        return pick({"90%",   "85%",     "80%",      "100%",    "110%",   "120%",  "150%",    "200%",     "0.8em",
                     "0.9em", "1.2em",   "1.5em",    "2em",     "1.1em",  "small", "x-small", "xx-small", "medium",
                     "large", "x-large", "xx-large", "smaller", "larger", "12px",  "13px",    "14px",     "16px",
                     "18px",  "24px",    "9pt",      "10pt",    "11pt",   "12pt",  "14pt",    "1rem",     "0.875rem"});
    }
    QString lineHeight()
    {
        return pick({"1.2", "1.4", "1.5", "1.6", "normal", "150%", "130%", "18px", "1.4em", "20px"});
    }
    // The value an entry's sample takes, as real pages write it: with its
    // unit where the sample's stands for a length of its own ("%1px").
    QString ordinaryValue(const Supported& s)
    {
        const QString name = QString::fromUtf8(s.name);
        const bool attribute = s.kind == K::Attribute;
        // True only when the entry's elements are exactly img; an entry naming img among others
        // gets the general values.
        const bool onImage = QByteArray(s.elements) == "img";
        switch (s.weight) {
        case W::FontSize:
            // The font shorthand can carry a line height after a slash, as in 12px/1.4. The two
            // empty strings leave it out half the time.
            return name == QLatin1String("font") ? fontSize() + pick({"", "", "/1.4", "/normal"}) : fontSize();
        case W::LineHeight:
            return name.startsWith(QLatin1String("-qt-")) ? QString::number(between(13, 25)) + "px" : lineHeight();
        case W::Indent:
            return QString::number(between(1, 3));
        case W::Span:
            // A colspan is 2 to 5 and other spans are 2 or 3; a span of 1 would cover nothing
            // beyond the cell itself.
            return QString::number(name == QLatin1String("colspan") ? between(2, 6) : between(2, 4));
        case W::Length:
            // Attributes are split off first because a name such as border or height can be an
            // attribute or a property, and the two are written differently: bare numbers suit the
            // attribute, while a CSS length needs a unit unless it is 0.
            if (attribute) {
                if (name == QLatin1String("border"))
                    return pick({"0", "1", "1", "2"});
                if (name == QLatin1String("cellpadding"))
                    return pick({"0", "2", "3", "4", "6", "8"});
                if (name == QLatin1String("cellspacing"))
                    return pick({"0", "0", "1", "2", "3"});
                if (name == QLatin1String("height"))
                    return onImage ? pick({"16", "18", "21", "24", "32", "48", "120", "240", "300", "400"})
                                   : pick({"100%", "30", "60", "1"});
                return onImage ? pick({"16", "18", "24", "32", "48", "200", "320", "400", "480", "600"})
                               : pick({"100%", "90%", "80%", "50%", "30%", "25%", "600", "400", "22px"});
            }
            // The prefix catches the shorthand and its single sides alike, but only the exact name
            // gets values in several parts, such as 1em 0, which a single side does not accept.
            // Padding below works the same way, without auto, which CSS does not allow there.
            if (name.startsWith(QLatin1String("margin")))
                return name == QLatin1String("margin")
                           ? pick({"0", "1em", "0.5em", "1em 0", "0 0 1em", "0 auto", "2px", "10px", "5%", "0.25em 0"})
                           : pick({"0", "1em", "2em", "2.5em", "0.5em", "5%", "10px", "40px", "auto"});
            if (name.startsWith(QLatin1String("padding")))
                return name == QLatin1String("padding")
                           ? pick({"0", "0.5em", "2px 6px", "4px", "0.25em 0.5em", "1em", "3px", "1%"})
                           : pick({"0", "0.5em", "4px", "1em", "2%", "6px"});
            if (name.startsWith(QLatin1String("border")))
                return pick({"1px", "1px", "2px", "thin", "medium", "0.1em", "0"});
            if (name == QLatin1String("text-indent"))
                return pick({"0", "1em", "2em", "-1em", "5%", "1.5em", "20px"});
            if (name == QLatin1String("letter-spacing"))
                return pick({"0.05em", "1px", "0.1em", "normal", "-0.02em"});
            if (name == QLatin1String("word-spacing"))
                return pick({"0.1em", "2px", "normal", "0.25em"});
            return pick({"1em", "4px", "10%"});
        case W::Value:
            if (name == QLatin1String("alt"))
                return "Figure " + QString::number(between(1, 40)) + ": " + words(int(between(2, 8)));
            if (name == QLatin1String("class"))
                return pick({"note", "warning", "section", "toc", "literal", "programlisting", "footer", "nav"});
            if (name == QLatin1String("content"))
                return pick({"text/html; charset=utf-8", "width=device-width", "DocBook XSL Stylesheets"});
            if (name == QLatin1String("face"))
                return pick({"Helvetica, Arial, sans-serif", "Courier New", "serif"});
            if (name == QLatin1String("href"))
                return href();
            if (name == QLatin1String("src") || name == QLatin1String("source"))
                return "images/" + identifier().toLower() + pick({".png", ".gif", ".jpg", ".svg"});
            if (name == QLatin1String("title"))
                return pick({"Go to the next page", "Permalink to this headline", "Back to the top"});
            if (name.endsWith(QLatin1String("prefix")))
                return pick({"(", "", "\u00a7"});
            if (name.endsWith(QLatin1String("suffix")))
                return pick({")", ".", ":"});
            return identifier().toLower();
        case W::Declarations:
            // One to three declarations, each of which comes back to this method for its own value
            // if its sample has a placeholder.
            return declarations(int(between(1, 4)));
        default:
            break;
        }
        // Reached by weights without a case above. The values here bring their own unit or percent
        // sign because the callers replace the px together with the %1.
        if (QByteArray(s.sample).contains("%1px"))
            return pick({"50%", "20em", "600px", "100%", "1px", "0.3em"});
        if (name == QLatin1String("size"))
            return pick({"-1", "+1", "2", "4", "-2", "+2", "5"});
        return pick({"0", "1"});
    }
    // The entry's sample at an ordinary value, with words for its text.
    QString filledSample(const Supported& s)
    {
        QString piece = QString::fromUtf8(s.sample);
        if (piece.contains(QLatin1String("%1"))) {
            const QString value = ordinaryValue(s);
            // The longer %1px is looked for first and replaced whole, so a drawn 50% stays 50% and
            // does not become 50%px. Each match in the sample gets the same value.
            piece.replace(QLatin1String(piece.contains(QLatin1String("%1px")) ? "%1px" : "%1"), value);
        }
        // This pattern has to run before the one for x and a space further down, which would match
        // its start and leave a stray y behind. Drawn words are not matched again by later
        // patterns, as no word in the list begins with x or y.
        piece.replace(QLatin1String(">x y<"), ">" + words(int(between(2, 10))) + "<");
        piece.replace(QLatin1String(">xy<"), ">" + words(int(between(2, 10))) + "<");
        piece.replace(QLatin1String(">x\ny<"), ">" + codeLine() + "\n" + codeLine() + "<");
        piece.replace(QLatin1String(">x<"), ">" + words(int(between(1, 8))) + "<");
        // Here the sample goes on after the x, so the space is put back to keep the new words
        // apart from what follows.
        piece.replace(QLatin1String(">x "), ">" + words(int(between(1, 8))) + " ");
        piece.replace(QLatin1String(">y<"), ">" + words(int(between(1, 5))) + "<");
        return piece;
    }
    // One style declaration of a property of the table, as its sample writes
    // it, at an ordinary value.
    QString declaration()
    {
        const auto all = supportedHtml();
        for (;;) {
            // Draws until an entry passes the tests, so the table needs at least one usable
            // property with a style attribute in its sample; without one the loop would not end.
            const int i = below(int(all.size()));
            const Supported& s = all[size_t(i)];
            if (s.kind != K::Property || s.weight == W::Refused || s.weight == W::Float || s.weight == W::Picture)
                continue;
            const QString sample = QString::fromUtf8(s.sample);
            const qsizetype at = sample.indexOf(QLatin1String("style=\""));
            if (at < 0)
                continue;
            // 7 is the length of the attribute name, equals sign and opening quote. A sample with
            // style="margin-left:%1px" yields margin-left:%1px, up to the closing quote.
            const qsizetype start = at + 7;
            QString decl = sample.mid(start, sample.indexOf(u'"', start) - start);
            // Given to whole paragraphs and sheets' rules, no-wrap text is no
            // ordinary page's; the table's own sample keeps it to a few words.
            if (s.weight == W::Text)
                continue;
            if (decl.contains(QLatin1String("%1"))) {
                const QString value = ordinaryValue(s);
                decl.replace(QLatin1String(decl.contains(QLatin1String("%1px")) ? "%1px" : "%1"), value);
            }
            // Only the returned entry is marked. Floats, pictures and text properties are passed
            // over here, so they depend on sprinkle() or markUsed().
            m_used[size_t(i)] = true;
            return decl;
        }
    }
    QString declarations(int n)
    {
        // The draws are independent, so a property can come twice; CSS then lets the later one
        // win.
        return joined(n, QStringLiteral("; "), [this] { return declaration(); });
    }
    // The next entry of the table in the seeded order, as its sample shows
    // it: in turn every entry appears on some page.
    QString sprinkle()
    {
        const auto all = supportedHtml();
        for (;;) {
            // The counter only grows and the remainder wraps it: with 200 entries, position 200 is
            // entry 0 again, with newly drawn values. m_order must not be empty, as a remainder by
            // zero is undefined. Entries passed over below use up a position too.
            const int i = m_order[m_nextEntry++ % m_order.size()];
            const Supported& s = all[size_t(i)];
            // The page's frame uses these on every page.
            static const char* const frame[] = {"html", "head",   "body",  "title", "meta",
                                                "link", "script", "style", "qt"};
            // The kind is tested along with the name, so an attribute called title is still
            // offered while the title tag is not.
            if (s.kind == K::Tag && std::find_if(std::begin(frame), std::end(frame), [&](const char* f) {
                                        return QByteArray(s.name) == f;
                                    }) != std::end(frame))
                continue;
            m_used[size_t(i)] = true;
            return filledSample(s);
        }
    }
    void markUsed(K kind, const char* name)
    {
        const auto all = supportedHtml();
        // The search goes on after a match, so entries sharing this kind and name are all marked.
        // A name the table lacks changes nothing.
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].kind == kind && QByteArray(all[i].name) == name)
                m_used[i] = true;
    }

    // --- code -------------------------------------------------------------------------------------------------------
    QString codeLine()
    {
        QString line(4 * below(5), u' ');
        switch (below(9)) {
        case 0:
            // Less-than signs, ampersands and double quotes are written as entities, because the
            // line goes into the page as it stands.
            line += "if (" + identifier().toLower() + " &lt; " + QString::number(below(100)) + " &amp;&amp; ok) {";
            break;
        case 1:
            line += "const " + identifier().toLower() + " = require('" + identifier().toLower() + "');";
            break;
        case 2:
            line += "// " + words(int(between(2, 12)));
            break;
        case 3:
            line += "return " + identifier() + "(" + identifier().toLower() + ", &quot;" + words(2) + "&quot;);";
            break;
        case 4:
            line += "}";
            break;
        case 5:
            line += "$ " + identifier().toLower() + " --" + identifier().toLower() + "=" + QString::number(below(9)) +
                    " " + longRun();
            break;
        case 6:
            line += "std::vector&lt;" + identifier() + "&gt; " + identifier().toLower() + ";";
            break;
        case 7:
            // Leaves only the indentation of 0 to 16 spaces, so code blocks also get blank lines.
            line += "";
            break;
        default:
            // The count drawn is 0 to 3, but words() returns at least one word, so the call has
            // one to three arguments; the words path file become path,file.
            line += identifier().toLower() + "." + identifier() + "(" + words(int(between(0, 4))).replace(u' ', u',') +
                    ");";
            break;
        }
        return line;
    }
    QString codeLines(int n)
    {
        // Each line ends in a line break, the last one too, and n of 0 gives an empty string,
        // unlike joined().
        QString s;
        for (int i = 0; i < n; ++i)
            s += codeLine() + "\n";
        return s;
    }
    QString highlighted(const QString& line)
    {
        // Trimming is for the test only; the indentation stays in the result. A comment is wrapped
        // whole and returned at once, since its words can include if, which the loop below would
        // mark as a keyword.
        if (line.trimmed().startsWith(QLatin1String("//")))
            return "<span class=\"hljs-comment\">" + line + "</span>";
        QString s = line;
        static const char* const keywords[] = {"const ", "return ", "if ", "std::vector"};
        for (const char* k : keywords) {
            const QString kw = QString::fromUtf8(k);
            // chance() is asked once for each keyword found, so all its places in the line get the
            // same markup. The added tags contain none of the keywords, so later rounds do not
            // match inside them.
            if (s.contains(kw))
                s.replace(kw, chance(0.5) ? "<span class=\"hljs-keyword\">" + kw + "</span>"
                                          : "<font color=\"#008000\"><b>" + kw + "</b></font>");
        }
        return s;
    }

    QRandomGenerator m_random;

private:
    std::vector<int> m_order;  // the table's entries in the seed's order
    size_t m_nextEntry = 0;
    // Indexed by position in supportedHtml(), not in m_order, and sized for the whole table.
    std::vector<bool> m_used;
};

}  // namespace pagegen
