/*
 * Holds a finished PageMeasure against fixed limits and gives back the reason to refuse the page,
 * worded to follow "because". The checks run one after another and stop at the first limit passed,
 * so a page past several of them reports one. Nesting, element counts and text come first; height,
 * floats and attribute values are looked at only when those hold. No state is kept between calls.
 */
#include "help/viewer/measure/MeasureBounds.h"

namespace help::measure {

namespace {

// The bounds on what the page's lengths, floats and attribute values add up to.
QString overLengthBounds(const PageMeasure& m)
{
    // The comparisons are strict, here and in overBounds: a page exactly at a limit is still laid
    // out.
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
    // An empty string means that no limit was passed, and overBounds hands it on unchanged.
    return QString();
}

}  // namespace

QString overBounds(const PageMeasure& m)
{
    // The order of the checks decides which message a page past several limits gets, so moving one
    // changes what the user reads.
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
    if (m.runWork > kMaxRunWork)
        return QStringLiteral(
            "it has words longer than the view lays out (text without a place to break a line, "
            "or changes of format inside such text)");
    if (m.clusterMarks > kMaxClusterMarks)
        return QStringLiteral("a letter carries more accent marks than the view lays out (%1)").arg(kMaxClusterMarks);
    if (m.pictureWork > kMaxPictureWork)
        return QStringLiteral("its paragraphs hold more pictures in their text than the view lays out");
    if (m.distinctNames > kMaxDistinctNames)
        return QStringLiteral("it has more anchor names and font families than the view reads (%1)")
            .arg(kMaxDistinctNames);
    // The measure is a square, so the limit is squared for the comparison, while the message gives
    // the plain limit for one list.
    if (m.listItemsSquared > kMaxListItems * kMaxListItems)
        return QStringLiteral("its lists have more items than the view lays out (%1 in one list)").arg(kMaxListItems);
    return overLengthBounds(m);
}

}  // namespace help::measure
