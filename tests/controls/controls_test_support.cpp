#include "tests/controls/controls_test_support.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdlib>

namespace tqv::test {

qreal Ratio() {
    return qApp->devicePixelRatio();
}

QImage Solid(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

QImage Framed(int width, int height, int border, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(border, border, width - 2 * border, height - 2 * border, colour);
    return image;
}

SkinFolder::SkinFolder() : resources_(dir_.path() + QStringLiteral("/Resources/")) {
    QDir().mkpath(resources_);
}

QString SkinFolder::Write(const QString& name, const QImage& image) const {
    const QString path = resources_ + name;
    image.save(path, "PNG");
    return path;
}

QString SkinFolder::WriteWith2x(const QString& name, const QImage& image,
                                const QImage& image2x) const {
    const QString path = Write(name, image);
    QString stem = name;
    stem.chop(4);  // ".png"
    Write(stem + QStringLiteral("@2x.png"), image2x);
    return path;
}

Host::Host(QColor colour, int width, int height) : colour_(colour) {
    setWindowFlag(Qt::FramelessWindowHint);
    setGeometry(0, 0, width, height);
}

void Host::SetColour(QColor colour) {
    colour_ = colour;
    update();
}

void Host::SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void Host::ShowAndWait() {
    show();
    (void)QTest::qWaitForWindowExposed(this);
    ProcessPaints();
}

void Host::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), colour_);
    if (!picture_.isNull())
        painter.drawImage(QPointF(0, 0), picture_);
}

PaintCounter::PaintCounter(QWidget& widget) {
    widget.installEventFilter(this);
}

bool PaintCounter::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint)
        ++count_;
    return false;
}

void ProcessPaints() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

QImage Grab(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QColor At(const QImage& grab, qreal x, qreal y) {
    const qreal ratio = grab.devicePixelRatio();
    const int px = static_cast<int>(std::floor((x + 0.5) * ratio));
    const int py = static_cast<int>(std::floor((y + 0.5) * ratio));
    if (!grab.valid(px, py))
        return QColor();
    return QColor::fromRgba(grab.pixel(px, py));
}

bool Near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance &&
           std::abs(a.alpha() - b.alpha()) <= tolerance;
}

QRectF InkBounds(const QImage& grab, const QRectF& area, QColor colour, int tolerance) {
    const qreal ratio = grab.devicePixelRatio();
    const QRect device =
        QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio)
            .toAlignedRect()
            .intersected(grab.rect());
    int left = device.right() + 1, right = device.left() - 1;
    int top = device.bottom() + 1, bottom = device.top() - 1;
    for (int y = device.top(); y <= device.bottom(); ++y) {
        for (int x = device.left(); x <= device.right(); ++x) {
            if (!Near(QColor::fromRgba(grab.pixel(x, y)), colour, tolerance))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < left)
        return {};
    return QRectF(left / ratio, top / ratio, (right - left + 1) / ratio,
                  (bottom - top + 1) / ratio);
}

}  // namespace tqv::test
