#include "controls/text_label.h"

#include <QPainter>

#include "controls/parent_snapshot.h"
#include "controls/skin_text.h"

namespace tqv {

TextLabel::TextLabel(QWidget* parent) : QWidget(parent) {
    setGeometry(0, 0, 0, 0);
}

void TextLabel::CreateTextFont(const QString& family, qreal points) {
    font_ = SkinFont(family, points, false);
}

void TextLabel::SetTextBrush(QRgb argb) {
    textBrush_ = QBrush(QColor::fromRgba(argb));
}

void TextLabel::SetBox(int x, int y, int width, int height) {
    setGeometry(x, y, width, height);
    width_ = width;
    height_ = height;
    update();
}

void TextLabel::SetAlignment(int mode) {
    alignment_ = mode;
}

void TextLabel::SetText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    update();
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
        DrawTextRightCentred(painter, *font_, QPointF(width_, height_ * 0.5f), text_);
    } else {
        DrawTextAt(painter, *font_, QPointF(0, 0), text_);
    }
}

}  // namespace tqv
