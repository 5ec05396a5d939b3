#include "help/viewer/measure/PageTree.h"

#include "help/engine/HtmlTokens.h"
#include "help/viewer/measure/MeasureBounds.h"
#include "help/viewer/measure/MeasureText.h"

#include <QSet>

namespace help::measure {

namespace {

class TreeReader {
public:
    TreeReader(QStringView html, PageMeasure& out) : m_tokens(html), m_out(out) { m_tree.nodes.emplace_back(); }

    PageTree read(QStringView linkedCss)
    {
        if (!linkedCss.isEmpty())
            addSheet(linkedCss.toString());
        HtmlToken token;
        while (m_out.notQuick.isEmpty() && m_tokens.next(token)) {
            switch (token.kind) {
            case HtmlToken::Kind::Text:
                text(token.text);
                break;
            case HtmlToken::Kind::Declaration:
                if (!m_tree.nodes.back().pre && !m_tree.textEditMode)
                    m_tokens.skipBlanks();
                break;
            case HtmlToken::Kind::EndTag:
                endTag(token);
                break;
            case HtmlToken::Kind::StartTag:
                startTag(token);
                break;
            }
            if (m_out.notQuick.isEmpty())
                m_out.notQuick = overBounds(m_out);
        }
        return std::move(m_tree);
    }

private:
    int last() const { return m_tree.last(); }
    Node& node(int i) { return m_tree.nodes[size_t(i)]; }
    bool isBlock(int i) const { return m_tree.isBlock(i); }

    // Text Qt lays out is weighed when the document is walked; past the bound
    // there is no need to read on. Text it never shows (in the head, a
    // script, a title) only costs its reader by the character, well within
    // a second at the largest page the view opens, and is not kept, except a
    // style sheet's.
    void text(const QString& text)
    {
        Node& n = m_tree.nodes.back();
        if (n.display == Display::None) {
            if (n.kind == Kind::Style)
                n.text += text;
            return;
        }
        n.text += text;
        m_text += text.size();
        if (m_text > kMaxPageCharacters)
            m_out.characters = m_text;
    }

    void newNode(int parent)
    {
        const Node& lastNode = m_tree.nodes.back();
        bool reuse = false;
        if (m_tree.nodes.size() > 1 && lastNode.tag.isEmpty()) {
            if (lastNode.text.isEmpty()) {
                reuse = true;
            } else if (lastNode.text.size() == 1 && lastNode.text[0].isSpace()) {
                // A single blank is kept only after inline content.
                int sibling = last() - 1;
                while (sibling && node(sibling).parent != lastNode.parent && node(sibling).display == Display::Inline)
                    sibling = node(sibling).parent;
                reuse = node(sibling).display != Display::Inline;
            }
        }
        if (reuse) {
            Node& n = m_tree.nodes.back();
            const Display display = n.display;
            n = Node();
            n.display = display;
        } else {
            m_out.weight += scaleFor(node(parent).tables);
            m_tree.nodes.emplace_back();
        }
        m_tree.nodes.back().parent = parent;
    }

    void initialize(int i)
    {
        Node& n = node(i);
        const Node& p = node(n.parent);
        if (p.display == Display::None)
            n.display = Display::None;
        n.pre = p.pre || n.kind == Kind::Pre;
        n.noWrap = p.noWrap || n.tag == QLatin1String("nobr");
        settleWrap(n, p);
        n.depth = i == 0 ? 0 : p.depth + 1;
        n.tables = p.tables + (n.kind == Kind::Table ? 1 : 0);
        n.box = inheritedBox(n.tag, p.box);
    }

    // One attribute's length, as Qt's reader reads it on the element's kind:
    // width and height of a picture, and border, cellpadding and cellspacing
    // of a table, as a plain number (any other value is none: a picture's
    // size is then empty); a width or a table's height as a number, or a
    // percentage (of the width it is laid out in; a height of nothing).
    void lengthAttribute(Node& n, const QString& key, const QString& value)
    {
        if (n.tag == u"font" && key == u"size" && !value.isEmpty()) {
            // One of Qt's seven sizes, a step of the default font whatever the parent's.
            n.box.fontPx = fontSizeStep(fontSizeAttributeStep(value));
            n.box.fontStepped = true;
            return;
        }
        const bool table = n.kind == Kind::Table;
        const bool img = n.kind == Kind::Img;
        const bool numberKey = (img && (key == u"width" || key == u"height")) ||
                               (table && (key == u"border" || key == u"cellpadding" || key == u"cellspacing"));
        const bool widthKey =
            (key == u"width" && (table || n.kind == Kind::Td || n.kind == Kind::Th || n.kind == Kind::Hr)) ||
            (table && key == u"height");
        if (!numberKey && !widthKey)
            return;
        std::optional<double> px = numberAttribute(value);
        bool percent = false;
        if (!px && widthKey && value.trimmed().endsWith(u'%')) {
            px = numberAttribute(value.trimmed().chopped(1));
            percent = px.has_value();
            if (percent && key == u"width")
                *px *= kMeasureWidth / 100.0;
            else if (percent)
                px = 0;  // a table's height in percent: Qt lays out none
        }
        if (key == u"width" && !img && n.kind != Kind::Hr && px) {
            // Its sign kept: Qt lays out a negative width as none at all.
            bool ok = false;
            const double signedValue = (percent ? value.trimmed().chopped(1) : value).toDouble(&ok);
            n.box.widthAttribute = ok ? std::max(signedValue, 0.0) : 0;
            n.box.widthPercent = percent;
        }
        if (px.value_or(0) > kMaxLength) {
            m_out.notQuick =
                QStringLiteral("its %1 %2 is past what the view lays out (%3 pixels)").arg(n.tag, key).arg(kMaxLength);
            return;
        }
        if (key == u"height") {
            n.box.vertical += px.value_or(0);
            n.box.declaredHeight = true;
        } else if (key == u"width" && img) {
            n.box.declaredWidth = px.value_or(0);
        } else if (key == u"border")
            n.box.border = px.value_or(0);
        else if (key == u"cellpadding")
            n.box.cellPadding = px.value_or(0);
        else if (key == u"cellspacing")
            n.box.cellSpacing = px.value_or(n.box.cellSpacing);
    }

    // An attribute's value, its length and what it sets of the element's lengths.
    void weighAttribute(Node& n, const QString& key, const QString& value)
    {
        if (value.size() > kMaxAttributeValue) {
            m_out.notQuick = QStringLiteral("its %1 attribute is longer than the view reads (%2 characters)")
                                 .arg(key.left(40))
                                 .arg(kMaxAttributeValue);
            return;
        }
        m_out.attributeCharacters += key.size() + value.size();
        m_out.longestAttribute = std::max(m_out.longestAttribute, value.size());
        if (n.kind == Kind::Img && key == u"src")
            m_out.pictures << value;
        lengthAttribute(n, key, value);
        if (key == u"style") {
            QString why;
            const qsizetype count = applyDeclarations(value, n.box, why);
            m_out.declarations += count;
            if (count > kMaxElementDeclarations)
                why = QStringLiteral("an element has more style declarations than the view reads (%1)")
                          .arg(kMaxElementDeclarations);
            if (!why.isEmpty())
                m_out.notQuick = why;
            fontFamilies(value);
        } else if (key == u"background") {
            n.box.backgroundPicture = true;
        } else if (key == u"id" || (key == u"name" && n.tag == u"a") || (key == u"face" && n.tag == u"font")) {
            distinctName(value);
        } else if (key == u"align" && n.kind == Kind::Img) {
            n.box.floats =
                value.compare(u"left", Qt::CaseInsensitive) == 0 || value.compare(u"right", Qt::CaseInsensitive) == 0;
        }
    }

    // Qt keeps each distinct format once, found by a hash that takes every
    // anchor name and every font family list for the same value: each new
    // one is compared with all such formats before it.
    void distinctName(const QString& value)
    {
        if (m_names.size() <= kMaxDistinctNames)
            m_names.insert(value);
        m_out.distinctNames = m_names.size();
    }

    // The font families a style attribute or sheet gives (font-family, or the
    // font shorthand, whose value is taken whole).
    void fontFamilies(QStringView css)
    {
        for (qsizetype at = css.indexOf(u"font", 0, Qt::CaseInsensitive); at >= 0;
             at = css.indexOf(u"font", at + 4, Qt::CaseInsensitive)) {
            QStringView rest = css.mid(at + 4);
            if (rest.startsWith(u"-family", Qt::CaseInsensitive))
                rest = rest.mid(7);
            rest = rest.trimmed();
            if (!rest.startsWith(u':'))
                continue;
            rest = rest.mid(1);
            qsizetype end = 0;
            while (end < rest.size() && rest[end] != u';' && rest[end] != u'}')
                ++end;
            distinctName(rest.left(end).trimmed().toString());
        }
    }

    static void settleWrap(Node& n, const Node& parent)
    {
        n.oneLine = n.display == Display::Block ? n.pre || n.noWrap : parent.oneLine;
    }

    int insertImplied(int parent, Kind kind, const char* tag)
    {
        Node implied;
        implied.parent = parent;
        implied.kind = kind;
        implied.tag = QLatin1String(tag);
        implied.depth = node(parent).depth + 1;
        implied.tables = node(parent).tables + (kind == Kind::Table ? 1 : 0);
        m_tree.nodes.insert(m_tree.nodes.end() - 1, implied);
        m_out.weight += 1;
        return last() - 1;
    }

    // Qt's reader places a new element: a cell or row outside a table gets
    // one (not entered in its parent's list), a paragraph ends an open
    // paragraph, a list item an open list item, and an element that may not
    // stand in its place climbs to an ancestor where it may.
    void place()
    {
        const Kind kind = m_tree.nodes.back().kind;
        int p = m_tree.nodes.back().parent;
        if (kind == Kind::Td) {
            int n = p;
            while (n && node(n).kind != Kind::Tr)
                n = node(n).parent;
            if (!n) {
                const int table = insertImplied(p, Kind::Table, "table");
                const int row = insertImplied(table, Kind::Tr, "tr");
                node(table).children.push_back(row);
                p = row;
            }
        }
        if (kind == Kind::Tr) {
            int n = p;
            while (n && node(n).kind != Kind::Table)
                n = node(n).parent;
            if (!n)
                p = insertImplied(p, Kind::Table, "table");
        }
        if (kind == Kind::P) {
            const int original = p;
            while (p && !isBlock(p))
                p = node(p).parent;
            if (!p || node(p).kind != Kind::P)
                p = original;
        }
        if ((kind == Kind::P || kind == Kind::Li) && kind == node(p).kind)
            p = node(p).parent;
        while ((p && !allowedIn(kind, node(p).kind)) || hasNoChildren(node(p).kind))
            p = node(p).parent;
        m_tree.nodes.back().parent = p;
        node(p).children.push_back(last());
        m_out.widestParent = std::max(m_out.widestParent, qsizetype(node(p).children.size()));
    }

    // A tag whose name holds a character reference: the view's reader may
    // make another element of it than the measure does.
    bool refusedName(const HtmlToken& token)
    {
        if (token.uncertainName)
            m_out.notQuick = QStringLiteral(
                                 "it names an element with a character reference the view may read "
                                 "differently: %1")
                                 .arg(token.name.left(40));
        return token.uncertainName;
    }

    void startTag(const HtmlToken& token)
    {
        if (refusedName(token))
            return;
        int p = last();
        while (p && node(p).tag.isEmpty())
            p = node(p).parent;
        newNode(p);
        Node& fresh = m_tree.nodes.back();
        fresh.tag = token.name;
        if (const Supported* e = lookUpTag(token.name)) {
            fresh.kind = e->element;
            fresh.display = e->display;
        } else {
            fresh.kind = Kind::Unknown;
        }
        place();
        const int i = last();
        initialize(i);
        attributes(token.attributes);
        Node& n = node(i);
        m_out.depth = std::max(m_out.depth, n.depth);
        m_out.tableDepth = std::max(m_out.tableDepth, n.tables);
        // Each element is matched against the style rules, once for it and once per ancestor;
        // each sheet costs the matcher as much as some 25 rules (1,581 sheets: 0.57 s, 5,000: 3.6 s).
        m_out.styleWork +=
            qsizetype(n.depth + 1) * (1 + m_style.parts + m_style.rules * n.depth + kSheetCost * m_sheets);
        if (n.pre && n.display == Display::Block)
            m_tokens.skipLineEnd();
        if (hasNoChildren(n.kind) || token.closedAtOnce) {
            newNode(n.parent);
            initialize(last());
        }
    }

    void attributes(const QStringList& attributes)
    {
        Node& n = m_tree.nodes.back();
        // The rules of the sheets read so far that may match it, before its own attributes.
        QString classes;
        QString href, type, rel;
        for (qsizetype a = 0; a + 1 < attributes.size(); a += 2) {
            const QString& key = attributes[a];
            if (key == QLatin1String("class"))
                classes += attributes[a + 1] + u' ';
            else if (key == QLatin1String("href"))
                href = attributes[a + 1];
            else if (key == QLatin1String("type"))
                type = attributes[a + 1];
            else if (key == QLatin1String("rel"))
                rel = attributes[a + 1];
        }
        m_out.classCharacters += classes.size();
        m_out.matchedDeclarations += m_tree.sheets.applyTo(n.tag, classes, n.box);
        // Qt's reader loads a linked sheet of type text/css; one named a
        // style sheet by its rel is fetched too, so nothing it loads goes unmeasured.
        if (n.tag == QLatin1String("link") && !href.isEmpty() &&
            (type.trimmed().startsWith(QLatin1String("text/css"), Qt::CaseInsensitive) ||
             rel.contains(QLatin1String("stylesheet"), Qt::CaseInsensitive)))
            m_out.linkedSheets << href;
        bool qt3 = false;
        for (qsizetype a = 0; a + 1 < attributes.size(); a += 2) {
            const QString& key = attributes[a];
            const QString& value = attributes[a + 1];
            weighAttribute(n, key, value);
            if (key == QLatin1String("style") && keepsLinesWhole(value)) {
                n.noWrap = true;
                settleWrap(n, node(n.parent));
            }
            if (n.kind == Kind::Td || n.kind == Kind::Th) {
                bool ok = false;
                const int v = value.toInt(&ok);
                if (ok && key == QLatin1String("rowspan"))
                    n.rowSpan = std::max(1, v);
                else if (ok && key == QLatin1String("colspan"))
                    n.colSpan = std::max(1, v);
                if (n.rowSpan > kMaxCellSpan || n.colSpan > kMaxCellSpan)
                    m_out.notQuick =
                        QStringLiteral("a table cell spans more than %1 rows or columns").arg(kMaxCellSpan);
            } else if (n.kind == Kind::Meta) {
                if (key == QLatin1String("name") && value == QLatin1String("qrichtext"))
                    qt3 = true;
                if (key == QLatin1String("content") && value == QLatin1String("1") && qt3)
                    m_tree.textEditMode = true;
            }
        }
    }

    void endTag(const HtmlToken& token)
    {
        if (m_tree.nodes.back().kind == Kind::Style) {
            addSheet(m_tree.nodes.back().text);
            if (!m_out.notQuick.isEmpty())
                return;
        }
        if (refusedName(token))
            return;
        int p = last();
        if (p > 0 && node(p - 1).tag == token.name && hasNoChildren(node(p - 1).kind))
            --p;
        while (p && node(p).tag != token.name)
            p = node(p).parent;
        if (!p)
            return;  // nothing open of that name: ignored
        if (node(p).pre && isBlock(p) && m_tree.nodes.back().text.endsWith(u'\n'))
            m_tree.nodes.back().text.chop(1);
        newNode(node(p).parent);
        initialize(last());
    }

    // A style sheet of the page's, or one it links to.
    void addSheet(const QString& css)
    {
        const StyleSize sheet = styleSize(css);
        m_style.parts += sheet.parts;
        m_style.rules += sheet.rules;
        // Which elements its rules make no-wrap is not worked out: all text may be.
        m_tree.sheetNoWrap = m_tree.sheetNoWrap || keepsLinesWhole(css);
        fontFamilies(css);
        ++m_sheets;
        m_out.imports = m_out.imports || css.contains(QLatin1String("@import"), Qt::CaseInsensitive);
        QString why;
        m_out.declarations += m_tree.sheets.add(css, why);
        m_out.sheetFontPx = m_tree.sheets.fontPx();
        m_out.selectors = m_tree.sheets.selectors();
        m_out.siblingSelectors = m_tree.sheets.siblingSelectors();
        if (!why.isEmpty())
            m_out.notQuick = why;
    }

    // The grid Qt makes of a table: its rows, and as many columns as the

    HtmlTokenizer m_tokens;
    PageTree m_tree;
    StyleSize m_style;
    static constexpr qsizetype kSheetCost = 25;
    qsizetype m_sheets = 0;  // style elements read
    qsizetype m_text = 0;
    QSet<QString> m_names;  // distinct anchor names and font families
    PageMeasure& m_out;
};

}  // namespace

PageTree readPageTree(QStringView html, PageMeasure& out, QStringView linkedCss)
{
    return TreeReader(html, out).read(linkedCss);
}

}  // namespace help::measure
