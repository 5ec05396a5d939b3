#pragma once

// The value a page's resource is handed to Qt as, made the same way in the
// view and in the page-layout check, so that the check lays out what the
// view will: a picture decoded and converted for drawing (a blank one when
// refused or undecodable, since on a null picture Qt's image handler loads
// the name itself), a style sheet as text (empty when refused), anything
// else as bytes.

#include <QByteArray>
#include <QVariant>

namespace help::check {

QVariant resourceValue(int type, bool given, const QByteArray& data);

}  // namespace help::check
