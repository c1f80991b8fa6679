// Drawing pieces shared by the pictures: rounded panels and the line glyphs of the buttons. Every
// glyph fills or strokes inside the box it is given, in one colour.
#pragma once

#include <QBrush>
#include <QColor>
#include <QLinearGradient>
#include <QRectF>

class QPainter;

namespace skin {

// The square box of a circle.
QRectF CircleBox(const QPointF& centre, qreal radius);

QLinearGradient Vertical(const QRectF& r, const QColor& top, const QColor& bottom);
QLinearGradient Horizontal(const QRectF& r, const QColor& left, const QColor& right);

// A rounded rectangle filled with brush and, when edgeWidth > 0, outlined inside its bounds.
void Panel(QPainter& p, const QRectF& r, qreal radius, const QBrush& fill,
           const QColor& edge = Qt::transparent, qreal edgeWidth = 1.0);

// The raised cards of the pages.
void Card(QPainter& p, const QRectF& r);

// A one-pixel horizontal or vertical hairline on the pixel grid.
void HLine(QPainter& p, qreal x1, qreal x2, qreal y, const QColor& colour);
void VLine(QPainter& p, qreal x, qreal y1, qreal y2, const QColor& colour);

// Line glyphs, each of the form Glyph.
using Glyph = void (*)(QPainter& p, const QRectF& box, const QColor& colour);
void GlyphGear(QPainter& p, const QRectF& box, const QColor& colour);
void GlyphMinus(QPainter& p, const QRectF& box, const QColor& colour);
void GlyphCross(QPainter& p, const QRectF& box, const QColor& colour);
void GlyphRefresh(QPainter& p, const QRectF& box, const QColor& colour);
void GlyphPower(QPainter& p, const QRectF& box, const QColor& colour);
void GlyphDownload(QPainter& p, const QRectF& box, const QColor& colour);
void GlyphExit(QPainter& p, const QRectF& box, const QColor& colour);
void GlyphInfo(QPainter& p, const QRectF& box, const QColor& colour);
void GlyphHelp(QPainter& p, const QRectF& box, const QColor& colour);
void GlyphGaugeDial(QPainter& p, const QRectF& box, const QColor& colour);
void GlyphChip(QPainter& p, const QRectF& box, const QColor& colour);
void GlyphScreen(QPainter& p, const QRectF& box, const QColor& colour);
void GlyphThermometer(QPainter& p, const QRectF& box, const QColor& colour);
void GlyphWave(QPainter& p, const QRectF& box, const QColor& colour);
void GlyphFan(QPainter& p, const QRectF& box, const QColor& colour);
void GlyphBolt(QPainter& p, const QRectF& box, const QColor& colour);
void GlyphSparkle(QPainter& p, const QRectF& box, const QColor& colour);
void GlyphRotate(QPainter& p, const QRectF& box, const QColor& colour);

// The product's mark: a tile with a gauge ring and a pulse line. Small sizes leave out the pulse
// line's detail so that the ring stays clear.
void Logo(QPainter& p, const QRectF& box);

}  // namespace skin
