// The hardware monitor page: eight bars with their value texts and two temperature gauges over
// background 334. A view: it owns no thread and drives no device.
//
// The monitor worker hands each cycle's record to the page's bridge on its own thread; the bridge
// delivers the newest record here on the user-interface thread, where it becomes the page's frame
// (bars, texts, gauges), and only here are the controls touched. A hidden page (or a hidden window)
// keeps its values and paints nothing; the worker does not even wake the user-interface thread for
// it, and the newest frame reaches the controls the moment the page is shown again.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "controls/arc_gauge.h"
#include "controls/skin_layout.h"
#include "controls/text_label.h"
#include "controls/value_bar.h"
#include "monitor/monitor_frame.h"
#include "sensors/sensor_hub.h"
#include "ui/cycle_bridge.h"
#include "ui/window_shape.h"

namespace tqv {

class MonitorPage : public QWidget {
  public:
    static constexpr int kWidth = layout::kPage.width;
    static constexpr int kHeight = layout::kPage.height;

    explicit MonitorPage(QWidget* parent);

    // Lays the controls out from the skin folder.
    void InitMonitorPage(const QString& skinFolder);
    // The unit of the gauges: they show it at once. 1 Celsius, 0 Fahrenheit.
    void SetTemperatureUnit(std::uint8_t unit);
    std::uint8_t temperatureUnit() const { return unit_; }

    // The monitor's view: the monitor service hands it each cycle's record on the worker's
    // thread, and the controls get the newest one here on the user-interface thread.
    CycleBridge& bridge() { return bridge_; }

    // Where the page finds each value's sensors and hands on the user's choice (value 0 to 9 in
    // the readings' order, a candidate's id, empty for the default). Unset, the page offers no
    // menu.
    struct SensorChooser {
        std::function<std::array<ValueSensors, 10>()> candidates;
        std::function<void(std::size_t value, const std::string& id)> choose;
    };
    void SetSensorChooser(SensorChooser chooser) { chooser_ = std::move(chooser); }

    // The value (0 to 9) whose bar, text or gauge lies at `pos`; -1 for none.
    int ValueAt(QPoint pos) const;
    // Opens the menu of value `value`'s sensors at `globalPos`: "Default", then every
    // candidate, the current one checked; choosing one hands it to the chooser.
    void OpenSensorMenu(int value, QPoint globalPos);
    // The same from the keyboard (the menu key or Shift+F10 on the monitor page): one submenu per
    // value, by its name, each as above.
    void OpenValuesMenu(QPoint globalPos);
    // The sensor menu or the values menu, while open; null otherwise.
    QMenu* sensorMenu() const { return sensorMenu_.data(); }

    // The control with dialog item `id` (1200 to 1207 bars, 1300 to 1305, 1328, 1329 labels,
    // 1320 and 1321 gauges); null for another id.
    ValueBar* Bar(int id) const;
    TextLabel* Label(int id) const;
    ArcGauge* Gauge(int id) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    // Records reach the controls while the page is shown; the newest one when it is shown again.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // A right click on a value opens its sensor menu; the context-menu key opens the values menu.
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void FillSensorMenu(QMenu& menu, int value, const ValueSensors& sensors);
    void ShowCycle(const CycleRecord& record);
    void ShowGauges();

    WindowShape shape_;
    std::uint8_t unit_ = 0;
    std::array<std::unique_ptr<ValueBar>, 8> bars_;
    std::array<std::unique_ptr<TextLabel>, 8> labels_;
    std::array<std::unique_ptr<ArcGauge>, 2> gauges_;
    std::optional<MonitorFrame> lastFrame_;
    CycleBridge bridge_;
    SensorChooser chooser_;
    QPointer<QMenu> sensorMenu_;
};

}  // namespace tqv
