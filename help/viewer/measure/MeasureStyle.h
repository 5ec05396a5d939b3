#pragma once

// What the measure reads of a page's style: the lengths its declarations,
// sheets and elements give, each read as Qt's reader reads it (or larger)
// and checked against its bound, with what adds to the page's height, and
// how many selectors its sheets give the matcher. Kept apart from the text
// weigher: lengths never end a run.
//
// Qt's reader (6.4) takes few relative lengths, and none of them relative
// to the parent: a font size is px or pt, or one of the keywords small to
// xx-large, a step of the default font (em, ex, %, a bare number, smaller,
// larger, x-small and xx-small are ignored); a margin, padding or border in
// em or ex is the height of the font the same declarations give (or of the
// default font), a percentage is that many pixels, and points are nothing;
// letter-spacing in em is a share of the element's own font; a line height
// is a factor (a number, or a percentage) or pixels.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <map>
#include <optional>

namespace help::measure {

// Selectors in a style sheet, roughly as the matcher walks them: each
// compound selector, and each rule once per ancestor level.
struct StyleSize {
    qsizetype parts = 0;
    qsizetype rules = 0;
};

StyleSize styleSize(QStringView css);

// The font the measure takes for the view's default, in pixels: at least
// what the view's default font is (9 points, 12 pixels, on the desktops
// the program runs on). A line is 1.25 times its font, an em of a length too.
constexpr double kDefaultFontPx = 16;
constexpr double kLineFactor = 1.25;

// A margin, padding or border as Qt's style reader takes it: pixels, a bare
// number or a percentage as that many pixels, em and ex as the height of
// the font its declarations give; points and other units as nothing.
struct Length {
    double px = 0;
    double em = 0;
    double at(double emPx) const { return px + em * emPx; }
    Length larger(const Length& o) const { return {std::max(px, o.px), std::max(em, o.em)}; }
};
std::optional<Length> cssLength(QStringView value);

// A font size as Qt's reader takes it, in pixels: px, pt (4/3), or a
// keyword from small to xx-large (a step of the default font); nothing for
// what it ignores.
struct FontSize {
    double px = 0;
    bool step = false;
};
std::optional<FontSize> fontSize(QStringView value);

// The size a step of Qt's seven font sizes gives (-3 to +3 about the
// default; <font size>, big, small, the headings and the keywords): the
// default font scaled, whatever the parent's font.
double fontSizeStep(int step);
// The step a <font size> value gives, as Qt's reader reads it.
int fontSizeAttributeStep(const QString& value);

// The kinds of -qt-line-height-type, as bits: with one, a line-height's
// number is read as that kind's, never as a factor.
enum LineType : unsigned {
    kLineProportional = 1,  // a percentage of the line
    kLineFixed = 2,         // fixed or minimum: pixels
    kLineDistance = 4,      // pixels added to the line
    kLineSingle = 8,        // any other name: the line height is not read
};

// The pixels a length attribute (a plain number, as Qt's reader requires
// of width and height of pictures, and of border, cellpadding and
// cellspacing of tables) gives; nothing for any other value, which Qt ignores.
std::optional<double> numberAttribute(const QString& value);

// One element's lengths, as far as the height and the bounds need them; the
// font and line height are inherited as Qt inherits them.
struct Box {
    double fontPx = kDefaultFontPx;
    double lineFactor = 1;
    double linePx = 0;
    double lineGap = 0;  // added to each line (a line-distance line height)
    double letterSpacing = 0;
    double letterSpacingEm = 0;  // a share of the font, added to each letter
    double wordSpacing = 0;
    double vertical = 0;  // its own margins, paddings and declared height
    double cellPadding = 0;
    double cellSpacing = 2;
    double border = 0;
    double cellVertical = 0;  // a cell's own padding and borders
    // What it takes from the width its lines are laid out in: margins left
    // and right, indents (a blockquote's, a list's, 40 pixels a step); a
    // cell's own paddings. Past the width, Qt lays out a word or a letter a line.
    double horizontal = 0;
    double cellHorizontal = 0;
    // A table's or cell's width attribute: pixels, or a percentage of the
    // width around it; below zero when there is none.
    double widthAttribute = -1;
    bool widthPercent = false;
    unsigned lineTypes = 0;  // the -qt-line-height-type its style sheets give it
    // Its font is a step of the default (a heading, big, small, <font size>
    // or a size keyword): Qt keeps that step over any px or pt size given
    // it or its content; only another step changes it.
    bool fontStepped = false;
    bool floats = false;
    bool declaredHeight = false;
    bool backgroundPicture = false;
    double declaredWidth = 0;
    double lineHeight() const { return std::max({fontPx * kLineFactor * lineFactor, linePx, 1.0}) + lineGap; }
    double letterAdvance() const { return fontPx + letterSpacing + letterSpacingEm * fontPx; }
};

// The lengths an element inherits from its parent's, and those Qt gives
// its tag (margins, and the font step of a heading, big or small).
Box inheritedBox(const QString& tag, const Box& parent);

// What a set of declarations gives an element (a style attribute, or the
// rules of the page's sheets that may match it), the largest of each where
// several give one.
struct Declared {
    std::optional<double> stepPx;  // a step of the default font: it holds over any px or pt size
    std::optional<double> sizePx;  // a px or pt size given without a step
    double absoluteFontPx = 0;     // the largest px or pt size: an em of a length is its height
    Length top, bottom, padTop, padBottom, border;
    Length left, right, padLeft, padRight;
    double indent = 0;  // -qt-block-indent and -qt-list-indent, in pixels
    double lineFactor = 0;
    double linePx = 0;
    double lineValue = 0;  // the number of its line-height, for a -qt-line-height-type given elsewhere
    unsigned lineTypes = 0;
    double letterSpacing = 0;
    double letterSpacingEm = 0;
    double wordSpacing = 0;
    std::optional<bool> floats;
    bool backgroundPicture = false;
    qsizetype count = 0;  // the declarations read, in all the rules merged here

    void merge(const Declared& o);
    // The pixels of an em of its lengths, given the largest font other
    // declarations matched with these may give.
    double emPx(double otherFontPx = 0) const
    {
        return kLineFactor * std::max({kDefaultFontPx, absoluteFontPx, otherFontPx});
    }
};

// Reads style declarations ("name: value; ..."), checking each value
// against its bound. Returns the declarations read; sets why when one is
// past its bound.
qsizetype readDeclarations(QStringView css, Declared& out, QString& why);

// Gives the box what the declarations give, their ems at emPx.
void applyDeclared(const Declared& d, double emPx, Box& box);

// A style attribute: reads its declarations and applies them to box.
qsizetype applyDeclarations(QStringView css, Box& box, QString& why);

// What a selector's last compound asks of an element: its tag name and
// classes (in lower case; none of either: any element).
struct SheetSubject {
    QString tag;
    QStringList classes;
};
SheetSubject subjectOf(QStringView selector);

// The page's style sheets as the elements after them meet them. Each
// rule's declarations are kept under the tag and classes its selectors end
// in (an id, attribute or pseudo-class taken as met), so each element takes
// the lengths of the rules that may match it, as Qt's matcher gives them.
class StyleSheets {
public:
    // Reads a sheet; returns its declarations; sets why when a value is past its bound.
    qsizetype add(QStringView css, QString& why);
    // What the rules that may match an element of that tag and class
    // attribute give it; returns how many declarations they hold.
    qsizetype applyTo(const QString& tag, const QString& classAttribute, Box& box) const;
    // Selectors read, and those that ask for a sibling (+ or ~): Qt's
    // matcher looks for an element's siblings among all its parent's children.
    qsizetype selectors() const { return m_selectors; }
    qsizetype siblingSelectors() const { return m_siblingSelectors; }
    // The largest of what any rule gives any element.
    Declared largest() const;
    // The largest px or pt font size a rule gives: Qt reads the ems of a
    // rule's lengths against the font any rule matched with it gives.
    double fontPx() const { return m_fontPx; }

private:
    void addBlock(QStringView css, QString& why, qsizetype& count);
    void addRule(QStringView selectors, QStringView declarations, QString& why, qsizetype& count);
    void addToAny(QStringView declarations, QString& why, qsizetype& count);

    std::map<QString, Declared> m_byTag;
    Declared m_any;  // rules that may match any element
    // Rules asking for a class, under their first: those asking no more,
    // and the others with what else they ask for.
    struct ByClass {
        Declared any;
        std::map<QString, std::pair<SheetSubject, Declared>> conditional;
    };
    std::map<QString, ByClass> m_byClass;
    double m_fontPx = 0;
    bool m_empty = true;
    qsizetype m_selectors = 0;
    qsizetype m_siblingSelectors = 0;
};

}  // namespace help::measure
