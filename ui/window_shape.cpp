#include "ui/window_shape.h"

#include <QGuiApplication>
#include <QPainter>
#include <QWidget>

namespace tqv {

bool ShapeComesFromAlpha() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

WindowShape::WindowShape(int resourceId) {
    if (LoadPngResource(resourceId, background_))
        CutRegionFromAlpha(*background_, region_);
}

WindowShape::~WindowShape() = default;

void WindowShape::Apply(QWidget& widget) const {
    if (widget.isWindow() && ShapeComesFromAlpha()) {
        widget.setAttribute(Qt::WA_TranslucentBackground);
    }
    if (!region_.isEmpty())
        widget.setMask(region_);
}

void WindowShape::Paint(QWidget& widget, QPainter& painter) const {
    if (!background_ || background_->IsEmpty())
        return;
    if (widget.isWindow() && widget.testAttribute(Qt::WA_TranslucentBackground) &&
        !region_.isEmpty()) {
        // Everything outside the region fully transparent, the region from the picture.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(widget.rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setClipRegion(region_, Qt::IntersectClip);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    background_->Draw(painter, QRectF(0, 0, background_->width(), background_->height()));
}

}  // namespace tqv
