#include "controls/skin_text.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QStringList>

namespace tqv {
namespace {

constexpr qreal kSkinDpi = 96.0;

}  // namespace

QString SkinFontFamily() {
    return QStringLiteral("思源黑体");
}

void InstallFontSubstitutions() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QStringList substitutes{QStringLiteral("Noto Sans CJK SC")};
    const QString sans = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    if (!sans.isEmpty())
        substitutes << sans;
    QFont::insertSubstitutions(SkinFontFamily(), substitutes);
}

QFont SkinFont(const QString& family, qreal points, bool bold) {
    InstallFontSubstitutions();
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

QFont FontForDevice(const QFont& font, const QPaintDevice* device) {
    const int dpi = device ? device->logicalDpiY() : 0;
    if (dpi <= 0 || dpi == static_cast<int>(kSkinDpi) || font.pointSizeF() <= 0)
        return font;
    QFont scaled = font;
    scaled.setPointSizeF(font.pointSizeF() * kSkinDpi / dpi);
    return scaled;
}

void DrawTextAt(QPainter& painter, const QFont& font, QPointF topLeft, const QString& text) {
    if (text.isEmpty())
        return;
    const QFont deviceFont = FontForDevice(font, painter.device());
    const QFontMetricsF metrics(deviceFont, painter.device());
    painter.setFont(deviceFont);
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), text);
}

void DrawTextRightCentred(QPainter& painter, const QFont& font, QPointF rightCentre,
                          const QString& text) {
    if (text.isEmpty())
        return;
    const QFont deviceFont = FontForDevice(font, painter.device());
    const QFontMetricsF metrics(deviceFont, painter.device());
    const qreal top = rightCentre.y() - (metrics.ascent() + metrics.descent()) / 2;
    painter.setFont(deviceFont);
    painter.drawText(
        QPointF(rightCentre.x() - metrics.horizontalAdvance(text), top + metrics.ascent()), text);
}

}  // namespace tqv
