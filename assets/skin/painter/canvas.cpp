#include "canvas.h"

#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <algorithm>
#include <vector>

namespace skin {
namespace {

constexpr int kFrameAlpha = 0x80;

QImage Canvas(QSize size, int scale, QImage::Format format, QColor fill) {
    QImage image(size * scale, format);
    image.fill(fill);
    image.setDevicePixelRatio(scale);
    return image;
}

void Paint(QImage& image, const DrawFn& draw) {
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                     QPainter::SmoothPixmapTransform);
    draw(p);
}

// How much of each pixel the rounded shape covers, 0 to 255, at the scale.
QImage Coverage(const Picture& picture, int scale) {
    QImage mask = Canvas(picture.size, scale, QImage::Format_ARGB32_Premultiplied, Qt::transparent);
    Paint(mask, [&](QPainter& p) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(picture.shown)), picture.cornerRadius,
                             picture.cornerRadius);
        p.fillPath(shape, Qt::white);
    });
    return mask;
}

bool InCorner(const Picture& picture, double x, double y) {
    const int r = picture.cornerRadius;
    const bool nearX = x < r || x >= picture.shown.width() - r;
    const bool nearY = y < r || y >= picture.shown.height() - r;
    return nearX && nearY;
}

// Alpha of the window picture at the scale: inside the corners the shape's coverage, elsewhere
// opaque. At scale 2 a pixel is opaque exactly when the 1x pixel it lies in is, so that a window
// shaped from the 1x picture shows only opaque pixels of the 2x one.
std::vector<uchar> WindowAlpha(const Picture& picture, int scale) {
    const QImage coverage = Coverage(picture, scale);
    const int w = coverage.width();
    const int h = coverage.height();
    std::vector<uchar> alpha(size_t(w) * size_t(h), 255);
    std::vector<uchar> base;
    if (scale > 1) {
        base = WindowAlpha(picture, 1);
    }
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(coverage.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (!InCorner(picture, double(x) / scale, double(y) / scale)) {
                continue;
            }
            int a = qAlpha(line[x]);
            if (scale > 1) {
                const uchar outer =
                    base[size_t(y / scale) * size_t(picture.size.width()) + size_t(x / scale)];
                a = outer == 255 ? 255 : std::min(a, 254);
            }
            alpha[size_t(y) * size_t(w) + size_t(x)] = uchar(a);
        }
    }
    return alpha;
}

QImage WithAlpha(const QImage& content, const std::vector<uchar>& alpha) {
    QImage out(content.size(), QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(content.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = in[x];
            line[x] = qRgba(qRed(c), qGreen(c), qBlue(c),
                            alpha[size_t(y) * size_t(out.width()) + size_t(x)]);
        }
    }
    return out;
}

}  // namespace

QImage Render(const Picture& picture, int scale) {
    if (picture.alpha == Alpha::kFree) {
        QImage image =
            Canvas(picture.size, scale, QImage::Format_ARGB32_Premultiplied, Qt::transparent);
        Paint(image, picture.draw);
        image.setDevicePixelRatio(1);
        return image.convertToFormat(QImage::Format_ARGB32);
    }

    QImage content = Canvas(picture.size, scale, QImage::Format_RGB32, Qt::black);
    Paint(content, picture.draw);
    content.setDevicePixelRatio(1);
    if (picture.alpha == Alpha::kOpaque) {
        return content;
    }

    std::vector<uchar> alpha;
    if (picture.alpha == Alpha::kFrame) {
        const int w = content.width();
        const int h = content.height();
        alpha.assign(size_t(w) * size_t(h), 255);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (x < scale || y < scale || x >= w - scale || y >= h - scale) {
                    alpha[size_t(y) * size_t(w) + size_t(x)] = kFrameAlpha;
                }
            }
        }
    } else {
        alpha = WindowAlpha(picture, scale);
    }
    return WithAlpha(content, alpha);
}

bool SavePng(const QImage& image, int scale, const QString& path) {
    QImage out = image;
    // 96 dots per inch at 1x, 192 at 2x, so both show at the same physical size.
    out.setDotsPerMeterX(3780 * scale);
    out.setDotsPerMeterY(3780 * scale);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(out)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString ScaledName(const QString& name, int scale) {
    if (scale == 1) {
        return name;
    }
    const QString suffix = QStringLiteral("@%1x").arg(scale);
    if (name.endsWith(QLatin1String(".png"))) {
        return name.left(name.size() - 4) + suffix + QLatin1String(".png");
    }
    return name + suffix;
}

}  // namespace skin
