/*
 * Draws a push button from skin pictures laid over a snapshot of its parent's painting. paintEvent
 * builds the looks lazily, and rebuilds them when the device pixel ratio changes. Each paint then
 * picks one look through ChooseLook and adds the focus ring when the keyboard gave the focus. The
 * state setters compare switchedOn() before and after, so screen readers hear only a real flip.
 * The focus handlers keep keyboardFocus_ across window switches. mouseReleaseEvent marks the
 * clicks that the base class emits from a release.
 */
#include "controls/image_button.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "controls/accessible_controls.h"
#include "controls/parent_snapshot.h"

namespace tqv {
namespace {

int BrightenChannel(int value) {
    // Full white stays white: 255 gives 280.5, rounded to 281 and held to 255. Mid values rise:
    // 100 gives 105 + 12.75 = 117.75, which becomes 118. Black becomes 13.
    const double scaled = value * 1.05 + 0.05 * 255.0;
    return std::min(255, static_cast<int>(std::lround(scaled)));
}

}  // namespace

QImage BrightenedForHover(const QImage& image) {
    // ARGB32 holds one unpremultiplied QRgb per pixel, so each scan line can be read as QRgb
    // values and colour scaled apart from alpha.
    QImage bright = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < bright.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(bright.scanLine(y));
        for (int x = 0; x < bright.width(); ++x) {
            const QRgb c = line[x];
            line[x] = qRgba(BrightenChannel(qRed(c)), BrightenChannel(qGreen(c)),
                            BrightenChannel(qBlue(c)), qAlpha(c));
        }
    }
    return bright;
}

ImageButton::ImageButton(int id, QWidget* parent) : QAbstractButton(parent), id_(id) {
    InstallControlsAccessibility();
    setFocusPolicy(Qt::TabFocus);
    setGeometry(0, 0, 0, 0);
    // Every clicked() is passed on as command(id_), whatever caused the click.
    connect(this, &QAbstractButton::clicked, this, [this] { emit command(id_); });
}

ImageButton::~ImageButton() = default;

void ImageButton::SetPosition(int x, int y) {
    x_ = x;
    y_ = y;
}

void ImageButton::LoadImages(const QString& normalPath, const QString& pressedPath,
                             const QString& hoverPath) {
    normalImage_.reset();
    pressedImage_.reset();
    hoverImage_.reset();
    normalImage_ = LoadSkinImage(normalPath);
    // The size is read from the normal picture before the others load; the pressed and hover
    // pictures never change it.
    const int width = static_cast<int>(normalImage_->width());
    const int height = static_cast<int>(normalImage_->height());
    pressedImage_ = LoadSkinImage(pressedPath);
    if (!hoverPath.isEmpty())
        hoverImage_ = LoadSkinImage(hoverPath);
    setGeometry(x_, y_, width, height);
    update();
}

void ImageButton::SetSelected(bool selected) {
    // Recording the switched-on state first lets TellSwitchChange stay silent when the change
    // leaves it as it was. In toggle mode with toggleState_ 1, SetSelected(true) keeps it on and
    // sends nothing.
    const bool before = switchedOn();
    selected_ = selected;
    update();
    TellSwitchChange(before);
}

void ImageButton::SetToggleMode(bool toggleMode) {
    const bool before = switchedOn();
    toggleMode_ = toggleMode;
    update();
    TellSwitchChange(before);
}

void ImageButton::SetToggleState(int toggleState) {
    const bool before = switchedOn();
    toggleState_ = toggleState;
    update();
    TellSwitchChange(before);
}

void ImageButton::TellSwitchChange(bool before) {
    if (!switch_ || before == switchedOn() || !QAccessible::isActive())
        return;
    // Only the checked flag is marked as changed; the reader asks the button's interface for the
    // new value.
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void ImageButton::FocusByKeyboard() {
    keyboardFocus_ = true;
    setFocus(Qt::TabFocusReason);
    update();
}

void ImageButton::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    // Window activation or a popup closing gives the focus back without touching the flag, so a
    // ring shown before leaving returns. Mouse and other reasons clear it.
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
        keyboardFocus_ = true;
    else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        keyboardFocus_ = false;
    update();
    QAbstractButton::focusInEvent(event);
}

void ImageButton::focusOutEvent(QFocusEvent* event) {
    // Leaving the window, or a popup opening over it and taking the focus, keeps the ring for
    // the return.
    const Qt::FocusReason reason = event->reason();
    // With no next focus widget, the reason alone decides. Focus going to another window's widget
    // counts as leaving.
    const QWidget* next = QApplication::focusWidget();
    const bool windowLeft = reason == Qt::ActiveWindowFocusReason ||
                            reason == Qt::PopupFocusReason || (next && next->window() != window());
    if (!windowLeft)
        keyboardFocus_ = false;
    update();
    QAbstractButton::focusOutEvent(event);
}

void ImageButton::mouseReleaseEvent(QMouseEvent* event) {
    // The flag is true only while the base handler runs, which emits clicked() when the release
    // lands inside the button.
    clickedByMouse_ = true;
    QAbstractButton::mouseReleaseEvent(event);
    clickedByMouse_ = false;
}

void ImageButton::PaintFocusRing(QPainter& painter) const {
    // The stroke's edges lie on whole logical pixels, so they are crisp at any whole ratio.
    const qreal inset = kFocusRingWidth / 2;
    // For a 40 x 20 button the ring runs on (1, 1, 38, 18), and the 2-pixel pen covers 0 to 2 at
    // each edge. A button 2 pixels or less across gets no ring.
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (ring.width() <= 0 || ring.height() <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(kFocusRingColour), kFocusRingWidth));
    painter.drawRoundedRect(ring, kFocusRingRadius, kFocusRingRadius);
    painter.restore();
}

void ImageButton::ResetLooks() {
    looksBuilt_ = false;
    background_ = QImage();
    normalLook_ = QImage();
    pressedLook_ = QImage();
    hoverLook_ = QImage();
    update();
}

QImage ImageButton::ComposeLook(const SkinImage* image, qreal ratio, bool brighten) const {
    // Each look gets its own copy of the shared background. With an empty or missing picture it
    // stays the bare snapshot.
    QImage look = background_.copy();
    look.setDevicePixelRatio(ratio);
    if (!image || image->IsEmpty())
        return look;
    QPainter painter(&look);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target(0, 0, width(), height());
    if (brighten) {
        painter.drawImage(target, BrightenedForHover(image->ForRatio(ratio)));
    } else {
        image->Draw(painter, target);
    }
    return look;
}

void ImageButton::BuildLooks(qreal ratio) {
    // ResetLooks nulls background_, which forces a new snapshot here as a ratio change does.
    if (background_.isNull() || looksRatio_ != ratio) {
        background_ = ParentPaintingBeneath(*this, ratio);
        // A look over an opaque snapshot covers the button whole, so the parent need not paint
        // beneath it first.
        setAttribute(Qt::WA_OpaquePaintEvent, IsOpaque(background_));
    }
    normalLook_ = ComposeLook(normalImage_.get(), ratio, false);
    pressedLook_ = ComposeLook(pressedImage_.get(), ratio, false);
    hoverLook_ = hoverImage_ ? ComposeLook(hoverImage_.get(), ratio, false)
                             : ComposeLook(normalImage_.get(), ratio, true);
    looksRatio_ = ratio;
    // After the first build, a toggle state other than 0 or 1 shows the normal look rather than
    // None.
    if (currentLook_ == Look::None)
        currentLook_ = Look::Normal;
    looksBuilt_ = true;
}

ImageButton::Look ImageButton::ChooseLook() const {
    if (selected_)
        return Look::Pressed;
    if (toggleMode_) {
        if (toggleState_ == 0)
            return Look::Normal;
        if (toggleState_ == 1)
            return Look::Pressed;
        // Any other toggle state keeps the look the previous paint chose.
        return currentLook_;
    }
    if (isDown())
        return Look::Pressed;
    if (hover_)
        return Look::Hover;
    return Look::Normal;
}

const QImage& ImageButton::LookImage(Look look) const {
    switch (look) {
        case Look::Pressed:
            return pressedLook_;
        case Look::Hover:
            return hoverLook_;
        case Look::None:
        case Look::Normal:
            break;
    }
    return normalLook_;
}

void ImageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal ratio = painter.device()->devicePixelRatioF();
    // Moving to a screen with another pixel ratio rebuilds the snapshot and the looks at that
    // ratio.
    if (!looksBuilt_ || looksRatio_ != ratio)
        BuildLooks(ratio);
    currentLook_ = ChooseLook();
    painter.drawImage(QRectF(0, 0, width(), height()), LookImage(currentLook_));
    if (focusRingShown())
        PaintFocusRing(painter);
}

void ImageButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ImageButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace tqv
