#pragma once

// Where a measure is held to the bounds of PageMeasure.h: the first bound
// it is past, in the order the checks run, as the message the window shows.

#include "help/viewer/measure/PageMeasure.h"

#include <QString>

namespace help::measure {

QString overBounds(const PageMeasure& m);

}  // namespace help::measure
