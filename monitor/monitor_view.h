// What the monitor worker shows its values on, once per cycle: the window's monitor page, the
// headless monitor's status line on a terminal, or nothing.
#pragma once

#include <cstdint>
#include <string>

#include "settings/readings.h"

namespace tqv {

// One cycle as every consumer receives it: the cycle's readings, as the displays are fed from
// them, and the temperature unit in force. A plain record of 44 bytes: it crosses threads as it
// is, by copy.
struct CycleRecord {
    SensorReadings readings;
    // 1 Celsius, 0 Fahrenheit.
    std::uint8_t unit = 0;

    friend bool operator==(const CycleRecord&, const CycleRecord&) = default;
};

class MonitorView {
  public:
    virtual ~MonitorView() = default;

    // Called once per cycle on the monitor worker's thread, after the cycle's readings and before
    // the display is fed. An implementation copies the record and returns: it must never block on
    // or wait for the user-interface thread, which may itself be waiting for the worker to stop.
    // The window posts the copy to its own thread and draws from there.
    virtual void ShowCycle(const CycleRecord& record) = 0;

    // Called on the worker's thread when what the monitor feeds changes, and once at the first
    // cycle: "display on PATH" (the serial display found there), "HID display", or "no display
    // found". The same rules as ShowCycle; a view that does not show it ignores it.
    virtual void ShowDisplayState(const std::string& state) { (void)state; }
};

}  // namespace tqv
