/*
 * Shows one skin picture from the top-left corner at the picture's own size; an empty picture
 * paints nothing.
 */
#include "controls/image_view.h"

#include <QPainter>

namespace tqv {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    setGeometry(0, 0, 0, 0);
}

ImageView::~ImageView() = default;

void ImageView::LoadPicture(const QString& path, bool redraw) {
    picture_.reset();
    picture_ = LoadSkinImage(path);
    // The widget's geometry is left as it is.
    width_ = picture_->width();
    height_ = picture_->height();
    // Without redraw, the new picture appears at the next paint.
    if (redraw)
        update();
}

void ImageView::paintEvent(QPaintEvent*) {
    if (!picture_ || picture_->IsEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    picture_->Draw(painter, QRectF(0, 0, width_, height_));
}

}  // namespace tqv
