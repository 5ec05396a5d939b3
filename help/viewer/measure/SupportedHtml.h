#pragma once

// The measure's reading of the elements in the one table of what Qt's
// reader supports (supportedHtml(), SupportedHtml.cpp): a tag's kind and
// display come from its row there, and what an element of a kind may hold
// and sit in follows from its kind as the reader's rules have it.

#include "help/viewer/measure/PageMeasure.h"

#include <QString>

namespace help::measure {

using Kind = Supported::ElementKind;
using Display = Supported::Display;

// The table's row for a tag name, or nothing: any other name is an inline
// element of no kind.
const Supported* lookUpTag(const QString& name);

// Elements that hold nothing: what follows them is their sibling.
bool hasNoChildren(Kind k);

// Where the reader lets an element stand; elsewhere it climbs to an ancestor that takes it.
bool allowedIn(Kind k, Kind parent);

}  // namespace help::measure
