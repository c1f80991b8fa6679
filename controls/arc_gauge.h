// The temperature gauge: a ring picture, a track circle, a value arc that sweeps 3.6 degrees per
// degree Celsius from twelve o'clock (clockwise, counter-clockwise below zero, a closed circle
// from 100 up), the value and its unit in the middle and "CPU" or "GPU" below. It repaints only
// when the value or the unit changes. What never changes (the parent's painting beneath it, the
// ring and the track) is composed once, at the first paint, so a repaint draws the value alone.
//
// Every member function is called on the user-interface thread only.
#pragma once

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

#include "controls/skin_image.h"

namespace tqv {

class ArcGauge : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kCpu = 0;
    static constexpr int kGpu = 1;
    static constexpr int kFahrenheit = 0;
    static constexpr int kCelsius = 1;

    explicit ArcGauge(QWidget* parent);
    ~ArcGauge() override;

    // The fonts of the value (33 points, bold), the caption (14 points) and the unit (12 points,
    // bold) from `family`, and the white text brush. A family that is not installed falls back on
    // the default sans family.
    void SetFonts(const QString& family);
    // Where LoadRingImage places the gauge, in the parent's coordinates.
    void SetPosition(int x, int y);
    // Loads the ring picture (full path) and moves the gauge to its position at the ring's size.
    void LoadRingImage(const QString& path);

    // Shows a temperature in degrees Celsius: `which` kCpu or kGpu names the caption (any other
    // value keeps it), `unit` 0 shows degrees Fahrenheit, any other value degrees Celsius. The arc
    // always follows the Celsius value. The same value and unit again change nothing. The
    // monitor's values reach it through the window: call it on the user-interface thread only.
    void SetValue(int which, std::int32_t value, int unit);
    // Shows that the temperature is absent: the ring and its track alone, as before the first
    // value (no arc, no texts). Again changes nothing; the next SetValue shows its value.
    void SetAbsent();
    bool isAbsent() const { return absent_; }

    QString caption() const { return caption_; }
    QString valueText() const { return valueText_; }
    QString unitText() const { return unitText_; }
    QPointF valuePosition() const { return valuePosition_; }
    QPointF unitPosition() const { return unitPosition_; }
    // The value arc's sweep in degrees, clockwise positive.
    std::int32_t sweep() const { return sweep_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void ComposeStaticLayer(qreal ratio);

    std::unique_ptr<SkinImage> ringImage_;
    QImage staticLayer_;
    int x_ = 0;
    int y_ = 0;
    std::optional<QFont> valueFont_;
    std::optional<QFont> captionFont_;
    std::optional<QFont> unitFont_;
    std::optional<QBrush> textBrush_;
    std::int32_t lastValue_ = -1;
    int lastUnit_ = -1;
    bool absent_ = false;
    std::int32_t sweep_ = 0;
    QString caption_;
    QString valueText_;
    QString unitText_;
    QPointF valuePosition_;
    QPointF unitPosition_;
};

// The gauge's value text for a Celsius value: the value itself, or in Fahrenheit the value ×
// 1.8 + 32 rounded to a whole number.
QString GaugeValueText(std::int32_t celsius, int unit);

// What a screen reader says of a gauge: "CPU temperature 45 ℃"; "Temperature" without a
// caption, and no value before the first.
QString GaugeAccessibleName(const QString& caption, const QString& valueText,
                            const QString& unitText);

// The value arc's sweep for a Celsius value: value × 3.6 degrees, truncated toward zero.
std::int32_t GaugeSweep(std::int32_t celsius);

}  // namespace tqv
