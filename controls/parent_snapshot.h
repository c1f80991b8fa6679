// What a control's parent paints beneath it, captured once so that the control can show it
// behind its own drawing without asking the parent to paint again.
#pragma once

#include <QImage>

class QWidget;

namespace tqv {

// The parent's own painting (its background and its paint handler, none of its other children)
// under `widget`'s rectangle, at `ratio` device pixels per logical pixel. Transparent where the
// parent paints nothing; fully transparent without a parent.
QImage ParentPaintingBeneath(QWidget& widget, qreal ratio);

// Whether every pixel of `image` has alpha 255.
bool IsOpaque(const QImage& image);

}  // namespace tqv
