// The display page's preview pictures: the small display, lying (200 x 120) or standing
// (120 x 200), showing one value in its unit.
#include <QPainter>
#include <QRadialGradient>

#include "captions.h"
#include "catalogue.h"
#include "palette.h"
#include "shapes.h"
#include "text.h"

namespace skin {

using namespace palette;

namespace {

constexpr QSize kLying(200, 120);
constexpr QSize kStanding(120, 200);

struct Sample {
    const char* stem;   // "TempF" in "CTempF_H.png"
    const char* label;  // what the display calls the value
    QString value;
    QString unit;
    qreal fraction;  // how far the display's little bar is filled
};

std::vector<Sample> Samples(bool gpu) {
    if (!gpu) {
        return {
            {"TempF", "TEMPERATURE", QStringLiteral("113"), QStringLiteral("\u2109"), 0.45},
            {"TempC", "TEMPERATURE", QStringLiteral("45"), QStringLiteral("\u2103"), 0.45},
            {"Freq", "FREQUENCY", QStringLiteral("3600"), QStringLiteral("MHz"), 0.72},
            {"Rpm", "FAN SPEED", QStringLiteral("1200"), QStringLiteral("RPM"), 0.4},
            {"Power", "POWER", QStringLiteral("65"), QStringLiteral("W"), 0.35},
        };
    }
    return {
        {"TempF", "TEMPERATURE", QStringLiteral("126"), QStringLiteral("\u2109"), 0.52},
        {"TempC", "TEMPERATURE", QStringLiteral("52"), QStringLiteral("\u2103"), 0.52},
        {"Freq", "FREQUENCY", QStringLiteral("1850"), QStringLiteral("MHz"), 0.6},
        {"Rpm", "FAN SPEED", QStringLiteral("1400"), QStringLiteral("RPM"), 0.46},
        {"Power", "POWER", QStringLiteral("180"), QStringLiteral("W"), 0.6},
    };
}

// The device: a shadow, a dark bezel with a light edge, the glass with a soft glow, a status
// light and a cable stub. Returns the glass.
QRectF Device(QPainter& p, const QRectF& bezel, const QRectF& cable, const QPointF& light) {
    p.save();
    // Shadow under the device.
    QRadialGradient shadow(QPointF(bezel.center().x(), bezel.bottom() + 2), bezel.width() * 0.55);
    shadow.setColorAt(0, withAlpha(Qt::black, 110));
    shadow.setColorAt(1, withAlpha(Qt::black, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(QPointF(bezel.center().x(), bezel.bottom() + 2), bezel.width() * 0.55, 6);
    // Cable stub.
    Panel(p, cable, 2, Vertical(cable, QColor(0x3A, 0x44, 0x5C), QColor(0x22, 0x29, 0x3A)));
    p.restore();

    Panel(p, bezel, 11, Vertical(bezel, QColor(0x1C, 0x22, 0x30), kBezel),
          QColor(0x44, 0x50, 0x6B));
    const QRectF glass = bezel.adjusted(8, 8, -8, -8);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Vertical(glass, QColor(0x0C, 0x25, 0x38), kScreen));
    p.drawRoundedRect(glass, 5, 5);
    QRadialGradient glow(glass.center(), std::max(glass.width(), glass.height()) * 0.6);
    glow.setColorAt(0, withAlpha(kAccent, 46));
    glow.setColorAt(1, withAlpha(kAccent, 0));
    p.setBrush(glow);
    p.drawRoundedRect(glass, 5, 5);
    // Status light.
    p.setBrush(kAccent);
    p.drawEllipse(light, 1.6, 1.6);
    p.restore();
    return glass;
}

void Tag(QPainter& p, const QRectF& box, const QString& group) {
    Panel(p, box, box.height() / 2, kAccent);
    DrawText(p, box, Qt::AlignCenter, group, UiFont(9, true, 0.6), QColor(0x06, 0x14, 0x1F));
}

void LittleBar(QPainter& p, const QRectF& r, qreal fraction) {
    Panel(p, r, r.height() / 2, QColor(0x15, 0x30, 0x45));
    QRectF fill = r;
    fill.setWidth(r.width() * fraction);
    Panel(p, fill, r.height() / 2, Horizontal(fill, kAccentDeep, kAccentLight));
}

void Lying(QPainter& p, const QString& group, const Sample& s) {
    const QRectF glass =
        Device(p, QRectF(6, 10, 180, 100), QRectF(186, 52, 10, 16), QPointF(176, 104.5));
    const qreal left = glass.left() + 10;
    Tag(p, QRectF(left, glass.top() + 8, 30, 13), group);
    DrawText(p, QRectF(left + 36, glass.top() + 7, glass.right() - left - 40, 15),
             Qt::AlignLeft | Qt::AlignVCenter, Caption(s.label), CaptionFont(9, true, 0.8),
             kTextSoft);

    const QFont big = UiFont(34, true);
    const QFont small = UiFont(15, true);
    const qreal valueWidth = TextWidth(s.value, big);
    const qreal unitWidth = TextWidth(s.unit, small);
    if (valueWidth + 4 + unitWidth > glass.width() - 20) {
        Fail(QStringLiteral("preview value \"%1 %2\" does not fit").arg(s.value, s.unit));
    }
    const qreal baseline = glass.top() + 58;
    DrawTextAt(p, QPointF(left - 1, baseline), s.value, big, kText);
    DrawTextAt(p, QPointF(left + valueWidth + 4, baseline), s.unit, small, kAccentLight);
    LittleBar(p, QRectF(left, glass.bottom() - 13, glass.width() - 20, 4), s.fraction);
}

void Standing(QPainter& p, const QString& group, const Sample& s) {
    const QRectF glass =
        Device(p, QRectF(12, 4, 96, 180), QRectF(52, 184, 16, 8), QPointF(98.5, 178));
    const qreal cx = glass.center().x();
    Tag(p, QRectF(cx - 15, glass.top() + 10, 30, 13), group);
    DrawText(p, QRectF(glass.left() + 2, glass.top() + 27, glass.width() - 4, 14), Qt::AlignCenter,
             Caption(s.label), CaptionFont(8, true, 0.6), kTextSoft);

    const QFont big = UiFont(30, true);
    const QFont small = UiFont(15, true);
    const qreal valueWidth = TextWidth(s.value, big);
    if (valueWidth > glass.width() - 8) {
        Fail(QStringLiteral("preview value \"%1\" does not fit").arg(s.value));
    }
    DrawTextAt(p, QPointF(cx - valueWidth / 2, glass.top() + 92), s.value, big, kText);
    DrawText(p, QRectF(glass.left(), glass.top() + 98, glass.width(), 22), Qt::AlignCenter, s.unit,
             small, kAccentLight);
    LittleBar(p, QRectF(glass.left() + 12, glass.bottom() - 18, glass.width() - 24, 4), s.fraction);
}

}  // namespace

std::vector<Picture> Previews() {
    std::vector<Picture> all;
    for (const bool gpu : {false, true}) {
        const QString group = gpu ? QStringLiteral("GPU") : QStringLiteral("CPU");
        for (const Sample& s : Samples(gpu)) {
            const QString stem = QLatin1Char(gpu ? 'G' : 'C') + QString::fromLatin1(s.stem);
            all.push_back({stem + QLatin1String("_H.png"), kLying,
                           [group, s](QPainter& p) { Lying(p, group, s); }});
            all.push_back({stem + QLatin1String("_V.png"), kStanding,
                           [group, s](QPainter& p) { Standing(p, group, s); }});
        }
    }
    return all;
}

}  // namespace skin
