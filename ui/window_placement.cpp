#include "ui/window_placement.h"

#include <algorithm>
#include <climits>

namespace tqv {
namespace {

// The start of a span of `length` inside [`begin`, `begin` + `room`): as near to `wanted` as
// possible; where it cannot fit, its end on the room's end (`alignEnd`) or its start on the
// room's start.
int Fit(int wanted, int length, int begin, int room, bool alignEnd) {
    if (length > room)
        return alignEnd ? begin + room - length : begin;
    return std::clamp(wanted, begin, begin + room - length);
}

// The squared distance between two rectangles (0 when they touch or overlap).
long long Distance(const QRect& a, const QRect& b) {
    const long long dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const long long dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    return dx * dx + dy * dy;
}

}  // namespace

QPoint RevealedPosition(QSize window, const QRect& area) {
    const QPoint centred(area.x() + (area.width() - window.width()) / 2,
                         area.y() + (area.height() - window.height()) / 2);
    return ClampedPosition(QRect(centred, window), area);
}

QPoint ClampedPosition(const QRect& frame, const QRect& area) {
    return {Fit(frame.x(), frame.width(), area.x(), area.width(), true),
            Fit(frame.y(), frame.height(), area.y(), area.height(), false)};
}

QPoint DragPosition(const QRect& frame, int band, int grip, const QList<QRect>& areas) {
    if (areas.isEmpty())
        return frame.topLeft();
    const QRect dragBand(frame.topLeft(), QSize(frame.width(), band));
    const QRect* chosen = nullptr;
    long long bestOverlap = 0;
    long long bestDistance = LLONG_MAX;
    for (const QRect& area : areas) {
        const QRect overlap = area.intersected(dragBand);
        const long long size = overlap.isEmpty() ? 0 : 1LL * overlap.width() * overlap.height();
        const long long distance = Distance(area, dragBand);
        if (size > bestOverlap || (bestOverlap == 0 && size == 0 && distance < bestDistance)) {
            chosen = &area;
            bestOverlap = size;
            bestDistance = distance;
        }
    }
    const QRect& area = *chosen;
    // Horizontally: at least `grip` pixels of the band (all of it where it is narrower) inside.
    const int keep = std::min({grip, frame.width(), area.width()});
    const int x =
        std::clamp(frame.x(), area.x() + keep - frame.width(), area.x() + area.width() - keep);
    // Vertically: the band's whole height inside; a lower area than the band keeps its top.
    const int y = band > area.height()
                      ? area.y()
                      : std::clamp(frame.y(), area.y(), area.y() + area.height() - band);
    return {x, y};
}

}  // namespace tqv
