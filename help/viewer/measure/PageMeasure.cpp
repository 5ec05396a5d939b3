/*
 * Turns a page or a text file into counts and decides from them whether it may be shown without a
 * check. For a page, the tree is read first, then weighed as a document, both filling the same
 * PageMeasure, and quickCost() adds the counts up last. A non-empty notQuick stops the work early,
 * so the counts may then be partial and whyNotCheap() gives that reason before it looks at any
 * number.
 */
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

PageMeasure measurePage(QStringView html, QStringView linkedCss)
{
    // Two style properties of Qt's own make the view build a table as a plain
    // frame, or skip what follows a paragraph, in ways this measure does not follow.
    for (const char* property : {"-qt-table-type", "-qt-paragraph-type"}) {
        // Naming the property anywhere in the page is enough, even in its plain text.
        if (html.contains(QLatin1String(property), Qt::CaseInsensitive)) {
            PageMeasure m;
            m.notQuick = QStringLiteral("it uses the view's own style property %1").arg(QLatin1String(property));
            return m;
        }
    }
    const QString read = htmlAsQtReadsIt(html.toString());
    PageMeasure m;
    const PageTree tree = readPageTree(read, m, linkedCss);
    // Reading the tree can already set notQuick; the document is then not weighed, and the cost
    // covers just what was counted so far.
    if (m.notQuick.isEmpty())
        weighDocument(tree, m);
    m.cost = quickCost(m);
    return m;
}

double quickCost(const PageMeasure& m)
{
    // A count at its one-second figure adds 1.0, so a single linear count uses up kQuickBudget at
    // 40% of that figure.
    const auto share = [](double count, double second) { return count / second; };
    const auto squared = [](double count, double second) { return (count / second) * (count / second); };
    // A nesting depth of 3,000 adds (3000 / 6000)^2 = 0.25. A narrowest line of 110 pixels makes
    // run work count 440 / 110 = 4 times, and the outer max keeps it from counting less than once.
    // Tables 14 deep add 2^14 / 2^16 = 0.25 and 15 deep 0.5, already over the budget; the clamp
    // keeps the shift in range.
    double cost =
        share(double(m.weight), kMaxPageWeight) + share(double(m.characters), kMaxPageCharacters) +
        share(double(m.styleWork), kMaxStyleWork) +
        share(double(m.runWork), kMaxRunWork) * std::max(1.0, kMeasureWidth / std::max(m.narrowestLine, 1.0)) +
        share(double(m.pictureWork), kMaxPictureWork) + share(double(m.floats), kMaxFloats) +
        share(double(m.backgroundPictures), kMaxBackgroundPictures) +
        share(double(m.attributeCharacters), kMaxAttributeCharacters) +
        share(double(m.declarations), 25 * kMaxPageDeclarations) +
        share(double(m.listItemsSquared), double(kMaxListItems) * kMaxListItems) +
        squared(double(m.depth), kNestingSecond) + squared(double(m.distinctNames), kMaxDistinctNames) +
        share(double(qsizetype(1) << std::clamp(m.tableDepth, 0, 40)), double(qsizetype(1) << kMaxTableNesting));
    // Each factor is converted to double before multiplying, so large counts can't overflow an
    // integer. 5,000 floats with 10,000 characters give 5e7 / 5e7 = 1.0.
    cost += share(double(m.floats) * double(m.characters), kFloatCharacterSecond) +
            share(double(m.matchedDeclarations), kMatchedDeclarationSecond) +
            share(double(m.siblingSelectors) * double(m.widestParent) * double(m.widestParent), kSiblingSecond) +
            share(double(m.longestAttribute) * double(m.weight), kAttributePieceSecond) +
            share(double(m.classCharacters) * double(m.selectors), kClassSelectorSecond) +
            share(double(m.dictionaryCharacters), kDictionaryCharacterSecond);
    return cost;
}

QString whyNotCheap(const PageMeasure& m)
{
    if (!m.notQuick.isEmpty())
        return m.notQuick;
    if (m.imports)
        return QStringLiteral("it imports style sheets");
    // Half the bound is 1,000,000 pixels, stricter than kMaxPageHeight itself.
    if (m.height > kMaxPageHeight / 2)
        return QStringLiteral("it may be taller than the quick road proves the view lays out");
    if (m.cost > kQuickBudget)
        return QStringLiteral(
                   "its counts and their products could cost the layout %1 of a second, more than the "
                   "quick road allows (%2)")
            .arg(m.cost, 0, 'f', 2)
            .arg(kQuickBudget);
    return QString();
}

PageMeasure measureText(QStringView text)
{
    PageMeasure m;
    TextWeigher weigher(m);
    // Text with two line ends has three lines, so weight and blocks are both 3, and empty text
    // still counts as one.
    m.weight = 1 + weigher.text(text, 1, true);
    m.blocks = m.weight;
    if (m.weight > kMaxPageWeight)
        m.notQuick = QStringLiteral("it has more lines than the view lays out (%1)").arg(kMaxPageWeight);
    else
        m.notQuick = overBounds(m);
    m.cost = quickCost(m);
    return m;
}

}  // namespace help
