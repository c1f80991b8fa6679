// The monitor's values on a terminal: without a window, the headless monitor started from a
// terminal shows one status line per cycle, rewritten in place.
#pragma once

#include <cstdio>
#include <string>

#include "monitor/monitor_frame.h"
#include "monitor/monitor_view.h"

namespace tqv {

class ConsoleView : public MonitorView {
  public:
    explicit ConsoleView(std::FILE* out) : out_(out) {}

    // Prints the cycle's status line over the previous one.
    void ShowCycle(const CycleRecord& record) override;

    // The status line of a frame.
    static std::string Line(const MonitorFrame& frame);

  private:
    std::FILE* out_;
};

}  // namespace tqv
