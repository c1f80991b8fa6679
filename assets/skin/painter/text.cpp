#include "text.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <cstdio>
#include <cstdlib>

namespace skin {

void Fail(const QString& message) {
    std::fprintf(stderr, "tqv-skin-painter: %s\n", qPrintable(message));
    std::exit(1);
}

bool CheckFonts() {
    if (!QFontDatabase::families().contains(QString::fromLatin1(kFontFamily))) {
        std::fprintf(stderr,
                     "tqv-skin-painter: the font family \"%s\" is not installed (Debian: "
                     "fonts-noto-cjk, see tools/install-deps.sh)\n",
                     kFontFamily);
        return false;
    }
    for (bool bold : {false, true}) {
        const QFontInfo info(UiFont(12, bold));
        if (info.family() != QString::fromLatin1(kFontFamily) || info.bold() != bold) {
            std::fprintf(stderr, "tqv-skin-painter: \"%s\" %s resolves to \"%s\"\n", kFontFamily,
                         bold ? "Bold" : "Regular", qPrintable(info.family()));
            return false;
        }
    }
    return true;
}

QFont UiFont(qreal pixelSize, bool bold, qreal letterSpacing) {
    QFont font(QString::fromLatin1(kFontFamily));
    font.setPixelSize(qRound(pixelSize));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferAntialias |
                                               QFont::NoSubpixelAntialias));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    if (letterSpacing != 0.0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    return font;
}

qreal TextWidth(const QString& text, const QFont& font) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

namespace {

void CheckGlyphs(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    for (const char32_t c : text.toUcs4()) {
        if (c != U' ' && !metrics.inFontUcs4(c)) {
            Fail(QStringLiteral("\"%1\" lacks U+%2 (in \"%3\")")
                     .arg(QString::fromLatin1(kFontFamily))
                     .arg(uint(c), 4, 16, QLatin1Char('0'))
                     .arg(text));
        }
    }
}

}  // namespace

void DrawTextAt(QPainter& p, const QPointF& origin, const QString& text, const QFont& font,
                const QColor& colour) {
    CheckGlyphs(text, font);
    p.save();
    p.setFont(font);
    p.setPen(colour);
    p.drawText(origin, text);
    p.restore();
}

void DrawText(QPainter& p, const QRectF& box, int flags, const QString& text, const QFont& font,
              const QColor& colour) {
    CheckGlyphs(text, font);
    // Measured on the picture being drawn, so at 1x and at 2x alike.
    const QFontMetricsF metrics(font, p.device());
    const QRectF needed = metrics.boundingRect(box, flags, text);
    if (needed.width() > box.width() + 0.5 || font.pixelSize() > box.height()) {
        Fail(QStringLiteral("\"%1\" needs %2 x %3 px, its box is %4 x %5 px (at %6x)")
                 .arg(text)
                 .arg(needed.width())
                 .arg(font.pixelSize())
                 .arg(box.width())
                 .arg(box.height())
                 .arg(p.device() ? p.device()->devicePixelRatio() : 1));
    }
    p.save();
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, flags, text);
    p.restore();
}

}  // namespace skin
