#include "controls/parent_snapshot.h"

#include <QRegion>
#include <QWidget>
#include <cmath>

namespace tqv {

QImage ParentPaintingBeneath(QWidget& widget, qreal ratio) {
    const QSize size(static_cast<int>(std::ceil(widget.width() * ratio)),
                     static_cast<int>(std::ceil(widget.height() * ratio)));
    QImage snapshot(size, QImage::Format_ARGB32_Premultiplied);
    snapshot.setDevicePixelRatio(ratio);
    snapshot.fill(Qt::transparent);
    if (QWidget* parent = widget.parentWidget(); parent && !size.isEmpty())
        parent->render(&snapshot, QPoint(), QRegion(widget.geometry()),
                       QWidget::DrawWindowBackground);
    return snapshot;
}

bool IsOpaque(const QImage& image) {
    if (!image.hasAlphaChannel())
        return true;
    const QImage argb = image.format() == QImage::Format_ARGB32_Premultiplied ||
                                image.format() == QImage::Format_ARGB32
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return false;
        }
    }
    return true;
}

}  // namespace tqv
