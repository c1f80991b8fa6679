// The hardware monitor page: eight bars with their value texts and two temperature gauges over
// background 334, and the home of everything that drives the attached display (the monitor core:
// the serial link, the HID display, the monitor worker and its stop sequence).
//
// The worker hands each cycle's frame to the page's bridge on its own thread; the bridge
// delivers the newest frame here on the user-interface thread, and only here are the controls
// touched. A hidden page (or a hidden window) keeps its values and paints nothing; the worker
// does not even wake the user-interface thread for it, and the newest frame reaches the controls
// the moment the page is shown again.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/value_bar.h"
#include "controls/text_label.h"
#include "controls/arc_gauge.h"
#include "monitor/monitor_core.h"
#include "settings/display_settings.h"
#include "ui/frame_bridge.h"
#include "ui/window_shape.h"

namespace tqv {

class SensorHub;

class MonitorPage : public QWidget {
  public:
    static constexpr int kWidth = 719;
    static constexpr int kHeight = 419;

    // Creates the page and its monitor core; the worker's first cycle comes `timing.startDelay`
    // (two seconds) after this, once StartWorker has armed it.
    MonitorPage(QWidget* parent, MonitorTiming timing = {});
    // Runs the stop sequence when the owner has not.
    ~MonitorPage() override;

    // Hands the readings source to the core, lays the controls out from the skin folder and
    // opens the serial link (`extraPorts` are probed after the discovered ports on every rebuild).
    void InitMonitorPage(SensorHub* hub, const QString& skinFolder,
                         std::vector<std::string> extraPorts = {});
    // Hands the display block to the rotation, which uses it from the worker's next cycle.
    void ApplyDisplaySettings(std::uint8_t unit, const DisplaySettings& settings);
    // Told of every hand-over once the rotation has it (the display settings page's changes can
    // be followed through it).
    std::function<void(std::uint8_t unit, const DisplaySettings& settings)>
        onDisplaySettingsApplied;
    // The unit of the gauges and of the display: the gauges show it at once, the display from
    // the worker's next cycle. 1 Celsius, 0 Fahrenheit.
    void SetTemperatureUnit(std::uint8_t unit);
    std::uint8_t temperatureUnit() const { return unit_; }

    // Follows the kernel's device events (a serial display's arrival, the HID display's
    // removal) on a thread of the core's own. False when they cannot be followed.
    bool StartDeviceWatch();
    // Arms the worker: its first cycle begins two seconds after the page was created.
    void StartWorker();
    // Rebuilds the serial link off the user-interface thread (the hidden command 1030, SIGUSR1)
    // and returns at once; requests coalesce and a stop wins over them.
    void RequestRebuild();

    // The stop sequence: the worker is stopped (bounded at five seconds), the HID library shut
    // down and the ports closed. False when the worker did not end in time; the caller must then
    // end the process at once. Idempotent.
    bool StopMonitor();

    // Where the worker shows its frames.
    FrameBridge& bridge() { return bridge_; }
    MonitorCore& core() { return core_; }

    // The control with dialog item `id` (1200 to 1207 bars, 1300 to 1305, 1328, 1329 labels,
    // 1320 and 1321 gauges); null for another id.
    ValueBar* Bar(int id) const;
    TextLabel* Label(int id) const;
    ArcGauge* Gauge(int id) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    // Frames reach the controls while the page is shown; the newest one when it is shown again.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void ShowMonitorFrame(const MonitorFrame& frame);
    void ShowGauges();

    WindowShape shape_;
    std::uint8_t unit_ = 0;
    std::array<std::unique_ptr<ValueBar>, 8> bars_;
    std::array<std::unique_ptr<TextLabel>, 8> labels_;
    std::array<std::unique_ptr<ArcGauge>, 2> gauges_;
    std::optional<MonitorFrame> lastFrame_;

    // Declared before the core: the worker shows frames on it until the core has stopped.
    FrameBridge bridge_;
    MonitorCore core_;

    bool stopped_ = false;
    bool stopResult_ = true;
};

}  // namespace tqv
