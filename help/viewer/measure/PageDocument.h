#pragma once

// The document the view builds from a page's tree, weighed as it is built:
// walking the tree in document order with the builder's cursor, it counts
// the tables (their grids, and the frames they and floating pictures nest
// in), lists and their items, paragraphs, the text of each paragraph (see
// MeasureText.h) and the page's height (see PageHeight.h), and holds the
// measure to its bounds after every element.

#include "help/viewer/measure/PageMeasure.h"
#include "help/viewer/measure/PageTree.h"

namespace help::measure {

void weighDocument(const PageTree& tree, PageMeasure& out);

}  // namespace help::measure
