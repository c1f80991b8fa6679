// The monitor page's value bars and the gauges' ring.
#include <QPainter>
#include <QRadialGradient>
#include <QtMath>

#include "catalogue.h"
#include "palette.h"
#include "shapes.h"

namespace skin {

using namespace palette;

namespace {

constexpr QSize kBar(170, 12);
constexpr QSize kRing(190, 190);
// The gauge draws its arcs on the circle in (6, 6, 178, 178): centre 95, radius 89; the track
// is 10.5 wide, so it covers radii 83.75 to 94.25.
constexpr qreal kCentre = 95.0;
constexpr qreal kArcRadius = 89.0;

void BarTrack(QPainter& p) {
    const QRectF r(0, 0, kBar.width(), kBar.height());
    Panel(p, r, 6, kGroove, kRule);
    // A thin shade under the top edge makes the groove look sunk.
    p.save();
    p.setPen(QPen(withAlpha(Qt::black, 70), 1));
    p.drawLine(QPointF(6, 1.5), QPointF(kBar.width() - 6, 1.5));
    p.restore();
}

void BarFill(QPainter& p) {
    const QRectF r(0, 0, kBar.width(), kBar.height());
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0.0, kAccentDeep);
    g.setColorAt(0.6, kAccent);
    g.setColorAt(1.0, kAccentLight);
    Panel(p, r, 6, g, withAlpha(kAccentLight, 90));
    // A highlight along the top.
    p.save();
    p.setPen(QPen(withAlpha(Qt::white, 70), 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 3), QPointF(kBar.width() - 5, 3));
    p.restore();
}

void Ring(QPainter& p, bool lit) {
    const QPointF c(kCentre, kCentre);
    p.save();
    // The groove under the gauge's arcs.
    p.setPen(Qt::NoPen);
    p.setBrush(kGroove);
    p.drawEllipse(c, 95, 95);

    // A dark, plain face for the white texts.
    QRadialGradient face(c, 82);
    face.setColorAt(0.0, lit ? QColor(0x2C, 0x37, 0x4F) : QColor(0x25, 0x2E, 0x42));
    face.setColorAt(0.85, lit ? QColor(0x22, 0x2B, 0x3F) : QColor(0x1D, 0x24, 0x35));
    face.setColorAt(1.0, lit ? QColor(0x1B, 0x22, 0x33) : QColor(0x17, 0x1D, 0x2B));
    p.setBrush(face);
    p.drawEllipse(c, 82, 82);

    // Inner rim and a faint accent glow just inside it.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(kAccent, lit ? 90 : 45), 1.2));
    p.drawEllipse(c, 80.5, 80.5);

    // Ticks every tenth of a turn, near the rim, out of the texts' way.
    for (int i = 0; i < 50; ++i) {
        const bool major = i % 5 == 0;
        const qreal a = qDegreesToRadians(i * 7.2 - 90.0);
        const qreal r1 = major ? 72.5 : 75.0;
        const qreal r2 = 77.5;
        p.setPen(QPen(major ? withAlpha(kTextSoft, 110) : withAlpha(kTextSoft, 45),
                      major ? 1.6 : 1.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(c.x() + r1 * std::cos(a), c.y() + r1 * std::sin(a)),
                   QPointF(c.x() + r2 * std::cos(a), c.y() + r2 * std::sin(a)));
    }
    // A thin line under where the caption sits, to part it from the value.
    p.setPen(QPen(withAlpha(kTextSoft, 60), 1));
    p.drawLine(QPointF(c.x() - 26, 127.5), QPointF(c.x() + 26, 127.5));
    // The track's outline, so the ring reads even before the first value.
    p.setPen(QPen(withAlpha(Qt::black, 90), 1));
    p.drawEllipse(c, kArcRadius + 6, kArcRadius + 6);
    p.restore();
}

}  // namespace

std::vector<Picture> MonitorParts() {
    return {
        Picture{QStringLiteral("Slider.png"), kBar, BarTrack},
        Picture{QStringLiteral("Slider_H.png"), kBar, BarFill},
        Picture{QStringLiteral("Progress.png"), kRing, [](QPainter& p) { Ring(p, false); }},
        Picture{QStringLiteral("Progress_H.png"), kRing, [](QPainter& p) { Ring(p, true); }},
    };
}

}  // namespace skin
