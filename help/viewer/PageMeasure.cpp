#include "help/viewer/PageMeasure.h"

#include "help/engine/HtmlTokens.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace help {

namespace {

// The elements Qt's reader knows, with what sets them apart when it nests
// them and when the document is built from them; any other name is an
// inline element of no kind.
enum class Kind {
    Unknown,
    Other,
    Body,
    P,
    Li,
    Ul,
    Ol,
    Dl,
    Dt,
    Dd,
    Table,
    Tr,
    Td,
    Th,
    Section,  // thead, tbody, tfoot
    Caption,
    Img,
    Hr,
    Br,
    Meta,
    Head,
    Style,
    Pre,
};

enum class Display { Block, Inline, Table, None };

struct Element {
    const char* name;
    Kind kind;
    Display display;
};

constexpr Element kElements[] = {
    {"a", Kind::Other, Display::Inline},
    {"address", Kind::Other, Display::Inline},
    {"b", Kind::Other, Display::Inline},
    {"big", Kind::Other, Display::Inline},
    {"blockquote", Kind::Other, Display::Block},
    {"body", Kind::Body, Display::Block},
    {"br", Kind::Br, Display::Inline},
    {"caption", Kind::Caption, Display::Block},
    {"center", Kind::Other, Display::Block},
    {"cite", Kind::Other, Display::Inline},
    {"code", Kind::Other, Display::Inline},
    {"dd", Kind::Dd, Display::Block},
    {"dfn", Kind::Other, Display::Inline},
    {"div", Kind::Other, Display::Block},
    {"dl", Kind::Dl, Display::Block},
    {"dt", Kind::Dt, Display::Block},
    {"em", Kind::Other, Display::Inline},
    {"font", Kind::Other, Display::Inline},
    {"h1", Kind::Other, Display::Block},
    {"h2", Kind::Other, Display::Block},
    {"h3", Kind::Other, Display::Block},
    {"h4", Kind::Other, Display::Block},
    {"h5", Kind::Other, Display::Block},
    {"h6", Kind::Other, Display::Block},
    {"head", Kind::Head, Display::None},
    {"hr", Kind::Hr, Display::Block},
    {"html", Kind::Other, Display::Inline},
    {"i", Kind::Other, Display::Inline},
    {"img", Kind::Img, Display::Inline},
    {"kbd", Kind::Other, Display::Inline},
    {"li", Kind::Li, Display::Block},
    {"link", Kind::Other, Display::None},
    {"meta", Kind::Meta, Display::None},
    {"nobr", Kind::Other, Display::Inline},
    {"ol", Kind::Ol, Display::Block},
    {"p", Kind::P, Display::Block},
    {"pre", Kind::Pre, Display::Block},
    {"qt", Kind::Body, Display::Block},
    {"s", Kind::Other, Display::Inline},
    {"samp", Kind::Other, Display::Inline},
    {"script", Kind::Other, Display::None},
    {"small", Kind::Other, Display::Inline},
    {"span", Kind::Other, Display::Inline},
    {"strong", Kind::Other, Display::Inline},
    {"style", Kind::Style, Display::None},
    {"sub", Kind::Other, Display::Inline},
    {"sup", Kind::Other, Display::Inline},
    {"table", Kind::Table, Display::Table},
    {"tbody", Kind::Section, Display::Table},
    {"td", Kind::Td, Display::Block},
    {"tfoot", Kind::Section, Display::Table},
    {"th", Kind::Th, Display::Block},
    {"thead", Kind::Section, Display::Table},
    {"title", Kind::Other, Display::None},
    {"tr", Kind::Tr, Display::Table},
    {"tt", Kind::Other, Display::Inline},
    {"u", Kind::Other, Display::Inline},
    {"ul", Kind::Ul, Display::Block},
    {"var", Kind::Other, Display::Inline},
};

const Element* lookUp(const QString& name)
{
    for (const Element& e : kElements)
        if (name == QLatin1String(e.name))
            return &e;
    return nullptr;
}

bool hasNoChildren(Kind k) { return k == Kind::Img || k == Kind::Hr || k == Kind::Br || k == Kind::Meta; }

// Where the reader lets an element stand; elsewhere it climbs to an ancestor that takes it.
bool allowedIn(Kind k, Kind parent)
{
    switch (k) {
    case Kind::Dd:
    case Kind::Dt:
        return parent == Kind::Dl;
    case Kind::Tr:
        return parent == Kind::Table || parent == Kind::Section;
    case Kind::Td:
    case Kind::Th:
        return parent == Kind::Tr;
    case Kind::Section:
    case Kind::Caption:
        return parent == Kind::Table;
    case Kind::Body:
        return parent != Kind::Head;
    default:
        return true;
    }
}

// Selectors in a style sheet, roughly as the matcher walks them: each
// compound selector, and each rule once per ancestor level.
struct StyleSize {
    qsizetype parts = 0;
    qsizetype rules = 0;
};

StyleSize styleSize(QStringView css)
{
    StyleSize size;
    qsizetype segment = 0;
    for (qsizetype i = 0; i <= css.size(); ++i) {
        const QChar c = i < css.size() ? css[i] : QChar(u';');
        if (c != u'{' && c != u'}' && c != u';')
            continue;
        if (c == u'{') {
            const QStringView prelude = css.mid(segment, i - segment);
            bool inWord = false;
            ++size.rules;
            for (QChar p : prelude) {
                const bool separator = p.isSpace() || p == u',' || p == u'>' || p == u'+' || p == u'~';
                if (p == u',')
                    ++size.rules;
                if (!separator && !inWord)
                    ++size.parts;
                inWord = !separator;
            }
        }
        segment = i + 1;
    }
    return size;
}

// Characters the line layout never breaks at, spaces among them: a run
// joined by them is one word to it.
bool joinsWords(char32_t c)
{
    return c == 0x00a0 || c == 0x2007 || c == 0x2011 || c == 0x202f || c == 0x2060 || c == 0xfeff;
}

// How the lines of a piece of text may break. Qt's reader turns every blank
// of no-wrap text into a no-break space, so within a paragraph that may
// wrap it is one run; a paragraph that is no-wrap or preformatted as a whole
// is never wrapped, and costs by the length of its lines instead.
enum class Wrap { Normal, NoWrap, OneLine };

// Whether a style attribute or sheet makes text no-wrap or preformatted;
// any mention of no-wrap is taken for one.
bool keepsLinesWhole(const QString& style)
{
    const QString lower = style.toLower();
    if (lower.contains(QLatin1String("nowrap")))
        return true;
    const qsizetype property = lower.indexOf(QLatin1String("white-space"));
    if (property < 0)
        return false;
    QStringView rest = QStringView(lower).mid(property + 11).trimmed();
    if (!rest.startsWith(u':'))
        return false;
    rest = rest.mid(1).trimmed();
    return rest.startsWith(QLatin1String("pre")) && !rest.startsWith(QLatin1String("pre-"));
}

// The text of one paragraph after another, weighed for the line layout.
class TextWeigher {
public:
    explicit TextWeigher(PageMeasure& out) : m_out(out) {}

    void newParagraph()
    {
        m_run = 0;
        m_line = 0;
        m_runs = 0;
        m_direction = 0;
        m_script = QChar::Script_Unknown;
    }

    // A change of format or an inline object.
    void change(qsizetype scale, qsizetype count = 1)
    {
        m_runs += count;
        m_out.paragraphRuns = std::max(m_out.paragraphRuns, m_runs * scale);
    }

    // Returns the line ends in it, each of which may start a paragraph.
    qsizetype text(QStringView text, qsizetype scale, bool lineEndsParagraph, Wrap wrap = Wrap::Normal)
    {
        qsizetype lineEnds = 0;
        m_out.characters += text.size() * scale;
        for (QChar c : text) {
            const bool joinedLineEnd = c == u'\n' && wrap == Wrap::NoWrap && !lineEndsParagraph;
            if ((c == u'\n' || c == QChar::ParagraphSeparator) && !joinedLineEnd) {
                ++lineEnds;
                if (lineEndsParagraph || c == QChar::ParagraphSeparator)
                    newParagraph();
                m_run = 0;
                if (lineEndsParagraph)
                    m_line = 0;
                continue;
            }
            lineEnds += joinedLineEnd ? 1 : 0;
            if (wrap == Wrap::OneLine)
                m_out.longestLine = std::max(m_out.longestLine, ++m_line * scale);
            marks(c, scale);
            const QChar::Script script = c.script();
            if ((c.isSpace() && wrap != Wrap::NoWrap && !joinsWords(c.unicode())) || c == u'\u200b' ||
                script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana) {
                m_run = 0;  // a line may break here
            } else {
                ++m_run;
                m_out.longestRun = std::max(m_out.longestRun, m_run * scale);
            }
            int direction = 0;
            switch (c.direction()) {
            case QChar::DirL:
                direction = 1;
                break;
            case QChar::DirR:
            case QChar::DirAL:
                direction = 2;
                break;
            case QChar::DirLRE:
            case QChar::DirLRO:
            case QChar::DirRLE:
            case QChar::DirRLO:
            case QChar::DirPDF:
            case QChar::DirLRI:
            case QChar::DirRLI:
            case QChar::DirFSI:
            case QChar::DirPDI:
                change(scale);
                break;
            default:
                break;
            }
            if (direction != 0) {
                if (m_direction != 0 && direction != m_direction)
                    change(scale);
                m_direction = direction;
            }
            if (script > QChar::Script_Common) {
                if (m_script > QChar::Script_Common && script != m_script)
                    change(scale);
                m_script = script;
            }
        }
        return lineEnds;
    }

private:
    // Combining marks stacked on one letter cost the layout by their square,
    // and each one about as much as two letters.
    void marks(QChar c, qsizetype scale)
    {
        char32_t code = c.unicode();
        if (c.isLowSurrogate() && m_highSurrogate != 0)
            code = QChar::surrogateToUcs4(m_highSurrogate, c.unicode());
        m_highSurrogate = c.isHighSurrogate() ? c.unicode() : 0;
        if (m_highSurrogate != 0)
            return;
        if (!QChar::isMark(code)) {
            m_marks = 0;
            return;
        }
        m_out.characters += scale;
        m_out.clusterMarks = std::max(m_out.clusterMarks, ++m_marks);
    }

    PageMeasure& m_out;
    qsizetype m_run = 0;
    qsizetype m_line = 0;
    qsizetype m_marks = 0;
    char16_t m_highSurrogate = 0;
    qsizetype m_runs = 0;
    int m_direction = 0;
    QChar::Script m_script = QChar::Script_Unknown;
};

// What the layout makes of the lengths a page gives: each checked against
// its bound as Qt would read it (or larger), and what adds to the page's
// height. Kept apart from the text weigher: lengths never end a run.

// Pixels the layout gives a length, read at least as large as Qt reads it: a
// number, then px, pt (4/3), em or ex (the font's height), % (of the view's
// width) or a unit Qt does not read (taken as pixels). Nothing for no number.
std::optional<double> pixels(QStringView value, double fontPx)
{
    value = value.trimmed();
    qsizetype end = value.size();
    while (end > 0 && (value[end - 1].isLetter() || value[end - 1] == u'%'))
        --end;
    bool ok = false;
    const double number = value.left(end).toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    const QStringView unit = value.mid(end);
    double scale = 1;
    if (unit.compare(u"pt", Qt::CaseInsensitive) == 0)
        scale = 4.0 / 3.0;
    else if (unit.compare(u"em", Qt::CaseInsensitive) == 0 || unit.compare(u"ex", Qt::CaseInsensitive) == 0)
        scale = fontPx * 1.25;
    else if (unit == u"%")
        scale = kMeasureWidth / 100.0;
    return std::abs(number) * scale;
}

// The words of a value (a shorthand's parts), as the style reader splits them.
QList<QStringView> words(QStringView value)
{
    QList<QStringView> list;
    for (QStringView w : value.tokenize(u' ', Qt::SkipEmptyParts))
        for (QStringView part : w.tokenize(u'/', Qt::SkipEmptyParts))
            list << part.trimmed();
    return list;
}

// One element's lengths, as far as the height and the bounds need them; the
// font and line height are inherited as Qt inherits them.
struct Box {
    double fontPx = 16;
    double lineFactor = 1;
    double linePx = 0;
    double letterSpacing = 0;
    double wordSpacing = 0;
    double vertical = 0;  // its own margins, paddings and declared height
    double cellPadding = 0;
    double cellSpacing = 2;
    double border = 0;
    double cellVertical = 0;  // a cell's own padding and borders
    bool floats = false;
    bool declaredHeight = false;
    bool backgroundPicture = false;
    double declaredWidth = 0;
    double lineHeight() const { return std::max({fontPx * 1.25 * lineFactor, linePx, 1.0}); }
};

// The largest of the lengths a page's style sheets give: any rule may match
// any element, so each element is taken to have them.
struct SheetLengths {
    double vertical = 0;
    double fontPx = 0;
    double lineFactor = 0;
    double linePx = 0;
    double spacing = 0;
    double cellVertical = 0;
    bool backgroundPicture = false;
};

// Reads style declarations ("name: value; ..."), checks each length against
// its bound and applies it to box. Returns the declarations read; sets why
// when one is past its bound.
qsizetype applyDeclarations(QStringView css, Box& box, QString& why)
{
    qsizetype count = 0;
    double top = 0, bottom = 0, padTop = 0, padBottom = 0, border = 0;
    const auto check = [&](QStringView name, double px, double bound, const char* unit = "pixels") {
        if (px > bound && why.isEmpty())
            why = QStringLiteral("its style gives %1 a value past what the view lays out (%2 %3)")
                      .arg(name.left(40).toString())
                      .arg(bound)
                      .arg(QLatin1String(unit));
        return std::min(px, bound);
    };
    for (QStringView declaration : css.tokenize(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            continue;
        ++count;
        const QString name = declaration.left(colon).trimmed().toString().toLower();
        const QStringView value = declaration.mid(colon + 1).trimmed();
        const QList<QStringView> parts = words(value);
        const auto lengthOf = [&](QStringView v) { return pixels(v, box.fontPx).value_or(0); };
        const auto each = [&](double* sum) {
            // A shorthand of one to four lengths: top, then bottom third, or top again.
            std::vector<double> v;
            for (QStringView w : parts)
                if (const auto px = pixels(w, box.fontPx))
                    v.push_back(check(name, *px, kMaxLength));
            if (sum && !v.empty())
                *sum = v[0] + (v.size() >= 3 ? v[2] : v[0]);
        };
        if (name == u"margin") {
            each(&top);
        } else if (name == u"padding") {
            each(&padTop);
        } else if (name == u"border-width" || name == u"border") {
            double both = 0;
            each(&both);
            border = std::max(border, both / 2);
        } else if (name == u"margin-top") {
            top = check(name, lengthOf(value), kMaxLength);
        } else if (name == u"margin-bottom") {
            bottom = check(name, lengthOf(value), kMaxLength);
        } else if (name == u"padding-top") {
            padTop = check(name, lengthOf(value), kMaxLength);
        } else if (name == u"padding-bottom") {
            padBottom = check(name, lengthOf(value), kMaxLength);
        } else if (name.startsWith(u"border-") || name.startsWith(u"margin-") || name.startsWith(u"padding-") ||
                   name == u"text-indent") {
            each(nullptr);
            if (name == u"border-top" || name == u"border-bottom" || name == u"border-top-width" ||
                name == u"border-bottom-width")
                for (QStringView w : parts)
                    border = std::max(border, pixels(w, box.fontPx).value_or(0));
        } else if (name == u"letter-spacing") {
            box.letterSpacing = check(name, lengthOf(value), kMaxLength);
        } else if (name == u"word-spacing") {
            box.wordSpacing = check(name, lengthOf(value), kMaxLength);
        } else if (name == u"font-size" || name == u"font") {
            for (QStringView w : name == u"font" ? parts : QList<QStringView>{value}) {
                if (w.isEmpty() || !(w[0].isDigit() || w[0] == u'.' || w[0] == u'-' || w[0] == u'+'))
                    continue;
                box.fontPx = check(name, lengthOf(w), kMaxFontSize);
                break;  // a font's size comes first, its line height after a slash
            }
            if (name == u"font-size" && value.endsWith(u"large", Qt::CaseInsensitive))
                box.fontPx = std::max(box.fontPx, 32.0);
        } else if (name == u"line-height") {
            bool number = false;
            const double factor = value.toDouble(&number);
            if (number) {
                box.lineFactor = check(name, std::abs(factor), kMaxLineFactor, "times the font");
            } else if (value.endsWith(u'%')) {
                bool ok = false;
                const double percent = value.chopped(1).trimmed().toDouble(&ok);
                if (ok)
                    box.lineFactor = check(name, std::abs(percent) / 100, kMaxLineFactor, "times the font");
            } else {
                box.linePx = check(name, lengthOf(value), kMaxLength);
            }
        } else if (name == u"-qt-block-indent" || name == u"-qt-list-indent") {
            bool ok = false;
            const double steps = value.toDouble(&ok);
            if (ok)
                check(name, std::abs(steps), kMaxIndentSteps, "steps");
        } else if (name.startsWith(u"background")) {
            box.backgroundPicture = box.backgroundPicture || value.contains(u"url(", Qt::CaseInsensitive);
        } else if (name == u"float") {
            box.floats =
                value.compare(u"left", Qt::CaseInsensitive) == 0 || value.compare(u"right", Qt::CaseInsensitive) == 0;
        }
    }
    box.vertical += top + bottom + padTop + padBottom;
    box.cellVertical += padTop + padBottom + 2 * border;
    box.border = std::max(box.border, border);
    return count;
}

// The declarations of a style sheet's rules: the parts between braces.
qsizetype sheetDeclarations(QStringView css, SheetLengths& sheet, QString& why)
{
    qsizetype count = 0;
    qsizetype open = css.indexOf(u'{');
    while (open >= 0) {
        const qsizetype close = css.indexOf(u'}', open + 1);
        Box box;
        box.fontPx = 0;
        box.lineFactor = 0;
        box.cellSpacing = 0;
        count += applyDeclarations(css.mid(open + 1, (close < 0 ? css.size() : close) - open - 1), box, why);
        sheet.vertical = std::max(sheet.vertical, box.vertical);
        sheet.fontPx = std::max(sheet.fontPx, box.fontPx);
        sheet.lineFactor = std::max(sheet.lineFactor, box.lineFactor);
        sheet.linePx = std::max(sheet.linePx, box.linePx);
        sheet.spacing = std::max({sheet.spacing, box.letterSpacing, box.wordSpacing});
        sheet.cellVertical = std::max(sheet.cellVertical, box.cellVertical);
        sheet.backgroundPicture = sheet.backgroundPicture || box.backgroundPicture;
        if (close < 0)
            break;
        open = css.indexOf(u'{', close + 1);
    }
    return count;
}

// The bounds on what the page's lengths, floats and attribute values add up to.
QString overLengthBounds(const PageMeasure& m)
{
    if (m.height > kMaxPageHeight)
        return QStringLiteral("it is taller than the view lays out (%1 pixels)").arg(kMaxPageHeight);
    if (m.backgroundPictures > kMaxBackgroundPictures)
        return QStringLiteral("it has more background pictures than the view lays out (%1)")
            .arg(kMaxBackgroundPictures);
    if (m.floats > kMaxFloats)
        return QStringLiteral("it has more floating pictures or tables than the view lays out (%1)").arg(kMaxFloats);
    if (m.attributeCharacters > kMaxAttributeCharacters)
        return QStringLiteral("its attribute values are longer than the view reads (%1 characters in all)")
            .arg(kMaxAttributeCharacters);
    if (m.declarations > kMaxPageDeclarations)
        return QStringLiteral("it has more style declarations than the view reads (%1)").arg(kMaxPageDeclarations);
    return QString();
}

// What stops a page, in the order the checks run.
QString overBounds(const PageMeasure& m)
{
    if (m.depth > kMaxPageNesting)
        return QStringLiteral("its elements nest deeper than %1 levels").arg(kMaxPageNesting);
    if (m.tableDepth > kMaxTableNesting)
        return QStringLiteral("its tables nest deeper than %1 levels").arg(kMaxTableNesting);
    if (m.weight > kMaxPageWeight)
        return QStringLiteral("it has more elements than the view lays out (%1)").arg(kMaxPageWeight);
    if (m.styleWork > kMaxStyleWork)
        return QStringLiteral("its style rules would be matched more often than the view manages (%1)")
            .arg(kMaxStyleWork);
    if (m.characters > kMaxPageCharacters)
        return QStringLiteral("it has more text than the view lays out (%1 characters)").arg(kMaxPageCharacters);
    if (m.longestRun > kMaxUnbrokenRun)
        return QStringLiteral("it has a word longer than the view lays out (%1 characters)").arg(kMaxUnbrokenRun);
    if (m.longestLine > kMaxUnbrokenLine)
        return QStringLiteral("it has a line longer than the view lays out (%1 characters)").arg(kMaxUnbrokenLine);
    if (m.clusterMarks > kMaxClusterMarks)
        return QStringLiteral("a letter carries more accent marks than the view lays out (%1)").arg(kMaxClusterMarks);
    if (m.paragraphRuns > kMaxParagraphRuns)
        return QStringLiteral(
                   "a paragraph changes format, picture, script or direction more often than the view "
                   "lays out (%1 times)")
            .arg(kMaxParagraphRuns);
    if (m.listItemsSquared > kMaxListItems * kMaxListItems)
        return QStringLiteral("its lists have more items than the view lays out (%1 in one list)").arg(kMaxListItems);
    return overLengthBounds(m);
}

// Builds the element tree as Qt's reader does (QTextHtmlParser: which
// element an end tag closes, where an element that is not allowed in its
// place goes, the table and row it implies, the text pieces between), then
// weighs what the document built from that tree would hold.
class Reader {
public:
    explicit Reader(QStringView html) : m_tokens(html) { m_nodes.emplace_back(); }

    PageMeasure run()
    {
        HtmlToken token;
        while (m_out.refusal.isEmpty() && m_tokens.next(token)) {
            switch (token.kind) {
            case HtmlToken::Kind::Text:
                m_nodes.back().text += token.text;
                // Hidden text is read too; past the bound there is no need to read on.
                m_text += token.text.size();
                if (m_text > kMaxPageCharacters)
                    m_out.characters = m_text;
                break;
            case HtmlToken::Kind::Declaration:
                if (!m_nodes.back().pre && !m_textEditMode)
                    m_tokens.skipBlanks();
                break;
            case HtmlToken::Kind::EndTag:
                endTag(token);
                break;
            case HtmlToken::Kind::StartTag:
                startTag(token);
                break;
            }
            if (m_out.refusal.isEmpty())
                m_out.refusal = overBounds(m_out);
        }
        if (m_out.refusal.isEmpty())
            weighDocument();
        return m_out;
    }

private:
    struct Node {
        int parent = 0;
        Kind kind = Kind::Unknown;
        Display display = Display::Inline;
        bool pre = false;      // preformatted, as <pre> makes it and its content
        bool noWrap = false;   // no-wrap, as <nobr> or a white-space style makes it and its content
        bool oneLine = false;  // in a paragraph whose lines are never wrapped
        int depth = 0;
        int tables = 0;  // tables among it and its ancestors
        int colSpan = 1;
        int rowSpan = 1;
        QString tag;
        QString text;
        std::vector<int> children;  // the elements placed in it, as Qt lists them
        Box box;
    };

    int last() const { return int(m_nodes.size()) - 1; }
    Node& node(int i) { return m_nodes[size_t(i)]; }
    bool isBlock(int i) const { return m_nodes[size_t(i)].display == Display::Block; }

    // Everything in a table that is itself in a table is laid out once more for each level.
    static qsizetype scaleFor(int tablesAround) { return qsizetype(1) << std::clamp(tablesAround - 1, 0, 16); }

    void newNode(int parent)
    {
        const Node& lastNode = m_nodes.back();
        bool reuse = false;
        if (m_nodes.size() > 1 && lastNode.tag.isEmpty()) {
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
            Node& n = m_nodes.back();
            const Display display = n.display;
            n = Node();
            n.display = display;
        } else {
            m_out.weight += scaleFor(node(parent).tables);
            m_nodes.emplace_back();
        }
        m_nodes.back().parent = parent;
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
        initializeBox(n, p);
    }

    // The lengths an element inherits and those Qt gives its kind.
    static void initializeBox(Node& n, const Node& parent)
    {
        const Box& p = parent.box;
        Box& b = n.box;
        b = Box();
        b.fontPx = p.fontPx;
        b.lineFactor = p.lineFactor;
        b.linePx = p.linePx;
        b.letterSpacing = p.letterSpacing;
        b.wordSpacing = p.wordSpacing;
        static const std::map<QString, std::pair<double, double>> kinds{
            // tag: margins above and below, font size
            {"h1", {30, 32}}, {"h2", {28, 24}}, {"h3", {26, 20}},        {"h4", {24, 0}}, {"h5", {16, 0}},
            {"p", {24, 0}},   {"pre", {24, 0}}, {"blockquote", {24, 0}}, {"ul", {24, 0}}, {"ol", {24, 0}},
            {"dl", {16, 0}},  {"big", {0, 20}}, {"hr", {8, 0}},
        };
        const auto k = kinds.find(n.tag);
        if (k != kinds.end()) {
            b.vertical = k->second.first;
            b.fontPx = std::max(b.fontPx, k->second.second);
        }
    }

    // One attribute's length, as the element's kind reads it.
    void lengthAttribute(Node& n, const QString& key, const QString& value)
    {
        const bool table = n.kind == Kind::Table;
        const bool lengthKey = (n.kind == Kind::Img && (key == u"width" || key == u"height")) ||
                               (table && (key == u"border" || key == u"cellpadding" || key == u"cellspacing" ||
                                          key == u"width" || key == u"height")) ||
                               ((n.kind == Kind::Td || n.kind == Kind::Th || n.kind == Kind::Hr) && key == u"width");
        if (!lengthKey)
            return;
        const double px = pixels(value, n.box.fontPx).value_or(0);
        if (px > kMaxLength) {
            m_out.refusal =
                QStringLiteral("its %1 %2 is past what the view lays out (%3 pixels)").arg(n.tag, key).arg(kMaxLength);
            return;
        }
        if (key == u"height") {
            n.box.vertical += px;
            n.box.declaredHeight = true;
        } else if (key == u"width" && n.kind == Kind::Img) {
            n.box.declaredWidth = px;
        } else if (key == u"border")
            n.box.border = px;
        else if (key == u"cellpadding")
            n.box.cellPadding = px;
        else if (key == u"cellspacing")
            n.box.cellSpacing = px;
    }

    // An attribute's value, its length and what it sets of the element's lengths.
    void weighAttribute(Node& n, const QString& key, const QString& value)
    {
        if (value.size() > kMaxAttributeValue) {
            m_out.refusal = QStringLiteral("its %1 attribute is longer than the view reads (%2 characters)")
                                .arg(key.left(40))
                                .arg(kMaxAttributeValue);
            return;
        }
        m_out.attributeCharacters += key.size() + value.size();
        lengthAttribute(n, key, value);
        if (key == u"style") {
            QString why;
            const qsizetype count = applyDeclarations(value, n.box, why);
            m_out.declarations += count;
            if (count > kMaxElementDeclarations)
                why = QStringLiteral("an element has more style declarations than the view reads (%1)")
                          .arg(kMaxElementDeclarations);
            if (!why.isEmpty())
                m_out.refusal = why;
        } else if (key == u"background") {
            n.box.backgroundPicture = true;
        } else if (key == u"align" && n.kind == Kind::Img) {
            n.box.floats =
                value.compare(u"left", Qt::CaseInsensitive) == 0 || value.compare(u"right", Qt::CaseInsensitive) == 0;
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
        m_nodes.insert(m_nodes.end() - 1, implied);
        m_out.weight += 1;
        return last() - 1;
    }

    // Qt's reader places a new element: a cell or row outside a table gets
    // one (not entered in its parent's list), a paragraph ends an open
    // paragraph, a list item an open list item, and an element that may not
    // stand in its place climbs to an ancestor where it may.
    void place()
    {
        const Kind kind = m_nodes.back().kind;
        int p = m_nodes.back().parent;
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
        m_nodes.back().parent = p;
        node(p).children.push_back(last());
    }

    void startTag(const HtmlToken& token)
    {
        if (token.uncertainName) {
            m_out.refusal = QStringLiteral(
                                "it names an element with a character reference the view may read "
                                "differently: %1")
                                .arg(token.name.left(40));
            return;
        }
        int p = last();
        while (p && node(p).tag.isEmpty())
            p = node(p).parent;
        newNode(p);
        Node& fresh = m_nodes.back();
        fresh.tag = token.name;
        if (const Element* e = lookUp(token.name)) {
            fresh.kind = e->kind;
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
        // each sheet costs the matcher as much as some ten rules (1,581 sheets: 0.6 s).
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
        Node& n = m_nodes.back();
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
                    m_out.refusal = QStringLiteral("a table cell spans more than %1 rows or columns").arg(kMaxCellSpan);
            } else if (n.kind == Kind::Meta) {
                if (key == QLatin1String("name") && value == QLatin1String("qrichtext"))
                    qt3 = true;
                if (key == QLatin1String("content") && value == QLatin1String("1") && qt3)
                    m_textEditMode = true;
            }
        }
    }

    void endTag(const HtmlToken& token)
    {
        if (m_nodes.back().kind == Kind::Style) {
            const StyleSize sheet = styleSize(m_nodes.back().text);
            m_style.parts += sheet.parts;
            m_style.rules += sheet.rules;
            // Which elements its rules make no-wrap is not worked out: all text may be.
            m_sheetNoWrap = m_sheetNoWrap || keepsLinesWhole(m_nodes.back().text);
            ++m_sheets;
            QString why;
            m_out.declarations += sheetDeclarations(m_nodes.back().text, m_sheet, why);
            if (!why.isEmpty()) {
                m_out.refusal = why;
                return;
            }
        }
        if (token.uncertainName) {
            m_out.refusal = QStringLiteral(
                                "it names an element with a character reference the view may read "
                                "differently: %1")
                                .arg(token.name.left(40));
            return;
        }
        int p = last();
        if (p > 0 && node(p - 1).tag == token.name && hasNoChildren(node(p - 1).kind))
            --p;
        while (p && node(p).tag != token.name)
            p = node(p).parent;
        if (!p)
            return;  // nothing open of that name: ignored
        if (node(p).pre && isBlock(p) && m_nodes.back().text.endsWith(u'\n'))
            m_nodes.back().text.chop(1);
        newNode(node(p).parent);
        initialize(last());
    }

    // The grid Qt makes of a table: its rows, and as many columns as the
    // widest row needs once the cells spanning down from rows above are
    // skipped. Every place of the grid not covered by a span is a cell of the
    // document; their rows, in the order the view walks them, say when its
    // walk through the table's cells has reached the end.
    struct Grid {
        qint64 places = 0;
        std::vector<qint64> cellRows;
    };

    Grid tableGrid(int table)
    {
        std::vector<int> rows;
        for (int child : node(table).children) {
            if (node(child).kind == Kind::Tr)
                rows.push_back(child);
            else if (node(child).kind == Kind::Section)
                for (int row : node(child).children)
                    if (node(row).kind == Kind::Tr)
                        rows.push_back(row);
        }
        struct Span {
            qint64 row = 0;
            qint64 col = 0;
            qint64 rowSpan = 0;
            qint64 colSpan = 0;
        };
        std::vector<Span> byColumn;
        std::vector<Span> spans;
        qint64 columns = 0;
        const qint64 widest = kMaxPageWeight;  // past it the page is refused anyway
        Grid grid;
        for (size_t r = 0; r < rows.size(); ++r) {
            qint64 col = 0;
            for (int cell : node(rows[r]).children) {
                if (node(cell).kind != Kind::Td && node(cell).kind != Kind::Th)
                    continue;
                while (col < qint64(byColumn.size()) &&
                       byColumn[size_t(col)].row + byColumn[size_t(col)].rowSpan > qint64(r))
                    col += byColumn[size_t(col)].colSpan;
                const Span span{qint64(r), col, node(cell).rowSpan, node(cell).colSpan};
                col += span.colSpan;
                if (col > widest) {
                    grid.places = qint64(rows.size()) * col;
                    return grid;
                }
                if (qint64(byColumn.size()) < col)
                    byColumn.resize(size_t(col));
                for (qint64 c = span.col; c < col; ++c)
                    byColumn[size_t(c)] = span;
                if (span.rowSpan > 1 || span.colSpan > 1)
                    spans.push_back(span);
            }
            columns = std::max(columns, col);
        }
        grid.places = qint64(rows.size()) * columns;
        if (grid.places == 0 || grid.places * 10 > kMaxPageWeight)
            return grid;
        std::vector<bool> covered(size_t(grid.places), false);
        for (const Span& s : spans)
            for (qint64 r = s.row; r < std::min<qint64>(s.row + s.rowSpan, qint64(rows.size())); ++r)
                for (qint64 c = s.col; c < std::min(s.col + s.colSpan, columns); ++c)
                    if (r != s.row || c != s.col)
                        covered[size_t(r * columns + c)] = true;
        for (qint64 p = 0; p < grid.places; ++p)
            if (!covered[size_t(p)])
                grid.cellRows.push_back(p / columns);
        return grid;
    }

    // The view builds its document walking the tree in order, with a cursor
    // that a table's cell moves into, and that leaves a table when it ends
    // for the cell of the table around it, unless that table has no cell
    // left to go to: then the cursor stays where it was, and what follows
    // nests inside the table that ended. Frames nest as the cursor does.
    struct OpenTable {
        bool hasFrame = false;
        int frameDepth = 0;
        std::vector<qint64> cellRows;
        size_t cell = 0;
        qint64 row = 0;
        bool atEnd() const { return !hasFrame || cell >= cellRows.size(); }
    };

    void closeUpTo(int from, int until)
    {
        for (int closed = from; closed != until && closed != 0; closed = node(closed).parent) {
            if (m_open.empty())
                continue;
            OpenTable& t = m_open.back();
            switch (node(closed).kind) {
            case Kind::Tr:
                ++t.row;
                while (!t.atEnd() && t.cellRows[t.cell] < t.row)
                    ++t.cell;
                break;
            case Kind::Td:
            case Kind::Th:
                if (!t.atEnd())
                    ++t.cell;
                break;
            case Kind::Table:
                // Any table, shown or not, ends the innermost one open.
                m_open.pop_back();
                if (m_open.empty())
                    m_cursorDepth = 0;
                else if (!m_open.back().atEnd())
                    m_cursorDepth = m_open.back().frameDepth;
                break;
            default:
                break;
            }
        }
    }

    // Walks the tree in document order as the view builds its document.
    void weighDocument()
    {
        TextWeigher text(m_out);
        std::map<int, qsizetype> listItems;
        m_out.blocks = 1;
        m_out.height = 2 * 4;  // the document's margins
        for (int i = 0; i <= last() && m_out.refusal.isEmpty(); ++i) {
            const Node& n = node(i);
            if (i > 0 && n.parent != i - 1)
                closeUpTo(i - 1, n.parent);
            if (n.display == Display::None)
                continue;  // not shown: nothing is built from it
            weighHeight(i);
            const qsizetype scale = scaleFor(n.tables - (n.kind == Kind::Table ? 1 : 0));
            if (n.display == Display::Block) {
                text.newParagraph();
                m_out.blocks += 2;  // its own, and one for text after it
            }
            switch (n.kind) {
            case Kind::Table: {
                Grid grid = tableGrid(i);
                OpenTable open;
                if (grid.places > 0) {
                    ++m_out.tables;
                    ++m_out.frames;
                    open.hasFrame = true;
                    open.frameDepth = m_cursorDepth + 1;
                    open.cellRows = std::move(grid.cellRows);
                    m_out.frameDepth = std::max(m_out.frameDepth, open.frameDepth);
                    m_out.tableDepth = std::max(m_out.tableDepth, open.frameDepth);
                }
                m_open.push_back(std::move(open));
                m_out.weight += grid.places * 10 * scaleFor(n.tables);
                m_out.blocks += grid.places + 2;
                break;
            }
            case Kind::Td:
            case Kind::Th:
                if (!m_open.empty() && !m_open.back().atEnd())
                    m_cursorDepth = m_open.back().frameDepth;
                break;
            case Kind::Ul:
            case Kind::Ol:
                ++m_out.lists;
                break;
            case Kind::Li: {
                int list = n.parent;
                while (list && node(list).kind != Kind::Ul && node(list).kind != Kind::Ol)
                    list = node(list).parent;
                if (list) {
                    const qsizetype items = ++listItems[list];
                    m_out.listItemsSquared += 2 * items - 1;  // (n+1)^2 - n^2
                }
                break;
            }
            case Kind::Img:
                // A picture may float, and a floating one is a frame of its own.
                ++m_out.frames;
                m_out.frameDepth = std::max(m_out.frameDepth, m_cursorDepth + 1);
                text.change(scale, 4);  // a picture costs the layout about four changes of format
                break;
            default:
                if (!n.tag.isEmpty() && n.display != Display::Block)
                    text.change(scale);
                break;
            }
            if (n.kind != Kind::Img && !n.text.isEmpty()) {
                text.change(scale);
                const qsizetype lineEnds = text.text(n.text, scale, n.pre || m_textEditMode,
                                                     n.oneLine                   ? Wrap::OneLine
                                                     : n.noWrap || m_sheetNoWrap ? Wrap::NoWrap
                                                                                 : Wrap::Normal);
                m_out.blocks += lineEnds;
                m_out.weight += lineEnds * scale;  // a line end is a paragraph in preformatted text
            }
            m_out.refusal = overBounds(m_out);
        }
        endParagraph();
        if (m_out.refusal.isEmpty())
            m_out.refusal = overBounds(m_out);
    }

    // The height of the text of one paragraph: its lines, each as tall as
    // the paragraph's largest font; a line holds at least half the width
    // (what does not fit starts the next), and the width is the view's,
    // shared by the cells of a row.
    struct Height {
        int block = -1;
        double advance = 0;
        double lineHeight = 0;
        double width = kMeasureWidth;
        qint64 lineEnds = 0;
    };

    void endParagraph()
    {
        Height& h = m_height;
        if (h.advance > 0 || h.lineEnds > 0)
            m_out.height += qint64((2 * h.advance / std::max(h.width, 1.0) + 1 + double(h.lineEnds)) * h.lineHeight);
        h = Height();
    }

    int blockOf(int i) const
    {
        while (i && !isBlock(i) && m_nodes[size_t(i)].kind != Kind::Table)
            i = m_nodes[size_t(i)].parent;
        return i;
    }

    int tableOf(int i) const
    {
        while (i && m_nodes[size_t(i)].kind != Kind::Table)
            i = m_nodes[size_t(i)].parent;
        return i;
    }

    // Adds what an element gives the page's height, in document order.
    void weighHeight(int i)
    {
        const Node& n = node(i);
        const Box& b = n.box;
        if (m_width.size() != m_nodes.size())
            m_width.assign(m_nodes.size(), kMeasureWidth);
        if (i > 0) {
            double width = m_width[size_t(n.parent)];
            if (n.kind == Kind::Td || n.kind == Kind::Th) {
                qsizetype cells = 0;
                for (int sibling : node(n.parent).children)
                    cells += node(sibling).kind == Kind::Td || node(sibling).kind == Kind::Th;
                width /= double(std::max<qsizetype>(cells, 1));
            }
            m_width[size_t(i)] = std::max(width, b.fontPx);
        }
        const double font = std::max(b.fontPx, m_sheet.fontPx);
        Box line = b;
        line.fontPx = font;
        line.lineFactor = std::max(b.lineFactor, m_sheet.lineFactor);
        line.linePx = std::max(b.linePx, m_sheet.linePx);
        qint64 added = 0;
        m_out.backgroundPictures += b.backgroundPicture || m_sheet.backgroundPicture;
        if (n.display == Display::Block || n.kind == Kind::Table) {
            endParagraph();
            added += qint64(b.vertical + m_sheet.vertical + line.lineHeight());
        }
        if (n.kind == Kind::Table) {
            added += qint64(4 * b.border + b.cellSpacing);
            m_out.floats += b.floats;
        } else if (n.kind == Kind::Tr) {
            const int t = tableOf(i);
            const Box& table = node(t).box;
            double cell = 0;
            for (int c : n.children)
                cell = std::max(cell, node(c).box.cellVertical);
            added += qint64(cell + m_sheet.cellVertical + 2 * table.cellPadding + table.cellSpacing + 4 * table.border);
        } else if (n.kind == Kind::Img) {
            added += qint64(b.vertical);
            m_out.floats += b.floats;
            if (!b.declaredHeight) {
                ++m_out.undeclaredPictures;
                m_out.undeclaredWidth = std::max(m_out.undeclaredWidth, b.declaredWidth);
            }
        } else if (n.kind == Kind::Br) {
            ++m_height.lineEnds;
        }
        if (!n.text.isEmpty() && n.kind != Kind::Img) {
            const int block = blockOf(i);
            if (block != m_height.block) {
                endParagraph();
                m_height.block = block;
                m_height.width = m_width[size_t(block)];
            }
            const double spacing = b.letterSpacing + m_sheet.spacing;
            qsizetype blanks = 0;
            for (QChar c : n.text) {
                blanks += c == u' ';
                m_height.lineEnds += n.pre && (c == u'\n' || c == QChar::LineSeparator);
            }
            m_height.advance +=
                double(n.text.size()) * (font + spacing) + double(blanks) * (b.wordSpacing + m_sheet.spacing);
            m_height.lineHeight = std::max(m_height.lineHeight, line.lineHeight());
        }
        m_out.height += added;
    }

    HtmlTokenizer m_tokens;
    std::vector<Node> m_nodes;  // the root first, then in document order
    StyleSize m_style;
    SheetLengths m_sheet;
    static constexpr qsizetype kSheetCost = 10;
    qsizetype m_sheets = 0;  // style elements read
    Height m_height;
    std::vector<double> m_width;  // the width each element's lines are laid out in
    bool m_textEditMode = false;
    bool m_sheetNoWrap = false;  // a style sheet of the page makes text no-wrap
    qsizetype m_text = 0;
    std::vector<OpenTable> m_open;  // the tables the view's builder has open
    int m_cursorDepth = 0;          // the frame its cursor is in
    PageMeasure m_out;
};

}  // namespace

PageMeasure measurePage(QStringView html)
{
    // Two style properties of Qt's own make the view build a table as a plain
    // frame, or skip what follows a paragraph, in ways this measure does not follow.
    for (const char* property : {"-qt-table-type", "-qt-paragraph-type"}) {
        if (html.contains(QLatin1String(property), Qt::CaseInsensitive)) {
            PageMeasure m;
            m.refusal = QStringLiteral("it uses the view's own style property %1").arg(QLatin1String(property));
            return m;
        }
    }
    const QString read = htmlAsQtReadsIt(html.toString());
    return Reader(read).run();
}

qint64 pictureHeightAllowed(const PageMeasure& m)
{
    return std::max<qint64>(0, kMaxPageHeight - m.height) / std::max<qsizetype>(1, m.undeclaredPictures);
}

bool pictureFits(const PageMeasure& m, int width, int height)
{
    const double scale = width > 0 ? std::max(1.0, m.undeclaredWidth / width) : 1.0;
    return double(height) * scale <= double(pictureHeightAllowed(m));
}

QString measureLinkedStyleSheet(QStringView css)
{
    SheetLengths sheet;
    QString why;
    // Its size draws on the view's budget for sheets.
    sheetDeclarations(css, sheet, why);
    if (!why.isEmpty())
        return why;
    if (sheet.vertical > kMaxLinkedSheetVertical || sheet.cellVertical > kMaxLinkedSheetVertical ||
        sheet.fontPx > kMaxLinkedSheetFont || sheet.lineFactor > kMaxLinkedSheetLineFactor ||
        sheet.linePx > kMaxLinkedSheetSpacing || sheet.spacing > kMaxLinkedSheetSpacing)
        return QStringLiteral(
            "its lengths, given to every element of a page, would make it taller than the view lays out");
    return QString();
}

PageMeasure measureText(QStringView text)
{
    PageMeasure m;
    TextWeigher weigher(m);
    m.weight = 1 + weigher.text(text, 1, true);
    m.blocks = m.weight;
    if (m.weight > kMaxPageWeight)
        m.refusal = QStringLiteral("it has more lines than the view lays out (%1)").arg(kMaxPageWeight);
    else
        m.refusal = overBounds(m);
    return m;
}

}  // namespace help
