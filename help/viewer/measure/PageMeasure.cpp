#include "help/viewer/measure/PageMeasure.h"

#include "help/engine/HtmlTokens.h"
#include "help/viewer/measure/MeasureBounds.h"
#include "help/viewer/measure/MeasureStyle.h"
#include "help/viewer/measure/MeasureText.h"
#include "help/viewer/measure/PageDocument.h"
#include "help/viewer/measure/PageTree.h"

#include <algorithm>

namespace help {

using namespace measure;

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
    PageMeasure m;
    const PageTree tree = readPageTree(read, m);
    if (m.refusal.isEmpty())
        weighDocument(tree, m);
    return m;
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

QString measureLinkedStyleSheet(QStringView css, const PageMeasure& page)
{
    StyleSheets sheets;
    QString why;
    // Its size draws on the view's budget for sheets.
    sheets.add(css, why);
    if (!why.isEmpty())
        return why;
    const Declared all = sheets.largest();
    // Qt's own line height types read a line height's number as pixels the
    // page's measure could not foresee.
    if (all.lineTypes != 0)
        return QStringLiteral("it uses the view's own style property -qt-line-height-type");
    const double emPx = all.emPx(page.sheetFontPx);
    const double padding = all.padTop.at(emPx) + all.padBottom.at(emPx);
    const double vertical = all.top.at(emPx) + all.bottom.at(emPx) + padding;
    const double cellVertical = padding + 2 * all.border.at(emPx);
    const double spacing =
        std::max({all.letterSpacing + all.letterSpacingEm * kDefaultFontPx, all.wordSpacing, all.linePx});
    if (vertical > kMaxLinkedSheetVertical || cellVertical > kMaxLinkedSheetVertical ||
        std::max(all.stepPx.value_or(0), all.sizePx.value_or(0)) > kMaxLinkedSheetFont ||
        all.lineFactor > kMaxLinkedSheetLineFactor || spacing > kMaxLinkedSheetSpacing)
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
