#pragma once

// What the measure reads of a page's style: the lengths its declarations,
// sheets and elements give, each checked against its bound as Qt would read
// it (or larger), with what adds to the page's height, and how many
// selectors its sheets give the matcher. Kept apart from the text weigher:
// lengths never end a run.

#include <QString>
#include <QStringView>

#include <algorithm>
#include <optional>

namespace help::measure {

// Selectors in a style sheet, roughly as the matcher walks them: each
// compound selector, and each rule once per ancestor level.
struct StyleSize {
    qsizetype parts = 0;
    qsizetype rules = 0;
};

StyleSize styleSize(QStringView css);

// Pixels the layout gives a length, read at least as large as Qt reads it: a
// number, then px, pt (4/3), em or ex (the font's height), % (of the view's
// width) or a unit Qt does not read (taken as pixels). Nothing for no number.
std::optional<double> pixels(QStringView value, double fontPx);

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

// The lengths an element inherits from its parent's, and those Qt gives
// its tag.
Box inheritedBox(const QString& tag, const Box& parent);

// Reads style declarations ("name: value; ..."), checks each length against
// its bound and applies it to box. Returns the declarations read; sets why
// when one is past its bound.
qsizetype applyDeclarations(QStringView css, Box& box, QString& why);

// The declarations of a style sheet's rules: the parts between braces.
qsizetype sheetDeclarations(QStringView css, SheetLengths& sheet, QString& why);

}  // namespace help::measure
