/*
 * Turns style text into numbers for measuring a page, taking the larger value where it can't tell
 * which rule wins. StyleSheets::add strips comments, cuts a sheet into rules and files what each
 * declares under the class or tag of its selector's last part. For an element, inheritedBox starts
 * from the parent's box, applyTo merges the rules that may match, and applyDeclarations adds a
 * style given as text. Values past a limit are cut to it, and the first one is described in why.
 * Sheets must be added before applyTo is called, since later rules do not reach boxes already
 * filled.
 */
#include "help/viewer/measure/MeasureStyle.h"

#include "help/viewer/measure/PageMeasure.h"

#include <QList>

#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace help::measure {

namespace {

// The words of a value (a shorthand's parts), as the style reader splits them.
QList<QStringView> words(QStringView value)
{
    // Splitting at blanks and then at slashes turns "12px/1.5" into "12px" and "1.5", so a font's
    // size and its line height come out as separate words.
    QList<QStringView> list;
    for (QStringView w : value.tokenize(u' ', Qt::SkipEmptyParts))
        for (QStringView part : w.tokenize(u'/', Qt::SkipEmptyParts))
            list << part.trimmed();
    return list;
}

// A value without its "!important", which the reader takes as a flag.
QStringView withoutPriority(QStringView value)
{
    // "10px !important" gives "10px"; all that follows the first exclamation mark is dropped.
    const qsizetype bang = value.indexOf(u'!');
    return (bang < 0 ? value : value.left(bang)).trimmed();
}

// A number with the unit after it; nothing when the value does not start with one.
struct Number {
    double value = 0;
    QStringView unit;
    bool read = false;  // the part before the unit is a number
};

std::optional<Number> number(QStringView value)
{
    value = value.trimmed();
    // Words such as "solid" or "auto" are turned away by their first character, which lets callers
    // skip the parts of a shorthand that are not lengths.
    if (value.isEmpty() || !(value[0].isDigit() || value[0] == u'.' || value[0] == u'-' || value[0] == u'+'))
        return std::nullopt;
    qsizetype end = value.size();
    // The unit is found from the end: in "12px" the letters are passed over backwards, leaving
    // "12" as the number and "px" as the unit.
    while (end > 0 && (value[end - 1].isLetter() || value[end - 1] == u'%'))
        --end;
    Number n;
    n.value = value.left(end).toDouble(&n.read);
    n.read = n.read && std::isfinite(n.value);
    // The sign is dropped, so "-3em" counts as 3 em and a negative margin can't make up for other
    // lengths in the sum. A number that can't be read or is not finite becomes 0, with read false.
    n.value = n.read ? std::abs(n.value) : 0;
    n.unit = value.mid(end);
    return n;
}

bool is(QStringView unit, const char16_t* name) { return unit.compare(QStringView(name), Qt::CaseInsensitive) == 0; }

// Qt's seven font sizes, from 3 steps below the default to 4 above (its
// table stops at 2.4 times); the default here is the measure's.
constexpr std::array<double, 7> kFontSteps{0.7, 0.8, 1.0, 1.2, 1.5, 2.0, 2.4};

// The line-height value's number, and how it is given.
enum class LineUnit { None, Number, Percent, Pixels };

LineUnit lineUnit(QStringView value, double& n)
{
    const std::optional<Number> read = number(value);
    if (!read || !read->read)
        return LineUnit::None;
    // Written before the unit is known, so n may have changed even when None is returned; the
    // caller must look at the unit first.
    n = read->value;
    if (read->unit.isEmpty())
        return LineUnit::Number;
    if (read->unit == u"%")
        return LineUnit::Percent;
    return is(read->unit, u"px") ? LineUnit::Pixels : LineUnit::None;
}

// The one side a margin or padding property gives.
Length Declared::*oneSide(const QString& name)
{
    // Maps a property to the member it fills, so that readDeclarations handles all eight in one
    // branch. Shorthands are not in the table and give a null pointer.
    static const std::pair<const char16_t*, Length Declared::*> sides[] = {
        {u"margin-top", &Declared::top},       {u"margin-bottom", &Declared::bottom},
        {u"margin-left", &Declared::left},     {u"margin-right", &Declared::right},
        {u"padding-top", &Declared::padTop},   {u"padding-bottom", &Declared::padBottom},
        {u"padding-left", &Declared::padLeft}, {u"padding-right", &Declared::padRight},
    };
    for (const auto& [property, side] : sides)
        if (name == QStringView(property))
            return side;
    return nullptr;
}

unsigned lineType(QStringView name)
{
    if (is(name, u"proportional"))
        return kLineProportional;
    if (is(name, u"fixed") || is(name, u"minimum"))
        return kLineFixed;
    if (is(name, u"line-distance"))
        return kLineDistance;
    // A word that is none of the types above counts as a single line.
    return kLineSingle;
}

// Where a style sheet's text goes on: past a quoted string from its quote;
// a string ends at its line's end, as the style scanner ends it.
qsizetype pastString(QStringView css, qsizetype i)
{
    const QChar quote = css[i];
    for (++i; i < css.size(); ++i) {
        // The character after a backslash is skipped, so an escaped quote does not end the string.
        if (css[i] == u'\\')
            ++i;
        else if (css[i] == quote)
            return i + 1;
        else if (css[i] == u'\n')
            return i;
    }
    return css.size();
}

// The sheet with each comment a blank, as the style scanner reads it; a
// comment that never ends is kept as text.
QString withoutComments(QStringView css)
{
    QString out;
    out.reserve(css.size());
    qsizetype i = 0;
    while (i < css.size()) {
        if (css[i] == u'"' || css[i] == u'\'') {
            const qsizetype end = pastString(css, i);
            out += css.mid(i, end - i);
            i = end;
        } else if (css[i] == u'/' && i + 1 < css.size() && css[i + 1] == u'*') {
            const qsizetype end = css.indexOf(u"*/", i + 2);
            if (end < 0) {
                out += css.mid(i);
                break;
            }
            out += u' ';
            i = end + 2;
        } else {
            out += css[i++];
        }
    }
    return out;
}

// Where the block opened at open ends (at its closing brace, or the sheet's end).
qsizetype blockEnd(QStringView css, qsizetype open)
{
    // The brace at open is counted first, so depth returns to 0 at its own partner: in "{a{b}c}"
    // the brace at 4 leaves depth 1 and the one at 6 ends the block. Braces inside strings are not
    // counted.
    int depth = 0;
    for (qsizetype i = open; i < css.size();) {
        const QChar c = css[i];
        if (c == u'"' || c == u'\'') {
            i = pastString(css, i);
            continue;
        }
        if (c == u'{')
            ++depth;
        else if (c == u'}' && --depth == 0)
            return i;
        ++i;
    }
    return css.size();
}

// The selectors of a rule, split at the commas between them.
QList<QStringView> selectorList(QStringView selectors)
{
    QList<QStringView> list;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= selectors.size(); ++i) {
        // A comma is imagined after the last character, so the last selector is stored by the same
        // branch as the others.
        const QChar c = i < selectors.size() ? selectors[i] : QChar(u',');
        if (c == u'[' || c == u'(')
            ++depth;
        else if (c == u']' || c == u')')
            --depth;
        else if (c == u',' && depth <= 0) {
            list << selectors.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    return list;
}

bool nameCharacter(QChar c) { return c.isLetterOrNumber() || c == u'-' || c == u'_' || c.unicode() > 127; }

}  // namespace

// What a selector's last compound asks of an element: its name and classes,
// in lower case. An id, attribute or pseudo-class is taken as met; a
// spelling this reading is not sure of asks for nothing, so that the rule
// may match any element.
SheetSubject subjectOf(QStringView selector)
{
    if (selector.contains(u'\\') || selector.contains(u'|'))
        return {};
    int depth = 0;
    qsizetype begin = 0;
    // Each blank or combinator outside brackets moves begin on, so only the last compound is left.
    // The selector must come trimmed, as selectorList gives it: a blank at its end would leave an
    // empty compound that fits any element.
    for (qsizetype i = 0; i < selector.size(); ++i) {
        const QChar c = selector[i];
        if (c == u'[' || c == u'(')
            ++depth;
        else if (c == u']' || c == u')')
            --depth;
        else if (depth <= 0 && (c.isSpace() || c == u'>' || c == u'+' || c == u'~'))
            begin = i + 1;
    }
    // From "div > P.Tip.big:hover" this is "P.Tip.big:hover", which gives the tag "p" and the
    // classes "tip" and "big"; the hover part is passed over.
    const QStringView compound = selector.mid(begin);
    SheetSubject subject;
    qsizetype i = 0;
    while (i < compound.size() && nameCharacter(compound[i]))
        ++i;
    if (i > 0 && !compound[0].isLetter())
        return {};
    subject.tag = compound.left(i).toString().toLower();
    if (i < compound.size() && compound[i] == u'*' && i == 0)
        ++i;
    while (i < compound.size()) {
        const QChar mark = compound[i++];
        const qsizetype start = i;
        if (mark == u'.' || mark == u'#' || mark == u':') {
            while (i < compound.size() && (nameCharacter(compound[i]) || (mark == u':' && compound[i] == u':')))
                ++i;
            if (mark == u'.' && i > start)
                subject.classes << compound.mid(start, i - start).toString().toLower();
            // The bracket of ":not(.x)" is skipped up to the first closing one. With a bracket
            // nested inside, a closing one is left over, which the loop meets as an unknown mark,
            // and the subject then asks for nothing.
            if (mark == u':' && i < compound.size() && compound[i] == u'(')
                i = std::max(compound.indexOf(u')', i), i) + 1;
        } else if (mark == u'[') {
            const qsizetype end = compound.indexOf(u']', i);
            i = end < 0 ? compound.size() : end + 1;
        } else {
            return {};
        }
        // A mark with no name after it, as in "p.", is not a spelling this reading knows.
        if (i == start)
            return {};
    }
    return subject;
}

// A quick count made without reading the declarations: "h1, p > b {" adds two rules, one for the
// brace and one for the comma, and three parts. The prelude of an @ block is counted in the same
// way.
StyleSize styleSize(QStringView css)
{
    StyleSize size;
    qsizetype segment = 0;
    for (qsizetype i = 0; i <= css.size(); ++i) {
        // The semicolon imagined at the end closes the last segment; only an opening brace adds to
        // the counts.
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
        // The next prelude starts after any of the three marks, so declarations are not taken for
        // part of a selector.
        segment = i + 1;
    }
    return size;
}

std::optional<Length> cssLength(QStringView value)
{
    const std::optional<Number> n = number(value);
    if (!n)
        return std::nullopt;
    // A number without a unit and a percentage are both taken as that many pixels: "50%" gives 50.
    if (n->unit.isEmpty() || n->unit == u"%" || is(n->unit, u"px"))
        return Length{n->value, 0};
    if (is(n->unit, u"em"))
        return Length{0, n->value};
    if (is(n->unit, u"ex"))
        return Length{0, n->value / 2};  // an x-height is below half the font's height
    return Length{};                     // Qt reads no number with another unit: nothing
}

// Gives a size from a keyword, which counts as a step, or from px or pt: "12pt" is 12 * 4 / 3 = 16
// pixels. Other units give nothing, so the font stays as it was.
std::optional<FontSize> fontSize(QStringView value)
{
    value = withoutPriority(value);
    static const std::pair<const char16_t*, int> keywords[] = {
        {u"small", -1}, {u"medium", 0}, {u"large", 1}, {u"x-large", 2}, {u"xx-large", 3},
    };
    for (const auto& [name, step] : keywords)
        if (is(value, name))
            return FontSize{fontSizeStep(step), true};
    const std::optional<Number> n = number(value);
    if (!n || !n->read)
        return std::nullopt;
    if (is(n->unit, u"px"))
        return FontSize{n->value, false};
    if (is(n->unit, u"pt"))
        return FontSize{n->value * 4.0 / 3.0, false};
    return std::nullopt;
}

double fontSizeStep(int step)
{
    // Step 0 falls on the third entry, factor 1.0. The index is held inside the table, so -2 and
    // less give 0.7, and 4 and more give 2.4.
    return kDefaultFontPx * kFontSteps[size_t(std::clamp(step + 2, 0, int(kFontSteps.size()) - 1))];
}

int fontSizeAttributeStep(const QString& value)
{
    // A signed value is a step already, while a plain one is a size with 3 as the default: "+2"
    // and "5" both give 2. Text that is no number reads as 0 and gives -3, which fontSizeStep
    // holds to its smallest entry.
    const int n = value.toInt();
    return value.startsWith(u'+') || value.startsWith(u'-') ? n : n - 3;
}

std::optional<double> numberAttribute(const QString& value)
{
    bool ok = false;
    const double n = value.toDouble(&ok);
    if (!ok || !std::isfinite(n))
        return std::nullopt;
    // As with style lengths, the sign is dropped.
    return std::abs(n);
}

void Declared::merge(const Declared& o)
{
    // The counts are added while the sizes take the larger side, because both rules are read but
    // which of them wins is not worked out here. The result does not depend on the order of
    // merging.
    count += o.count;
    if (o.stepPx)
        stepPx = std::max(stepPx.value_or(0), *o.stepPx);
    if (o.sizePx)
        sizePx = std::max(sizePx.value_or(0), *o.sizePx);
    absoluteFontPx = std::max(absoluteFontPx, o.absoluteFontPx);
    top = top.larger(o.top);
    bottom = bottom.larger(o.bottom);
    padTop = padTop.larger(o.padTop);
    padBottom = padBottom.larger(o.padBottom);
    border = border.larger(o.border);
    left = left.larger(o.left);
    right = right.larger(o.right);
    padLeft = padLeft.larger(o.padLeft);
    padRight = padRight.larger(o.padRight);
    indent = std::max(indent, o.indent);
    lineFactor = std::max(lineFactor, o.lineFactor);
    linePx = std::max(linePx, o.linePx);
    lineValue = std::max(lineValue, o.lineValue);
    lineTypes |= o.lineTypes;
    letterSpacing = std::max(letterSpacing, o.letterSpacing);
    letterSpacingEm = std::max(letterSpacingEm, o.letterSpacingEm);
    wordSpacing = std::max(wordSpacing, o.wordSpacing);
    // An unset value says nothing about floating; between two that are set, one true is enough.
    if (o.floats)
        floats = floats.value_or(false) || *o.floats;
    backgroundPicture = backgroundPicture || o.backgroundPicture;
}

// Reads a list of declarations into out and returns how many had a colon. It goes over them twice:
// first for font sizes and line height types, which the other values depend on, then for the
// values themselves.
qsizetype readDeclarations(QStringView css, Declared& out, QString& why)
{
    struct Item {
        QString name;
        // Points into css, which must live until the function returns; addToAny keeps its changed
        // copy for this reason.
        QStringView value;
    };
    std::vector<Item> items;
    for (QStringView declaration : css.tokenize(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon >= 0)
            items.push_back(
                {declaration.left(colon).trimmed().toString().toLower(), withoutPriority(declaration.mid(colon + 1))});
    }
    // The font these declarations give is what their ems are read against,
    // and a line height type given anywhere among them changes how a line
    // height is read.
    for (const Item& d : items) {
        if (d.name == u"font-size" || d.name == u"font") {
            for (QStringView w : d.name == u"font" ? words(d.value) : QList<QStringView>{d.value}) {
                if (const std::optional<FontSize> size = fontSize(w)) {
                    // Steps are left out: only sizes given in px or pt count towards
                    // absoluteFontPx.
                    if (!size->step)
                        out.absoluteFontPx = std::max(out.absoluteFontPx, size->px);
                    break;  // a font's size comes first, its line height after a slash
                }
            }
        } else if (d.name == u"-qt-line-height-type") {
            out.lineTypes |= lineType(d.value);
        }
    }
    const double emPx = out.emPx();
    const auto report = [&](QStringView name, double value, double bound, const char* unit) {
        // The first value past its limit is the one reported; later ones are still cut but leave
        // why as it is. The name is shortened to 40 characters, as it comes from the page.
        if (value > bound && why.isEmpty())
            why = QStringLiteral("its style gives %1 a value past what the view lays out (%2 %3)")
                      .arg(name.left(40).toString())
                      .arg(bound)
                      .arg(QLatin1String(unit));
        return value > bound;
    };
    // Returns the value cut to its limit, so one huge number can't swamp the sums made from it
    // later.
    const auto check = [&](QStringView name, double px, double bound, const char* unit = "pixels") {
        report(name, px, bound, unit);
        return std::min(px, bound);
    };
    const auto checkLength = [&](QStringView name, Length l) {
        // A length past the limit is replaced by plain pixels, since its em part could pass the
        // limit again against a larger font.
        return report(name, l.at(emPx), kMaxLength, "pixels") ? Length{kMaxLength, 0} : l;
    };
    for (const Item& d : items) {
        const QString& name = d.name;
        const QStringView value = d.value;
        const QList<QStringView> parts = words(value);
        // A value that is no length counts as zero, which leaves the side as it was.
        const auto one = [&]() { return checkLength(name, cssLength(value).value_or(Length{})); };
        struct Sides {
            Length *top, *right, *bottom, *left;
        };
        const auto each = [&](Sides sides) {
            // A shorthand of one to four lengths: top, right, bottom, left; a
            // missing one is its opposite's, and all are the first's.
            std::vector<Length> v;
            // Words that are not lengths drop out here, so "1px solid red" leaves the single
            // length 1px.
            for (QStringView w : parts)
                if (const std::optional<Length> l = cssLength(w))
                    v.push_back(checkLength(name, *l));
            // "10px 20px" gives 10 above and below and 20 at both sides; with a third value only
            // the bottom changes. Without sides the list is just returned, its lengths already
            // checked.
            if (sides.top && !v.empty()) {
                const Length right = v.size() >= 2 ? v[1] : v[0];
                *sides.top = sides.top->larger(v[0]);
                *sides.right = sides.right->larger(right);
                *sides.bottom = sides.bottom->larger(v.size() >= 3 ? v[2] : v[0]);
                *sides.left = sides.left->larger(v.size() >= 4 ? v[3] : right);
            }
            return v;
        };
        if (name == u"margin") {
            each({&out.top, &out.right, &out.bottom, &out.left});
        } else if (name == u"padding") {
            each({&out.padTop, &out.padRight, &out.padBottom, &out.padLeft});
        } else if (name == u"border-width" || name == u"border") {
            // The four sides go into locals, as only the larger of top and bottom is kept: borders
            // count towards height alone.
            Length top, right, bottom, left;
            each({&top, &right, &bottom, &left});
            out.border = out.border.larger(top).larger(bottom);
        } else if (Length Declared::*side = oneSide(name)) {
            out.*side = (out.*side).larger(one());
        } else if (name.startsWith(u"border-") || name.startsWith(u"margin-") || name.startsWith(u"padding-")) {
            // Reached by names that are no shorthand and not in oneSide's table. Their lengths are
            // all checked against the limit, but only the top and bottom borders are kept.
            const std::vector<Length> v = each({});
            if (name == u"border-top" || name == u"border-bottom" || name == u"border-top-width" ||
                name == u"border-bottom-width")
                for (const Length& l : v)
                    out.border = out.border.larger(l);
        } else if (name == u"text-indent") {
            // Qt reads pixels only; the indent is the first line's alone.
            if (const std::optional<Number> n = number(value); n && is(n->unit, u"px"))
                check(name, n->value, kMaxLength);
        } else if (name == u"letter-spacing") {
            // Pixels, or ems as a share of the element's own font; Qt ignores the rest.
            if (const std::optional<Number> n = number(value)) {
                if (is(n->unit, u"px"))
                    out.letterSpacing = check(name, n->value, kMaxLength);
                else if (is(n->unit, u"em"))
                    out.letterSpacingEm = check(name, n->value * kDefaultFontPx, kMaxLength) / kDefaultFontPx;
            }
        } else if (name == u"word-spacing") {
            // Spacing between words is taken in pixels only; another unit leaves it unset.
            if (const std::optional<Number> n = number(value); n && is(n->unit, u"px"))
                out.wordSpacing = check(name, n->value, kMaxLength);
        } else if (name == u"font-size" || name == u"font") {
            for (QStringView w : name == u"font" ? parts : QList<QStringView>{value}) {
                if (const std::optional<FontSize> size = fontSize(w)) {
                    std::optional<double>& px = size->step ? out.stepPx : out.sizePx;
                    px = std::max(px.value_or(0), check(name, size->px, kMaxFontSize));
                    break;
                }
            }
        } else if (name == u"line-height") {
            // Without a line height type, "20px" becomes a height in pixels, while "1.5" and
            // "150%" both become the factor 1.5.
            double n = 0;
            const LineUnit unit = lineUnit(value, n);
            if (unit == LineUnit::None)
                continue;  // em, pt, normal: Qt keeps the single line
            if (out.lineTypes == 0 && unit == LineUnit::Pixels) {
                out.linePx = std::max(out.linePx, check(name, n, kMaxLength));
            } else if (out.lineTypes == 0) {
                const double factor = unit == LineUnit::Percent ? n / 100 : n;
                out.lineFactor = std::max(out.lineFactor, check(name, factor, kMaxLineFactor, "times the font"));
            } else {
                // With a type, the number is the type's: a percentage, or pixels.
                if (out.lineTypes & kLineProportional)
                    check(name, n / 100, kMaxLineFactor, "times the font");
                if (out.lineTypes & (kLineFixed | kLineDistance))
                    check(name, n, kMaxLength);
            }
            // The bare number is kept even when no type stands beside it, because applyDeclared
            // also joins it with a type the box got from another rule.
            out.lineValue = std::max(out.lineValue, std::min(n, kMaxLength));
        } else if (name == u"-qt-block-indent" || name == u"-qt-list-indent") {
            bool ok = false;
            const double steps = value.toDouble(&ok);
            if (ok)
                out.indent = std::max(out.indent, 40 * check(name, std::abs(steps), kMaxIndentSteps, "steps"));
        } else if (name.startsWith(u"background")) {
            out.backgroundPicture = out.backgroundPicture || value.contains(u"url(", Qt::CaseInsensitive);
        } else if (name == u"float") {
            // "none" and other words store false, which differs from not being given:
            // applyDeclared then switches off a float set earlier.
            out.floats =
                value.compare(u"left", Qt::CaseInsensitive) == 0 || value.compare(u"right", Qt::CaseInsensitive) == 0;
        }
    }
    if (out.stepPx)
        out.sizePx.reset();  // the step holds over a size given with it
    return qsizetype(items.size());
}

// Adds what was declared to a box that inheritedBox has started. Margins, paddings and indents add
// up, while font, line height and spacing replace what was inherited. It can run more than once on
// a box, for sheets and then for a style of its own.
void applyDeclared(const Declared& d, double emPx, Box& box)
{
    // A step holds over any px or pt size, given with it or inside it; where
    // rules of both may match, the larger is taken and later sizes still count.
    const std::optional<double> size = box.fontStepped ? std::nullopt : d.sizePx;
    if (d.stepPx || size)
        box.fontPx = std::max(d.stepPx.value_or(0), size.value_or(0));
    // With both a step and a size merged from different rules, the box is not marked as stepped,
    // so a size given later still counts.
    box.fontStepped = box.fontStepped || (d.stepPx && !d.sizePx);
    const double padding = d.padTop.at(emPx) + d.padBottom.at(emPx);
    const double border = d.border.at(emPx);
    box.vertical += d.top.at(emPx) + d.bottom.at(emPx) + padding;
    // Border is one width, the larger of top and bottom, so it counts twice: paddings of 4 and 4
    // with a border of 1 add 10.
    box.cellVertical += padding + 2 * border;
    box.border = std::max(box.border, border);
    box.horizontal += d.left.at(emPx) + d.right.at(emPx) + d.indent;
    // Side padding is added for cells only, while padding above and below also went into the box's
    // own height.
    box.cellHorizontal += d.padLeft.at(emPx) + d.padRight.at(emPx);
    // A type and its number may come from different calls, so the types seen so far are kept in
    // the box.
    const unsigned types = d.lineTypes | box.lineTypes;
    box.lineTypes = types;
    // Zero means that nothing was given, and the inherited value stays.
    if (d.lineFactor > 0)
        box.lineFactor = d.lineFactor;
    if (d.linePx > 0)
        box.linePx = d.linePx;
    // The same number is read by each type that may apply: 150 is a factor of 1.5 when
    // proportional, 150 pixels when fixed, and a gap of 150 pixels as a line distance.
    if (types != 0 && d.lineValue > 0) {
        if (types & kLineProportional)
            box.lineFactor = std::max(box.lineFactor, d.lineValue / 100);
        if (types & kLineFixed)
            box.linePx = std::max(box.linePx, d.lineValue);
        if (types & kLineDistance)
            box.lineGap = std::max(box.lineGap, d.lineValue);
    }
    if (d.letterSpacing > 0)
        box.letterSpacing = d.letterSpacing;
    if (d.letterSpacingEm > 0)
        box.letterSpacingEm = d.letterSpacingEm;
    if (d.wordSpacing > 0)
        box.wordSpacing = d.wordSpacing;
    if (d.floats)
        box.floats = *d.floats;
    box.backgroundPicture = box.backgroundPicture || d.backgroundPicture;
}

// Font, line height and spacing pass from parent to child. Margins, borders, floats and background
// pictures do not, and start at the box's own defaults. Line height types are not passed on
// either, only the values they led to.
Box inheritedBox(const QString& tag, const Box& parent)
{
    const Box& p = parent;
    Box b;
    b.fontPx = p.fontPx;
    b.fontStepped = p.fontStepped;
    b.lineFactor = p.lineFactor;
    b.linePx = p.linePx;
    b.lineGap = p.lineGap;
    b.letterSpacing = p.letterSpacing;
    b.letterSpacingEm = p.letterSpacingEm;
    b.wordSpacing = p.wordSpacing;
    // tag: margins above and below, its indent, and the step of Qt's font sizes it takes
    struct Kind {
        double margins;
        double indent;
        std::optional<int> step;
    };
    static const std::map<QString, Kind> kinds{
        {"h1", {30, 0, 3}},   {"h2", {28, 0, 2}},    {"h3", {26, 0, 1}},   {"h4", {24, 0, 0}},
        {"h5", {16, 0, -1}},  {"p", {24, 0, {}}},    {"pre", {24, 0, {}}}, {"blockquote", {24, 80, {}}},
        {"ul", {24, 40, {}}}, {"ol", {24, 40, {}}},  {"dl", {16, 0, {}}},  {"dd", {0, 30, {}}},
        {"big", {0, 0, 1}},   {"small", {0, 0, -1}}, {"hr", {8, 0, {}}},
    };
    const auto k = kinds.find(tag);
    // The lookup is by exact name, so tags must come in lower case; a tag not in the table adds no
    // margins.
    if (k != kinds.end()) {
        b.vertical = k->second.margins;
        b.horizontal = k->second.indent;
        if (k->second.step) {
            // The step counts from the default font, not the parent's: h1 with step 3 is twice the
            // default, and one "big" inside another is no larger than the first.
            b.fontPx = fontSizeStep(*k->second.step);
            b.fontStepped = true;
        }
    }
    return b;
}

qsizetype applyDeclarations(QStringView css, Box& box, QString& why)
{
    // Read into a Declared of its own, so the ems here do not see the px or pt sizes of the
    // sheets.
    Declared d;
    const qsizetype count = readDeclarations(css, d, why);
    applyDeclared(d, d.emPx(), box);
    return count;
}

// For text whose selectors can't be relied on: each declaration found in it is taken to fit any
// element.
void StyleSheets::addToAny(QStringView declarations, QString& why, qsizetype& count)
{
    QString flat = declarations.toString();
    // Braces become semicolons, so "b {margin:5px}" turns into the pieces "b " and "margin:5px".
    // The first has no colon and is dropped, the second is read as usual.
    flat.replace(u'{', u';').replace(u'}', u';');
    Declared d;
    d.count = readDeclarations(flat, d, why);
    count += d.count;
    ++m_selectors;
    m_fontPx = std::max(m_fontPx, d.absoluteFontPx);
    m_any.merge(d);
    m_empty = false;
}

void StyleSheets::addRule(QStringView selectors, QStringView declarations, QString& why, qsizetype& count)
{
    if (declarations.contains(u'{')) {
        // A block inside a rule: the reader recovers in its own way; any element may take it.
        addToAny(declarations, why, count);
        return;
    }
    Declared d;
    d.count = readDeclarations(declarations, d, why);
    // Added once for the rule however many selectors it has, while each place the rule is filed
    // under keeps the full count for its own elements.
    count += d.count;
    m_fontPx = std::max(m_fontPx, d.absoluteFontPx);
    m_empty = false;
    for (QStringView selector : selectorList(selectors)) {
        ++m_selectors;
        // Sibling selectors are only counted; the rule is still filed by its last compound, as if
        // the sibling were there.
        if (selector.contains(u'+') || selector.contains(u'~'))
            ++m_siblingSelectors;
        SheetSubject subject = subjectOf(selector);
        // With no class asked for, the rule goes to its tag, or to the rules for any element when
        // there is no tag either.
        if (subject.classes.isEmpty()) {
            (subject.tag.isEmpty() ? m_any : m_byTag[subject.tag]).merge(d);
            continue;
        }
        // Kept under its first class, with what else it asks for.
        ByClass& byClass = m_byClass[subject.classes.takeFirst()];
        // The first class has been taken out by now, so a plain ".note" has nothing more to ask
        // and needs no test in applyTo.
        if (subject.tag.isEmpty() && subject.classes.isEmpty()) {
            byClass.any.merge(d);
            continue;
        }
        // Sorting gives ".a.b.c" and ".a.c.b" the same key, " b c", so they share one entry. What
        // is stored as first is then the same for both.
        subject.classes.sort();
        byClass.conditional[subject.tag + u' ' + subject.classes.join(u' ')].second.merge(d);
        byClass.conditional[subject.tag + u' ' + subject.classes.join(u' ')].first = subject;
    }
}

// Walks one level of a sheet. Start marks where the next prelude begins, and i is the reading
// place; strings are jumped over so that braces and semicolons in them do not count.
void StyleSheets::addBlock(QStringView css, QString& why, qsizetype& count)
{
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < css.size()) {
        const QChar c = css[i];
        if (c == u'"' || c == u'\'') {
            i = pastString(css, i);
        } else if (c == u';' || c == u'}') {
            // A statement (@import, @charset) or a stray brace: no rule.
            start = ++i;
        } else if (c == u'{') {
            const QStringView prelude = css.mid(start, i - start).trimmed();
            const qsizetype end = blockEnd(css, i);
            const QStringView inner = css.mid(i + 1, end - i - 1);
            // The rules of a media block are read as if it applied, whatever its condition says.
            // The contents of other @ blocks may fit any element.
            if (prelude.startsWith(u"@media", Qt::CaseInsensitive))
                addBlock(inner, why, count);
            else if (prelude.startsWith(u'@'))
                addToAny(inner, why, count);
            else
                addRule(prelude, inner, why, count);
            // For a block that never closes, end is the sheet's length, so this steps past it and
            // the loop stops.
            start = i = end + 1;
        } else {
            ++i;
        }
    }
}

qsizetype StyleSheets::add(QStringView css, QString& why)
{
    qsizetype count = 0;
    // The text without comments lives until this statement ends, which is long enough: the rules
    // store strings and numbers of their own, not views into it.
    addBlock(withoutComments(css), why, count);
    return count;
}

// Gathers the rules that may match the element, applies them to the box as one, and returns how
// many declarations they held. The tag must be in lower case, as the rules are filed that way.
qsizetype StyleSheets::applyTo(const QString& tag, const QString& classAttribute, Box& box) const
{
    if (m_empty)
        return 0;
    Declared d = m_any;
    const auto rules = m_byTag.find(tag);
    if (rules != m_byTag.end())
        d.merge(rules->second);
    if (!m_byClass.empty() && !classAttribute.isEmpty()) {
        // Class names are compared in lower case, as subjectOf stores them, so "Note" finds the
        // rule for ".note".
        const QStringList classes = classAttribute.simplified().toLower().split(u' ', Qt::SkipEmptyParts);
        for (const QString& c : classes) {
            const auto found = m_byClass.find(c);
            if (found == m_byClass.end())
                continue;
            d.merge(found->second.any);
            // For class "note big", the rule ".note.big" is found under "note" and taken because
            // "big" is there too; "p.note" is taken only when the tag is p.
            for (const auto& [key, rule] : found->second.conditional) {
                const SheetSubject& subject = rule.first;
                if ((subject.tag.isEmpty() || subject.tag == tag) &&
                    std::all_of(subject.classes.begin(), subject.classes.end(),
                                [&](const QString& other) { return classes.contains(other); }))
                    d.merge(rule.second);
            }
        }
    }
    // The largest px or pt size found in the sheets goes along, since the rule that sets an
    // element's font need not be the one that gives its ems.
    applyDeclared(d, d.emPx(m_fontPx), box);
    return d.count;
}

Declared StyleSheets::largest() const
{
    // Merges the whole of the sheets without asking what could match together, so no single
    // element can get larger values from them.
    Declared all = m_any;
    for (const auto& [tag, d] : m_byTag)
        all.merge(d);
    for (const auto& [name, byClass] : m_byClass) {
        all.merge(byClass.any);
        for (const auto& [key, rule] : byClass.conditional)
            all.merge(rule.second);
    }
    all.absoluteFontPx = std::max(all.absoluteFontPx, m_fontPx);
    return all;
}

}  // namespace help::measure
