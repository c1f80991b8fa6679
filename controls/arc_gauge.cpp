#include "controls/arc_gauge.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QPainter>
#include <QPen>
#include <algorithm>

#include "controls/accessible_controls.h"
#include "controls/parent_snapshot.h"
#include "controls/skin_text.h"

namespace tqv {
namespace {

// The circle both arcs run on, in the ring picture's coordinates.
constexpr QRectF kArcRect(6, 6, 178, 178);
constexpr QRgb kTrackColour = 0xFF454F66;
constexpr QRgb kValueColour = 0xFF57B1E3;
constexpr qreal kTrackPenWidth = 10.5;
constexpr qreal kValuePenWidth = 10.0;
constexpr QPointF kCaptionPosition(70, 130);

// Draws an arc of `sweep` degrees (clockwise positive) from twelve o'clock; a sweep of a full
// turn or more is the closed circle.
void DrawArcFromTwelve(QPainter& painter, qreal sweep) {
    if (sweep >= 360 || sweep <= -360) {
        painter.drawEllipse(kArcRect);
        return;
    }
    // Qt counts sixteenths of a degree counter-clockwise from three o'clock: twelve o'clock is
    // +90 degrees and a clockwise sweep is negative.
    painter.drawArc(kArcRect, 90 * 16, static_cast<int>(-sweep * 16));
}

// Where the value text and the unit text stand, by the number of characters of the value text.
struct TextPlaces {
    std::optional<QPointF> value;
    std::optional<QPointF> unit;
};

TextPlaces PlacesFor(qsizetype characters) {
    switch (characters) {
        case 1:
            return {QPointF(70, 55), QPointF(102, 65)};
        case 2:
            return {QPointF(55, 55), QPointF(112, 65)};
        case 3:
            return {QPointF(40, 55), QPointF(122, 65)};
        case 4:
            return {QPointF(25, 55), std::nullopt};
        case 5:
            return {QPointF(22, 55), std::nullopt};
        default:
            return {};
    }
}

}  // namespace

QString GaugeValueText(std::int32_t celsius, int unit) {
    if (unit != 0)
        return QString::number(celsius);
    const float fahrenheit = static_cast<float>(celsius * 1.8 + 32.0);
    return QString::asprintf("%.f", static_cast<double>(fahrenheit));
}

std::int32_t GaugeSweep(std::int32_t celsius) {
    // Rounded to single precision first, so that a product a hair below a whole number in double
    // precision counts as that number. Values far beyond any temperature are held to a 32-bit
    // sweep (any sweep of a full turn or more draws the closed circle).
    const float sweep = static_cast<float>(celsius * 3.6);
    return static_cast<std::int32_t>(std::clamp(sweep, -2.0e9f, 2.0e9f));
}

QString GaugeAccessibleName(const QString& caption, const QString& valueText,
                            const QString& unitText) {
    // The caption ("CPU", "GPU") is a name, not translated.
    QString name = caption.isEmpty()
                       ? QCoreApplication::translate("ArcGauge", "Temperature")
                       : QCoreApplication::translate("ArcGauge", "%1 temperature").arg(caption);
    if (!valueText.isEmpty())
        name += QLatin1Char(' ') + valueText + QLatin1Char(' ') + unitText;
    return name;
}

ArcGauge::ArcGauge(QWidget* parent) : QWidget(parent) {
    InstallControlsAccessibility();
    setGeometry(0, 0, 0, 0);
}

ArcGauge::~ArcGauge() = default;

void ArcGauge::SetFonts(const QString& family) {
    valueFont_ = SkinFont(family, 33, true);
    captionFont_ = SkinFont(family, 14, false);
    unitFont_ = SkinFont(family, 12, true);
    textBrush_ = QBrush(QColor::fromRgba(0xFFFFFFFF));
}

void ArcGauge::SetPosition(int x, int y) {
    x_ = x;
    y_ = y;
}

void ArcGauge::LoadRingImage(const QString& path) {
    ringImage_.reset();
    staticLayer_ = QImage();
    ringImage_ = LoadSkinImage(path);
    setGeometry(x_, y_, static_cast<int>(ringImage_->width()),
                static_cast<int>(ringImage_->height()));
    update();
}

void ArcGauge::SetValue(int which, std::int32_t value, int unit) {
    if (value == lastValue_ && unit == lastUnit_ && !absent_)
        return;
    absent_ = false;
    if (which == kCpu) {
        caption_ = QStringLiteral("CPU");
    } else if (which == kGpu) {
        caption_ = QStringLiteral("GPU");
    }
    valueText_ = GaugeValueText(value, unit);
    unitText_ = unit != 0 ? QStringLiteral("\u2103") : QStringLiteral("\u2109");
    lastValue_ = value;
    lastUnit_ = unit;
    sweep_ = GaugeSweep(value);
    const TextPlaces places = PlacesFor(valueText_.size());
    if (places.value)
        valuePosition_ = *places.value;
    if (places.unit)
        unitPosition_ = *places.unit;
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent named(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
        QAccessibleValueChangeEvent valued(this, value);
        QAccessible::updateAccessibility(&valued);
    }
}

void ArcGauge::SetAbsent() {
    if (absent_)
        return;
    absent_ = true;
    caption_.clear();
    valueText_.clear();
    unitText_.clear();
    sweep_ = 0;
    // The next value repaints whatever it is.
    lastValue_ = -1;
    lastUnit_ = -1;
    update();
}

void ArcGauge::ComposeStaticLayer(qreal ratio) {
    staticLayer_ = ParentPaintingBeneath(*this, ratio);
    // Over an opaque snapshot the gauge covers itself whole, so the parent need not paint beneath
    // it first.
    setAttribute(Qt::WA_OpaquePaintEvent, IsOpaque(staticLayer_));
    QPainter painter(&staticLayer_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    ringImage_->Draw(painter, QRectF(0, 0, ringImage_->width(), ringImage_->height()));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    QPen track(QColor::fromRgba(kTrackColour), kTrackPenWidth);
    track.setCapStyle(Qt::FlatCap);
    painter.setPen(track);
    DrawArcFromTwelve(painter, 450);
}

void ArcGauge::paintEvent(QPaintEvent*) {
    if (!ringImage_ || ringImage_->IsEmpty())
        return;
    QPainter painter(this);
    const qreal ratio = painter.device()->devicePixelRatioF();
    if (staticLayer_.isNull() || staticLayer_.devicePixelRatio() != ratio)
        ComposeStaticLayer(ratio);
    painter.drawImage(QRectF(0, 0, width(), height()), staticLayer_);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    QPen arc(QColor::fromRgba(kValueColour), kValuePenWidth);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    if (sweep_ != 0)
        DrawArcFromTwelve(painter, std::clamp<std::int32_t>(sweep_, -360, 360));

    if (!valueFont_ || !textBrush_)
        return;
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(QPen(*textBrush_, 1));
    DrawTextAt(painter, *valueFont_, valuePosition_, valueText_);
    DrawTextAt(painter, *captionFont_, kCaptionPosition, caption_);
    DrawTextAt(painter, *unitFont_, unitPosition_, unitText_);
}

}  // namespace tqv
