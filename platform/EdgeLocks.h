#pragma once

// Edge locks of a control: a control locked left and right widens with its
// window, top and bottom grows with its height, bottom only keeps its distance
// to the bottom edge. Measured against the size the parent had when the lock
// was set (the form's design size).

#include <QFlags>
#include <QSize>

class QWidget;

namespace platform {

enum class Lock { None = 0, Left = 1, Top = 2, Right = 4, Bottom = 8 };
Q_DECLARE_FLAGS(Locks, Lock)
Q_DECLARE_OPERATORS_FOR_FLAGS(Locks)

// Parse the "LTRB" letters used in form tables ("-" or empty: no locks).
Locks locksFrom(const char* letters);

// Keep w's edges as the locks say whenever its parent resizes. designSize is
// the parent's size the geometry was given for.
void lockEdges(QWidget* w, Locks locks, QSize designSize);

}  // namespace platform
