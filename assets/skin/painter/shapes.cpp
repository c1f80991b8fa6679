#include "shapes.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

#include "palette.h"

namespace skin {
namespace {

QPen RoundPen(const QColor& colour, qreal width) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A square box of the given side centred in box.
QRectF Square(const QRectF& box) {
    const qreal side = std::min(box.width(), box.height());
    return QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
}

QPointF Polar(const QPointF& centre, qreal radius, qreal degrees) {
    // Degrees clockwise from twelve o'clock.
    const qreal a = qDegreesToRadians(degrees - 90.0);
    return {centre.x() + radius * std::cos(a), centre.y() + radius * std::sin(a)};
}

// A filled arrow head whose tip lies just past at, pointing along heading (degrees clockwise from
// twelve o'clock).
void ArrowHead(QPainter& p, const QPointF& at, qreal heading, qreal size, const QColor& colour) {
    const qreal a = qDegreesToRadians(heading);
    const QPointF forward(std::sin(a), -std::cos(a));
    const QPointF side(-forward.y(), forward.x());
    QPolygonF head;
    head << at + forward * size * 0.55 << at - forward * size * 0.3 + side * size * 0.5
         << at - forward * size * 0.3 - side * size * 0.5;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(head);
    p.restore();
}

// The ring around the information and help glyphs, for a glyph w wide centred on c.
void CircleOutline(QPainter& p, const QPointF& c, qreal w, const QColor& colour) {
    p.setPen(RoundPen(colour, w * 0.09));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, w * 0.42, w * 0.42);
}

}  // namespace

QRectF CircleBox(const QPointF& centre, qreal radius) {
    return QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
}

QLinearGradient Vertical(const QRectF& r, const QColor& top, const QColor& bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

QLinearGradient Horizontal(const QRectF& r, const QColor& left, const QColor& right) {
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, left);
    g.setColorAt(1, right);
    return g;
}

void Panel(QPainter& p, const QRectF& r, qreal radius, const QBrush& fill, const QColor& edge,
           qreal edgeWidth) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
    if (edge.alpha() > 0 && edgeWidth > 0) {
        const qreal h = edgeWidth / 2;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(edge, edgeWidth));
        p.drawRoundedRect(r.adjusted(h, h, -h, -h), radius - h, radius - h);
    }
    p.restore();
}

void Card(QPainter& p, const QRectF& r) {
    Panel(p, r, 12, Vertical(r, palette::kCardTop, palette::kCardBottom), palette::kCardEdge);
    // A faint light along the top edge.
    p.save();
    p.setPen(QPen(palette::withAlpha(Qt::white, 14), 1));
    p.drawLine(QPointF(r.left() + 12, r.top() + 1.5), QPointF(r.right() - 12, r.top() + 1.5));
    p.restore();
}

void HLine(QPainter& p, qreal x1, qreal x2, qreal y, const QColor& colour) {
    p.fillRect(QRectF(x1, y, x2 - x1, 1), colour);
}

void VLine(QPainter& p, qreal x, qreal y1, qreal y2, const QColor& colour) {
    p.fillRect(QRectF(x, y1, 1, y2 - y1), colour);
}

void GlyphGear(QPainter& p, const QRectF& box, const QColor& colour) {
    const QRectF s = Square(box);
    const QPointF c = s.center();
    const qreal outer = s.width() * 0.48;
    const qreal inner = s.width() * 0.36;
    QPolygonF teeth;
    for (int i = 0; i < 8; ++i) {
        const qreal a = i * 45.0;
        teeth << Polar(c, inner, a - 16) << Polar(c, outer, a - 9) << Polar(c, outer, a + 9)
              << Polar(c, inner, a + 16);
    }
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addPolygon(teeth);
    path.closeSubpath();
    const qreal hole = s.width() * 0.15;
    path.addEllipse(c, hole, hole);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
    p.restore();
}

void GlyphMinus(QPainter& p, const QRectF& box, const QColor& colour) {
    const QRectF s = Square(box);
    p.save();
    p.setPen(RoundPen(colour, s.width() * 0.12));
    p.drawLine(QPointF(s.left() + s.width() * 0.18, s.center().y()),
               QPointF(s.right() - s.width() * 0.18, s.center().y()));
    p.restore();
}

void GlyphCross(QPainter& p, const QRectF& box, const QColor& colour) {
    const QRectF s = Square(box).adjusted(box.width() * 0.2, box.width() * 0.2, -box.width() * 0.2,
                                          -box.width() * 0.2);
    p.save();
    p.setPen(RoundPen(colour, box.width() * 0.12));
    p.drawLine(s.topLeft(), s.bottomRight());
    p.drawLine(s.topRight(), s.bottomLeft());
    p.restore();
}

void GlyphRefresh(QPainter& p, const QRectF& box, const QColor& colour) {
    const QRectF s = Square(box);
    const QPointF c = s.center();
    const qreal r = s.width() * 0.32;
    const qreal w = s.width() * 0.11;
    p.save();
    p.setPen(RoundPen(colour, w));
    p.setBrush(Qt::NoBrush);
    const QRectF ring = CircleBox(c, r);
    p.drawArc(ring, 50 * 16, 290 * 16);
    // The arc runs counter-clockwise from two o'clock round to one; the head at its end.
    ArrowHead(p, Polar(c, r, 40), -50, s.width() * 0.26, colour);
    p.restore();
}

void GlyphPower(QPainter& p, const QRectF& box, const QColor& colour) {
    const QRectF s = Square(box);
    const QPointF c = s.center() + QPointF(0, s.width() * 0.04);
    const qreal r = s.width() * 0.34;
    p.save();
    p.setPen(RoundPen(colour, s.width() * 0.11));
    p.setBrush(Qt::NoBrush);
    p.drawArc(CircleBox(c, r), 125 * 16, 290 * 16);
    p.drawLine(QPointF(c.x(), c.y() - r * 1.25), QPointF(c.x(), c.y() - r * 0.2));
    p.restore();
}

void GlyphDownload(QPainter& p, const QRectF& box, const QColor& colour) {
    const QRectF s = Square(box);
    const qreal w = s.width();
    const QPointF c = s.center();
    p.save();
    p.setPen(RoundPen(colour, w * 0.11));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(c.x(), s.top() + w * 0.12), QPointF(c.x(), s.top() + w * 0.62));
    QPolygonF head;
    head << QPointF(c.x() - w * 0.22, s.top() + w * 0.42) << QPointF(c.x(), s.top() + w * 0.64)
         << QPointF(c.x() + w * 0.22, s.top() + w * 0.42);
    p.drawPolyline(head);
    QPolygonF tray;
    tray << QPointF(s.left() + w * 0.14, s.top() + w * 0.66)
         << QPointF(s.left() + w * 0.14, s.top() + w * 0.86)
         << QPointF(s.right() - w * 0.14, s.top() + w * 0.86)
         << QPointF(s.right() - w * 0.14, s.top() + w * 0.66);
    p.drawPolyline(tray);
    p.restore();
}

void GlyphExit(QPainter& p, const QRectF& box, const QColor& colour) {
    const QRectF s = Square(box);
    const qreal w = s.width();
    p.save();
    p.setPen(RoundPen(colour, w * 0.1));
    p.setBrush(Qt::NoBrush);
    QPolygonF door;
    door << QPointF(s.left() + w * 0.55, s.top() + w * 0.2)
         << QPointF(s.left() + w * 0.55, s.top() + w * 0.12)
         << QPointF(s.left() + w * 0.14, s.top() + w * 0.12)
         << QPointF(s.left() + w * 0.14, s.top() + w * 0.88)
         << QPointF(s.left() + w * 0.55, s.top() + w * 0.88)
         << QPointF(s.left() + w * 0.55, s.top() + w * 0.8);
    p.drawPolyline(door);
    const qreal y = s.center().y();
    p.drawLine(QPointF(s.left() + w * 0.36, y), QPointF(s.right() - w * 0.1, y));
    QPolygonF head;
    head << QPointF(s.right() - w * 0.3, y - w * 0.19) << QPointF(s.right() - w * 0.1, y)
         << QPointF(s.right() - w * 0.3, y + w * 0.19);
    p.drawPolyline(head);
    p.restore();
}

void GlyphInfo(QPainter& p, const QRectF& box, const QColor& colour) {
    const QRectF s = Square(box);
    const qreal w = s.width();
    const QPointF c = s.center();
    p.save();
    CircleOutline(p, c, w, colour);
    p.setPen(RoundPen(colour, w * 0.12));
    p.drawLine(QPointF(c.x(), c.y() - w * 0.04), QPointF(c.x(), c.y() + w * 0.22));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(c.x(), c.y() - w * 0.2), w * 0.075, w * 0.075);
    p.restore();
}

void GlyphHelp(QPainter& p, const QRectF& box, const QColor& colour) {
    const QRectF s = Square(box);
    const qreal w = s.width();
    const QPointF c = s.center();
    p.save();
    CircleOutline(p, c, w, colour);
    p.setPen(RoundPen(colour, w * 0.11));
    QPainterPath hook;
    hook.moveTo(c.x() - w * 0.13, c.y() - w * 0.1);
    hook.cubicTo(c.x() - w * 0.13, c.y() - w * 0.3, c.x() + w * 0.15, c.y() - w * 0.3,
                 c.x() + w * 0.14, c.y() - w * 0.12);
    hook.cubicTo(c.x() + w * 0.13, c.y() + w * 0.0, c.x(), c.y() - w * 0.01, c.x(),
                 c.y() + w * 0.1);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(c.x(), c.y() + w * 0.24), w * 0.07, w * 0.07);
    p.restore();
}

void GlyphGaugeDial(QPainter& p, const QRectF& box, const QColor& colour) {
    const QRectF s = Square(box);
    const qreal w = s.width();
    const QPointF c = s.center() + QPointF(0, w * 0.12);
    const qreal r = w * 0.4;
    p.save();
    p.setPen(RoundPen(colour, w * 0.1));
    p.setBrush(Qt::NoBrush);
    p.drawArc(CircleBox(c, r), -20 * 16, 220 * 16);
    p.drawLine(c, Polar(c, r * 0.7, 40));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(c, w * 0.09, w * 0.09);
    p.restore();
}

void GlyphChip(QPainter& p, const QRectF& box, const QColor& colour) {
    const QRectF s = Square(box);
    const qreal w = s.width();
    const QRectF body = s.adjusted(w * 0.22, w * 0.22, -w * 0.22, -w * 0.22);
    p.save();
    p.setPen(RoundPen(colour, w * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body, w * 0.08, w * 0.08);
    for (int i = 0; i < 3; ++i) {
        const qreal t = body.left() + body.width() * (0.22 + 0.28 * i);
        const qreal u = body.top() + body.height() * (0.22 + 0.28 * i);
        p.drawLine(QPointF(t, s.top() + w * 0.06), QPointF(t, body.top()));
        p.drawLine(QPointF(t, body.bottom()), QPointF(t, s.bottom() - w * 0.06));
        p.drawLine(QPointF(s.left() + w * 0.06, u), QPointF(body.left(), u));
        p.drawLine(QPointF(body.right(), u), QPointF(s.right() - w * 0.06, u));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(body.adjusted(w * 0.12, w * 0.12, -w * 0.12, -w * 0.12), w * 0.03, w * 0.03);
    p.restore();
}

void GlyphScreen(QPainter& p, const QRectF& box, const QColor& colour) {
    const QRectF s = Square(box);
    const qreal w = s.width();
    const QRectF screen(s.left() + w * 0.08, s.top() + w * 0.16, w * 0.84, w * 0.54);
    p.save();
    p.setPen(RoundPen(colour, w * 0.09));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(screen, w * 0.07, w * 0.07);
    p.drawLine(QPointF(s.center().x(), screen.bottom()),
               QPointF(s.center().x(), s.top() + w * 0.84));
    p.drawLine(QPointF(s.center().x() - w * 0.2, s.top() + w * 0.86),
               QPointF(s.center().x() + w * 0.2, s.top() + w * 0.86));
    p.setPen(RoundPen(colour, w * 0.07));
    QPolygonF pulse;
    const qreal y = screen.center().y();
    pulse << QPointF(screen.left() + w * 0.14, y) << QPointF(screen.left() + w * 0.3, y)
          << QPointF(screen.left() + w * 0.38, y - w * 0.13)
          << QPointF(screen.left() + w * 0.48, y + w * 0.13) << QPointF(screen.left() + w * 0.55, y)
          << QPointF(screen.right() - w * 0.14, y);
    p.drawPolyline(pulse);
    p.restore();
}

void GlyphThermometer(QPainter& p, const QRectF& box, const QColor& colour) {
    const QRectF s = Square(box);
    const qreal w = s.width();
    const qreal x = s.center().x();
    p.save();
    p.setPen(RoundPen(colour, w * 0.1));
    p.setBrush(Qt::NoBrush);
    QPainterPath outline;
    const qreal stem = w * 0.13;
    const QPointF bulb(x, s.top() + w * 0.74);
    const qreal br = w * 0.2;
    outline.moveTo(x - stem, bulb.y() - br * 0.8);
    outline.lineTo(x - stem, s.top() + w * 0.16);
    outline.arcTo(QRectF(x - stem, s.top() + w * 0.03, 2 * stem, 2 * stem), 180, -180);
    outline.lineTo(x + stem, bulb.y() - br * 0.8);
    outline.arcTo(CircleBox(bulb, br), 53, -286);
    p.drawPath(outline);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(bulb, br * 0.45, br * 0.45);
    p.drawRect(QRectF(x - w * 0.03, s.top() + w * 0.36, w * 0.06, w * 0.3));
    p.restore();
}

void GlyphWave(QPainter& p, const QRectF& box, const QColor& colour) {
    const QRectF s = Square(box);
    const qreal w = s.width();
    QPainterPath wave;
    const qreal y = s.center().y();
    const qreal left = s.left() + w * 0.06;
    const qreal span = w * 0.88;
    wave.moveTo(left, y);
    for (int i = 1; i <= 48; ++i) {
        const qreal t = i / 48.0;
        wave.lineTo(left + span * t, y - std::sin(t * 2 * M_PI * 1.5) * w * 0.3);
    }
    p.save();
    p.setPen(RoundPen(colour, w * 0.1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
    p.restore();
}

void GlyphFan(QPainter& p, const QRectF& box, const QColor& colour) {
    const QRectF s = Square(box);
    const qreal w = s.width();
    const QPointF c = s.center();
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (int i = 0; i < 3; ++i) {
        QPainterPath blade;
        blade.moveTo(c);
        blade.cubicTo(Polar(c, w * 0.5, i * 120 - 30), Polar(c, w * 0.55, i * 120 + 30),
                      Polar(c, w * 0.2, i * 120 + 60));
        blade.closeSubpath();
        p.drawPath(blade);
    }
    p.drawEllipse(c, w * 0.1, w * 0.1);
    p.setPen(RoundPen(colour, w * 0.06));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, w * 0.46, w * 0.46);
    p.restore();
}

void GlyphBolt(QPainter& p, const QRectF& box, const QColor& colour) {
    const QRectF s = Square(box);
    const qreal w = s.width();
    QPolygonF bolt;
    bolt << QPointF(0.58, 0.04) << QPointF(0.18, 0.56) << QPointF(0.46, 0.56) << QPointF(0.38, 0.96)
         << QPointF(0.82, 0.4) << QPointF(0.54, 0.4);
    for (QPointF& pt : bolt) {
        pt = QPointF(s.left() + pt.x() * w, s.top() + pt.y() * w);
    }
    p.save();
    p.setPen(RoundPen(colour, w * 0.04));
    p.setBrush(colour);
    p.drawPolygon(bolt);
    p.restore();
}

void GlyphSparkle(QPainter& p, const QRectF& box, const QColor& colour) {
    const QRectF s = Square(box);
    const qreal w = s.width();
    auto star = [&](QPointF c, qreal r) {
        QPainterPath path;
        path.moveTo(c.x(), c.y() - r);
        path.quadTo(c, QPointF(c.x() + r, c.y()));
        path.quadTo(c, QPointF(c.x(), c.y() + r));
        path.quadTo(c, QPointF(c.x() - r, c.y()));
        path.quadTo(c, QPointF(c.x(), c.y() - r));
        p.drawPath(path);
    };
    p.save();
    p.setPen(RoundPen(colour, w * 0.03));
    p.setBrush(colour);
    star(QPointF(s.left() + w * 0.42, s.top() + w * 0.56), w * 0.4);
    star(QPointF(s.left() + w * 0.8, s.top() + w * 0.2), w * 0.17);
    p.restore();
}

void GlyphRotate(QPainter& p, const QRectF& box, const QColor& colour) {
    const QRectF s = Square(box);
    const qreal w = s.width();
    const QPointF c = s.center() + QPointF(0, w * 0.08);
    p.save();
    p.setPen(RoundPen(colour, w * 0.08));
    p.setBrush(Qt::NoBrush);
    // The display, standing, in the middle.
    p.drawRoundedRect(QRectF(c.x() - w * 0.13, c.y() - w * 0.2, w * 0.26, w * 0.4), w * 0.05,
                      w * 0.05);
    // A clockwise arrow over it, from ten o'clock to two o'clock.
    const qreal r = w * 0.4;
    p.drawArc(CircleBox(c, r), 155 * 16, -115 * 16);
    ArrowHead(p, Polar(c, r, 50), 140, w * 0.24, colour);
    p.restore();
}

void Logo(QPainter& p, const QRectF& box) {
    const QRectF s = Square(box);
    const qreal w = s.width();
    const bool small = w < 30;
    p.save();
    QLinearGradient tile(s.topLeft(), s.bottomRight());
    tile.setColorAt(0, QColor(0x32, 0x42, 0x62));
    tile.setColorAt(1, QColor(0x12, 0x17, 0x24));
    const qreal radius = w * 0.22;
    Panel(p, s, radius, tile, palette::withAlpha(palette::kAccentLight, 70),
          std::max<qreal>(1.0, w / 64));

    const QPointF c = s.center();
    const qreal r = w * (small ? 0.3 : 0.31);
    const qreal stroke = w * (small ? 0.12 : 0.085);
    const QRectF ring = CircleBox(c, r);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(palette::kTrack, stroke, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(ring);
    // A solid pen: the scalable icon cannot carry a gradient along a stroke.
    p.setPen(QPen(palette::kAccent, stroke, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, 90 * 16, -250 * 16);

    QPolygonF pulse;
    const qreal a = w * (small ? 0.24 : 0.2);
    pulse << QPointF(c.x() - a, c.y() + w * 0.02) << QPointF(c.x() - a * 0.4, c.y() + w * 0.02)
          << QPointF(c.x() - a * 0.12, c.y() - w * 0.13)
          << QPointF(c.x() + a * 0.18, c.y() + w * 0.14)
          << QPointF(c.x() + a * 0.42, c.y() + w * 0.02) << QPointF(c.x() + a, c.y() + w * 0.02);
    p.setPen(RoundPen(Qt::white, w * (small ? 0.1 : 0.06)));
    p.drawPolyline(pulse);
    p.restore();
}

}  // namespace skin
