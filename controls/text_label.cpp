#include "controls/text_label.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>

#include "controls/accessible_controls.h"
#include "controls/parent_snapshot.h"
#include "controls/skin_text.h"

namespace tqv {

TextLabel::TextLabel(QWidget* parent) : QWidget(parent) {
    InstallControlsAccessibility();
    setGeometry(0, 0, 0, 0);
}

void TextLabel::CreateTextFont(const QString& family, qreal points) {
    font_ = SkinFont(family, points, false);
    UpdateShownText();
}

void TextLabel::SetTextBrush(QRgb argb) {
    textBrush_ = QBrush(QColor::fromRgba(argb));
}

void TextLabel::SetBox(int x, int y, int width, int height) {
    setGeometry(x, y, width, height);
    width_ = width;
    height_ = height;
    UpdateShownText();
    update();
}

void TextLabel::SetElided(bool elided) {
    elided_ = elided;
    UpdateShownText();
    update();
}

void TextLabel::UpdateShownText() {
    shown_ = text_;
    if (!elided_ || !font_)
        return;
    const QFontMetricsF metrics(FontForDevice(*font_, this));
    if (metrics.horizontalAdvance(text_) > width_)
        shown_ = metrics.elidedText(text_, Qt::ElideRight, width_);
    setToolTip(shown_ == text_ ? QString() : text_);
}

void TextLabel::SetAlignment(int mode) {
    alignment_ = mode;
}

void TextLabel::SetText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    UpdateShownText();
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void TextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal ratio = painter.device()->devicePixelRatioF();
    if (background_.isNull() || background_.devicePixelRatio() != ratio) {
        background_ = ParentPaintingBeneath(*this, ratio);
        // Over an opaque snapshot the label covers itself whole from now on, so the parent need
        // not paint beneath it first.
        setAttribute(Qt::WA_OpaquePaintEvent, IsOpaque(background_));
    }
    painter.drawImage(QRectF(0, 0, width(), height()), background_);
    if (!font_ || !textBrush_)
        return;
    painter.setPen(QPen(*textBrush_, 1));
    if (alignment_ == kAlignRightCentre) {
        DrawTextRightCentred(painter, *font_, QPointF(width_, height_ * 0.5f), shown_);
    } else {
        DrawTextAt(painter, *font_, QPointF(0, 0), shown_);
    }
}

}  // namespace tqv
