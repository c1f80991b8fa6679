// Text in pictures: one font family, checked once, drawn without hinting or subpixel colour so
// that the same fonts always give the same pixels. A glyph the family lacks, or a text that does
// not fit its box, stops the painter instead of drawing something else.
#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

class QColor;
class QPainter;

namespace skin {

inline constexpr const char* kFontFamily = "Noto Sans CJK SC";

// Checks that the family is installed with its regular and bold faces; false with a message on
// standard error otherwise.
bool CheckFonts();

// The family at a size in logical pixels; letter spacing in pixels.
QFont UiFont(qreal pixelSize, bool bold = false, qreal letterSpacing = 0.0);

// Draws text into box with the Qt alignment flags; stops the program when a character is missing
// from the family or the text is wider or taller than the box.
void DrawText(QPainter& p, const QRectF& box, int flags, const QString& text, const QFont& font,
              const QColor& colour);

// Draws text with its baseline starting at origin; stops the program when a character is missing.
void DrawTextAt(QPainter& p, const QPointF& origin, const QString& text, const QFont& font,
                const QColor& colour);

// The width of text in font, in logical pixels.
qreal TextWidth(const QString& text, const QFont& font);

// Stops the program with a message.
[[noreturn]] void Fail(const QString& message);

}  // namespace skin
