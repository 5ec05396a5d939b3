#include "help/viewer/PageMeasure.h"

#include <initializer_list>
#include <vector>

namespace help {

namespace {

bool isOneOf(QStringView name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (name == QLatin1String(n))
            return true;
    return false;
}

// Elements that never hold others.
bool isVoid(QStringView name)
{
    return isOneOf(name, {"area", "base", "basefont", "br", "col", "embed", "frame", "hr", "img", "input", "isindex",
                          "link", "meta", "param", "source", "track", "wbr"});
}

// Whose text is not markup: the measure skips to their end tag.
bool isRawText(QStringView name) { return isOneOf(name, {"script", "style", "title", "textarea"}); }

struct ImpliedEnd {
    std::initializer_list<const char*> closes;
    std::initializer_list<const char*> within;
};

// An element that ends an open one of the kinds it closes, so long as no
// element it must stay within opened later; the view does the same, so a
// list of unclosed items or paragraphs stays flat.
const ImpliedEnd* impliedEnd(QStringView name)
{
    static const ImpliedEnd item{{"li"}, {"ul", "ol", "menu", "dir", "table"}};
    static const ImpliedEnd term{{"dt", "dd"}, {"dl", "table"}};
    static const ImpliedEnd row{{"tr", "td", "th"}, {"table", "thead", "tbody", "tfoot"}};
    static const ImpliedEnd cell{{"td", "th"}, {"tr", "table"}};
    static const ImpliedEnd section{{"thead", "tbody", "tfoot", "tr", "td", "th"}, {"table"}};
    static const ImpliedEnd paragraph{
        {"p"}, {"table", "td", "th", "li", "ul", "ol", "dl", "dt", "dd", "div", "blockquote", "center"}};
    if (name == QLatin1String("li"))
        return &item;
    if (isOneOf(name, {"dt", "dd"}))
        return &term;
    if (name == QLatin1String("tr"))
        return &row;
    if (isOneOf(name, {"td", "th"}))
        return &cell;
    if (isOneOf(name, {"thead", "tbody", "tfoot"}))
        return &section;
    if (name == QLatin1String("p"))
        return &paragraph;
    return nullptr;
}

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':'; }

class Scanner {
public:
    explicit Scanner(QStringView html) : m_html(html) {}

    PageMeasure run()
    {
        const qsizetype n = m_html.size();
        qsizetype i = 0;
        while (i < n && m_out.refusal.isEmpty()) {
            const qsizetype lt = m_html.indexOf(u'<', i);
            if (lt < 0 || lt + 1 >= n)
                break;
            i = tag(lt);
        }
        return m_out;
    }

private:
    // Reads the markup that starts at lt; the position after it.
    qsizetype tag(qsizetype lt)
    {
        const qsizetype n = m_html.size();
        const QChar next = m_html[lt + 1];
        if (m_html.mid(lt).startsWith(u"<!--")) {
            const qsizetype end = m_html.indexOf(u"-->", lt + 4);
            return end < 0 ? n : end + 3;
        }
        if (next == u'!' || next == u'?') {
            const qsizetype end = m_html.indexOf(u'>', lt);
            return end < 0 ? n : end + 1;
        }
        const bool closing = next == u'/';
        qsizetype p = lt + (closing ? 2 : 1);
        const qsizetype nameStart = p;
        while (p < n && isNameChar(m_html[p]))
            ++p;
        if (p == nameStart)
            return lt + 1;  // a lone "<" is text
        const QString name = m_html.mid(nameStart, p - nameStart).toString().toLower();
        // The rest of the tag, quoted attribute values taken whole; a quote
        // that never closes is taken as text, so the markup after it counts.
        const qsizetype attributes = p;
        QChar quote;
        for (; p < n; ++p) {
            const QChar c = m_html[p];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'>') {
                break;
            }
        }
        if (p >= n && !quote.isNull()) {
            p = m_html.indexOf(u'>', attributes);
            if (p < 0)
                p = n;
        }
        const bool selfClosing = p < n && m_html[p - 1] == u'/';
        const qsizetype after = p < n ? p + 1 : n;
        if (closing) {
            end(name);
            return after;
        }
        start(name, selfClosing);
        if (isRawText(name) && !selfClosing) {
            const qsizetype close = m_html.indexOf(QString("</" + name), after, Qt::CaseInsensitive);
            if (close < 0)
                return n;
            end(name);
            const qsizetype gt = m_html.indexOf(u'>', close);
            return gt < 0 ? n : gt + 1;
        }
        return after;
    }

    void start(const QString& name, bool selfClosing)
    {
        const bool cell = name == QLatin1String("td") || name == QLatin1String("th");
        m_out.weight += cell ? 10 : 1;
        if (m_out.weight > kMaxPageWeight) {
            m_out.refusal = QStringLiteral("it has more elements than the view lays out (%1)").arg(kMaxPageWeight);
            return;
        }
        if (selfClosing || isVoid(name))
            return;
        if (const ImpliedEnd* implied = impliedEnd(name)) {
            // The outermost one it closes: a row closes its open cell with it.
            qsizetype closed = -1;
            for (qsizetype k = qsizetype(m_open.size()) - 1; k >= 0; --k) {
                const QString& open = m_open[size_t(k)];
                if (isOneOf(open, implied->within))
                    break;
                if (isOneOf(open, implied->closes))
                    closed = k;
            }
            if (closed >= 0)
                popTo(closed);
        }
        m_open.push_back(name);
        if (name == QLatin1String("table"))
            ++m_tables;
        m_out.depth = std::max(m_out.depth, int(m_open.size()));
        m_out.tableDepth = std::max(m_out.tableDepth, m_tables);
        if (m_out.depth > kMaxPageNesting)
            m_out.refusal = QStringLiteral("its elements nest deeper than %1 levels").arg(kMaxPageNesting);
        else if (m_out.tableDepth > kMaxTableNesting)
            m_out.refusal = QStringLiteral("its tables nest deeper than %1 levels").arg(kMaxTableNesting);
    }

    // An end tag closes the nearest open element of its name and all opened
    // after it; one with no open element of its name is ignored.
    void end(const QString& name)
    {
        for (qsizetype k = qsizetype(m_open.size()) - 1; k >= 0; --k) {
            if (m_open[size_t(k)] == name) {
                popTo(k);
                return;
            }
        }
    }

    void popTo(qsizetype k)
    {
        while (qsizetype(m_open.size()) > k) {
            if (m_open.back() == QLatin1String("table"))
                --m_tables;
            m_open.pop_back();
        }
    }

    QStringView m_html;
    PageMeasure m_out;
    std::vector<QString> m_open;  // never more than one past the nesting bound
    int m_tables = 0;
};

}  // namespace

PageMeasure measurePage(QStringView html) { return Scanner(html).run(); }

PageMeasure measureText(QStringView text)
{
    PageMeasure m;
    m.weight = text.count(u'\n') + 1;
    if (m.weight > kMaxPageWeight)
        m.refusal = QStringLiteral("it has more lines than the view lays out (%1)").arg(kMaxPageWeight);
    return m;
}

}  // namespace help
