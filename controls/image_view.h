// The image view: a passive picture control that shows one picture at the picture's own size,
// from its top-left corner, and nothing else. Loading a picture neither moves nor resizes it; its
// page sizes it from the stored picture size.
//
// Every member function is called on the user-interface thread only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

#include "controls/skin_image.h"

namespace tqv {

class ImageView : public QWidget {
  public:
    explicit ImageView(QWidget* parent);
    ~ImageView() override;

    // Replaces the picture with the file at `path` (a missing file stores a 0 x 0 picture) and,
    // when `redraw` is set, repaints the view. User-interface thread only.
    void LoadPicture(const QString& path, bool redraw);

    // The size of the picture last loaded; 0 before the first load and after a failed one.
    std::uint32_t pictureWidth() const { return width_; }
    std::uint32_t pictureHeight() const { return height_; }
    bool hasPicture() const { return picture_ != nullptr; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::unique_ptr<SkinImage> picture_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

}  // namespace tqv
