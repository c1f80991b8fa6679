// What screen readers call the window's controls: each image button by what it does, and the
// monitor page's values by what they measure.
#pragma once

#include <QString>

#include "monitor/monitor_frame.h"

namespace tqv {

// The accessible name of the image button with dialog id `id` (main window, settings popup,
// display settings page); empty for an unknown id.
QString ButtonAccessibleName(int id);

// Whether that button is a switch: one that shows a chosen state (a page shown, a unit chosen, a
// value on the display), told to screen readers as checked or not.
bool ButtonIsSwitch(int id);

// What a bar and its text on the monitor page measure, e.g. "CPU load".
QString MonitorValueName(MonitorBar bar);

}  // namespace tqv
