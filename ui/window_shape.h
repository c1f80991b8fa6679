// The shape of a skinned window or page: the pixels of its background picture whose alpha is 255.
//
// A top-level window on X11 (and on every platform but Wayland) takes the shape as its mask,
// which clips both its drawing and its input; no compositor is needed. A Wayland client cannot
// cut its surface: there the shape comes from the alpha the window paints, so the window is
// translucent, leaves every pixel outside the region fully transparent, and sets the same region
// as its mask, which Wayland takes as the input region. A page (a child widget) is clipped by its
// mask on every platform.
#pragma once

#include <QRegion>
#include <memory>

#include "controls/skin_image.h"

class QPainter;
class QWidget;

namespace tqv {

// Whether top-level windows get their shape from the alpha they paint (Wayland).
bool ShapeComesFromAlpha();

class WindowShape {
  public:
    // Loads the background compiled in as ":/skin/<resourceId>.png" and cuts the region from its
    // alpha. A background that cannot be loaded leaves no picture and an empty region.
    explicit WindowShape(int resourceId);
    ~WindowShape();
    WindowShape(const WindowShape&) = delete;
    WindowShape& operator=(const WindowShape&) = delete;

    // Null when the background could not be loaded.
    const SkinImage* background() const { return background_.get(); }
    const QRegion& region() const { return region_; }

    // Gives `widget` the shape: translucency for a top-level window whose shape comes from the
    // alpha (call it before the window is first shown), and the region as its mask. Without a
    // region the widget stays rectangular.
    void Apply(QWidget& widget) const;

    // Draws the background at (0, 0) at its own size. For a translucent top-level window only
    // the region is drawn, so everything outside it stays fully transparent.
    void Paint(QWidget& widget, QPainter& painter) const;

  private:
    std::unique_ptr<SkinImage> background_;
    QRegion region_;
};

}  // namespace tqv
