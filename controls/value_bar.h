// The value bar: a track picture with a fill picture over it, stretched to a width that grows
// with the value. It repaints only when its value changes.
//
// Every member function is called on the user-interface thread only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

#include "controls/skin_image.h"

namespace tqv {

class ValueBar : public QWidget {
    Q_OBJECT

  public:
    explicit ValueBar(QWidget* parent);
    ~ValueBar() override;

    // Where LoadBarImages places the bar, in the parent's coordinates.
    void SetPosition(int x, int y);
    // The value range; SetValue ignores values below it and shows values above it as the
    // maximum.
    void SetRange(std::int32_t minimum, std::int32_t maximum);

    // Loads the track and the fill picture (full paths) and moves the bar to its position at the
    // track's size. An empty track path loads nothing. A missing track makes the bar 0 x 0; a
    // missing track or fill picture leaves it unpainted.
    void LoadBarImages(const QString& trackPath, const QString& fillPath);

    // Shows `value`: fill width = bar width × (value − minimum) / (maximum − minimum), truncated.
    // A value above the range shows as the maximum, a full bar. A value below the range, or equal
    // to the value shown, changes nothing and repaints nothing. The monitor's values reach it
    // through the window: call it on the user-interface thread only.
    void SetValue(std::int32_t value);

    std::int32_t fillWidth() const { return fillWidth_; }
    std::int32_t lastValue() const { return lastValue_; }
    std::int32_t minimum() const { return minimum_; }
    std::int32_t maximum() const { return maximum_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::unique_ptr<SkinImage> trackImage_;
    std::unique_ptr<SkinImage> fillImage_;
    int x_ = 0;
    int y_ = 0;
    std::int32_t minimum_ = 0;
    std::int32_t maximum_ = 100;
    std::int32_t fillWidth_ = 0;
    std::int32_t lastValue_ = 0;
};

// The fill width of a bar `width` pixels wide at `value` in [minimum, maximum]; 0 for an empty
// range.
std::int32_t BarFillWidth(std::int32_t width, std::int32_t value, std::int32_t minimum,
                          std::int32_t maximum);

}  // namespace tqv
