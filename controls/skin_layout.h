// The window's layout, the one place it is written: the sizes of the main window, its pages and
// its popup, and where each control sits in its parent (top-left corner, logical pixels). A
// control's own size comes from its normal picture unless a size is given here.
//
// Read by the window (ui/), the skin painter's review sheets (assets/skin/painter), the preview
// tools (tools/) and the tests. Header-only and free of Qt, so that each of those may include it
// alone.
#pragma once

#include "controls/control_ids.h"

namespace tqv::layout {

struct Point {
    int x;
    int y;
};

struct Size {
    int width;
    int height;
};

struct Rect {
    int x;
    int y;
    int width;
    int height;
};

// A control by its id (the command it sends, or the id it is known by) and its top-left corner.
struct Place {
    int id;
    int x;
    int y;
};

// ---- the main window -------------------------------------------------------------------------

inline constexpr Size kMainWindow{1049, 600};
// Where each page shows in the main window, and so every page's size.
inline constexpr Rect kPagePanel{238, 96, 719, 419};
inline constexpr Size kPage{kPagePanel.width, kPagePanel.height};

inline constexpr Place kCloseButton{control::Close, 1005, 20};
inline constexpr Place kMinButton{control::Min, 975, 20};
inline constexpr Place kSetButton{control::Set, 945, 20};
inline constexpr Place kMonitorPageButton{control::MonitorPage, 35, 95};
inline constexpr Place kInfoPageButton{control::InfoPage, 35, 185};
// The display settings page's and the rebuild's buttons have no pictures and stay hidden.
inline constexpr Place kDisplayPageButton{control::DisplayPage, 35, 275};
inline constexpr Place kRebuildButton{control::Rebuild, 915, 20};

// ---- the settings popup ----------------------------------------------------------------------

// Its size; it opens with its top-left corner under the Set button's bottom-left one.
inline constexpr Size kSettingsPopup{82, 101};

inline constexpr Place kFahrenheitButton{control::Fahrenheit, 5, 10};
inline constexpr Place kCelsiusButton{control::Celsius, 43, 10};
inline constexpr Place kAutostartButton{control::Autostart, 5, 52};
inline constexpr Place kVersionButton{control::Version, 43, 52};

// ---- the hardware monitor page ---------------------------------------------------------------

// The bars in item order: the CPU's load, clock, fan and power on the left, the GPU's on the
// right.
inline constexpr Place kMonitorBars[8] = {
    {control::CpuLoadBar, 25, 230},  {control::CpuClockBar, 25, 275},
    {control::CpuFanBar, 25, 320},   {control::CpuPowerBar, 25, 365},
    {control::GpuLoadBar, 425, 230}, {control::GpuClockBar, 425, 275},
    {control::GpuFanBar, 425, 320},  {control::GpuPowerBar, 425, 365},
};
// Each bar's range is 0 to this, in the bars' order: percent, MHz, RPM, W.
inline constexpr int kMonitorBarMaximum[8] = {100, 5000, 5000, 1000, 100, 5000, 5000, 1000};
// The value texts, each to the right of its bar, in the bars' order.
inline constexpr Place kMonitorLabels[8] = {
    {control::CpuLoadText, 200, 244}, {control::CpuClockText, 200, 290},
    {control::CpuFanText, 200, 335},  {control::CpuPowerText, 200, 383},
    {control::GpuLoadText, 600, 244}, {control::GpuClockText, 600, 290},
    {control::GpuFanText, 600, 335},  {control::GpuPowerText, 600, 383},
};
inline constexpr Size kMonitorLabel{90, 25};
// The CPU's temperature gauge, then the GPU's.
inline constexpr Place kMonitorGauges[2] = {{control::CpuGauge, 70, 18},
                                            {control::GpuGauge, 470, 18}};

// ---- the display settings page ---------------------------------------------------------------

// Ids 1014 to 1029 in order: the CPU's four switches, the GPU's four at the same places, the
// group buttons, the display switch, the speed segments, the animation and orientation buttons.
inline constexpr Place kDisplayButtons[16] = {
    {control::CpuTempSwitch, 220, 105}, {control::CpuClockSwitch, 220, 152},
    {control::CpuFanSwitch, 220, 201},  {control::CpuPowerSwitch, 220, 250},
    {control::GpuTempSwitch, 220, 105}, {control::GpuClockSwitch, 220, 152},
    {control::GpuFanSwitch, 220, 201},  {control::GpuPowerSwitch, 220, 250},
    {control::CpuGroup, 180, 52},       {control::GpuGroup, 240, 52},
    {control::DisplaySwitch, 220, 375}, {control::SpeedSlow, 550, 380},
    {control::SpeedMedium, 590, 380},   {control::SpeedFast, 630, 380},
    {control::Animation, 580, 323},     {control::Orientation, 640, 323},
};
// The group picture (the CPU's or the GPU's) and the display's preview, lying and standing.
inline constexpr Point kGroupPicture{75, 110};
inline constexpr Point kPreviewLying{470, 130};
inline constexpr Point kPreviewStanding{500, 85};

}  // namespace tqv::layout
