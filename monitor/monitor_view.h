// What the monitor worker shows its values on: the monitor page's eight bars with their value
// texts and its two temperature gauges, one frame per cycle. The window implements it; the
// headless monitor shows a status line on a terminal; without either nothing is drawn.
#pragma once

#include "monitor/monitor_frame.h"

namespace tqv {

class MonitorView {
  public:
    virtual ~MonitorView() = default;

    // Called once per cycle on the monitor worker's thread, after the cycle's readings and before
    // the display is fed. An implementation copies the frame (a plain record) and returns: it
    // must never block on or wait for the user-interface thread, which may itself be waiting for
    // the worker to stop. The window posts the copy to its own thread and repaints from there.
    virtual void ShowFrame(const MonitorFrame& frame) = 0;
};

}  // namespace tqv
