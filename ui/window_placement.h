// Where the main window goes on the screens: the arithmetic alone, on rectangles, so that it can
// be checked case by case without a screen.
//
// The window (1049 x 600) is larger than some screens. Its Set, Min and Close buttons sit at its
// top right and its drag band is its top 36 rows, so the top right corner is what must stay in
// reach: where the area is narrower than the window, the window's right edge goes to the area's
// right edge (the drag band, on screen, then reaches the rest), and the window never starts above
// the area's top.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace tqv {

// The window's top-left corner when it is revealed in `area` (a screen's available area):
// centred; right-aligned where the area is narrower than the window; at the area's top where it
// is lower. The centring divisions truncate toward zero.
QPoint RevealedPosition(QSize window, const QRect& area);

// `frame` moved as little as possible so that it lies inside `area`, with the same rules where
// it cannot fit: its right edge on the area's right edge, its top on the area's top. A window
// already inside stays where it is.
QPoint ClampedPosition(const QRect& frame, const QRect& area);

// Where a dragged window may go: `frame` (at the place the drag asks for) moved as little as
// possible so that its drag band, the top `band` rows, lies on one of `areas` by its whole height
// and at least `grip` pixels of its width (all of it where narrower). The area chosen is the one
// the band overlaps most, else the nearest one. No area: unchanged.
QPoint DragPosition(const QRect& frame, int band, int grip, const QList<QRect>& areas);

}  // namespace tqv
