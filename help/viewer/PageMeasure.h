#pragma once

// The page measure lives in its own library (help/viewer/measure/); the
// view, its tests and the page generator reach it through this name.

#include "help/viewer/measure/PageMeasure.h"
