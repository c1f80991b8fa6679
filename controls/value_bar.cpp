#include "controls/value_bar.h"

#include <QAccessible>
#include <QPainter>
#include <algorithm>

#include "controls/accessible_controls.h"

namespace tqv {

std::int32_t BarFillWidth(std::int32_t width, std::int32_t value, std::int32_t minimum,
                          std::int32_t maximum) {
    if (maximum <= minimum)
        return 0;
    const std::int64_t span = std::int64_t{maximum} - minimum;
    return static_cast<std::int32_t>(std::int64_t{width} * (std::int64_t{value} - minimum) / span);
}

ValueBar::ValueBar(QWidget* parent) : QWidget(parent) {
    InstallControlsAccessibility();
    setGeometry(0, 0, 0, 0);
}

ValueBar::~ValueBar() = default;

void ValueBar::SetPosition(int x, int y) {
    x_ = x;
    y_ = y;
}

void ValueBar::SetRange(std::int32_t minimum, std::int32_t maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
}

void ValueBar::LoadBarImages(const QString& trackPath, const QString& fillPath) {
    if (trackPath.isEmpty())
        return;
    trackImage_.reset();
    fillImage_.reset();
    trackImage_ = LoadSkinImage(trackPath);
    fillImage_ = LoadSkinImage(fillPath);
    setGeometry(x_, y_, static_cast<int>(trackImage_->width()),
                static_cast<int>(trackImage_->height()));
    update();
}

void ValueBar::SetValue(std::int32_t value) {
    if (value < minimum_)
        return;
    // A value above the range fills the bar: a 5400 MHz processor shows a full clock bar.
    value = std::min(value, maximum_);
    if (value == lastValue_)
        return;
    fillWidth_ = BarFillWidth(width(), value, minimum_, maximum_);
    update();
    lastValue_ = value;
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, value);
        QAccessible::updateAccessibility(&event);
    }
}

void ValueBar::paintEvent(QPaintEvent*) {
    if (!trackImage_ || !fillImage_ || trackImage_->IsEmpty() || fillImage_->IsEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal trackWidth = trackImage_->width();
    const qreal trackHeight = trackImage_->height();
    trackImage_->Draw(painter, QRectF(0, 0, trackWidth, trackHeight));
    if (fillWidth_ > 0)
        fillImage_->Draw(painter, QRectF(0, 0, fillWidth_, trackHeight));
}

}  // namespace tqv
