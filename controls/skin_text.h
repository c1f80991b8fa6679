// Texts of the skinned controls: their fonts and where a line of text stands.
//
// Font sizes are points at 96 dots per inch, whatever the screen's logical dots per inch, so a
// text stands where the pictures expect it on any screen.
//
// A text drawn "at a point" has the top of its line box there: the line's baseline lies the
// font's ascent below the point and its advance starts at the point's x. A text drawn right-aligned
// and centred has its advance end at the given x and its line box (ascent plus descent) centred
// on the given y.
#pragma once

#include <QFont>
#include <QPointF>
#include <QString>

class QPainter;
class QPaintDevice;

namespace tqv {

// The family the pages ask for, "思源黑体".
QString SkinFontFamily();

// Makes "思源黑体" fall back on "Noto Sans CJK SC" and then on the default sans family, so the
// texts appear on a stock desktop. Done once per process; the font functions below call it.
void InstallFontSubstitutions();

// A font of `family` at `points` (at 96 dots per inch). A family that is not installed falls back
// on the default sans family.
QFont SkinFont(const QString& family, qreal points, bool bold);

// `font` as it must be set on a painter of `device` to keep its size at 96 dots per inch.
QFont FontForDevice(const QFont& font, const QPaintDevice* device);

// Draws `text` with the top-left corner of its line box at `topLeft`.
void DrawTextAt(QPainter& painter, const QFont& font, QPointF topLeft, const QString& text);

// Draws `text` with its advance ending at `rightCentre.x()` and its line box centred on
// `rightCentre.y()`.
void DrawTextRightCentred(QPainter& painter, const QFont& font, QPointF rightCentre,
                          const QString& text);

}  // namespace tqv
