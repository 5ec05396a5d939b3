#pragma once

// Where a measure is held to the bounds of PageMeasure.h: the first bound
// it is past, in the order the checks run, as the message the window shows.

#include "help/viewer/measure/PageMeasure.h"

#include <QString>

namespace help::measure {

// What stops a page, in the order the checks run; empty when nothing does.
// Sets m.cost once every count is within its bound.
QString overBounds(PageMeasure& m);

}  // namespace help::measure
