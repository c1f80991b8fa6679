// The window's layout, the one place it is written: the sizes of the main window, its pages and
// its popup, and where each control sits in its parent (top-left corner, logical pixels). A
// control's own size comes from its normal picture unless a size is given here.
//
// Read by the window (ui/), the skin painter's review sheets (assets/skin/painter), the preview
// tools (tools/) and the tests. Header-only and free of Qt, so that each of those may include it
// alone.
#pragma once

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

inline constexpr Place kCloseButton{1000, 1005, 20};
inline constexpr Place kMinButton{1001, 975, 20};
inline constexpr Place kSetButton{1002, 945, 20};
inline constexpr Place kMonitorPageButton{1003, 35, 95};
inline constexpr Place kInfoPageButton{1004, 35, 185};
// The display settings page's and the rebuild's buttons have no pictures and stay hidden.
inline constexpr Place kDisplayPageButton{1013, 35, 275};
inline constexpr Place kRebuildButton{1030, 915, 20};

// ---- the settings popup ----------------------------------------------------------------------

// Its size; it opens with its top-left corner under the Set button's bottom-left one.
inline constexpr Size kSettingsPopup{82, 101};

inline constexpr Place kCelsiusButton{1005, 5, 10};
inline constexpr Place kFahrenheitButton{1006, 43, 10};
inline constexpr Place kAutostartButton{1007, 5, 52};
inline constexpr Place kVersionButton{1008, 43, 52};

// ---- the hardware monitor page ---------------------------------------------------------------

// The bars in item order: the CPU's load, clock, fan and power on the left, the GPU's on the
// right.
inline constexpr Place kMonitorBars[8] = {
    {1200, 25, 230},  {1201, 25, 275},  {1202, 25, 320},  {1203, 25, 365},
    {1204, 425, 230}, {1205, 425, 275}, {1206, 425, 320}, {1207, 425, 365},
};
// The value texts, each to the right of its bar, in the bars' order.
inline constexpr Place kMonitorLabels[8] = {
    {1300, 200, 244}, {1301, 200, 290}, {1302, 200, 335}, {1328, 200, 383},
    {1303, 600, 244}, {1304, 600, 290}, {1305, 600, 335}, {1329, 600, 383},
};
inline constexpr Size kMonitorLabel{90, 25};
// The CPU's temperature gauge, then the GPU's.
inline constexpr Place kMonitorGauges[2] = {{1320, 70, 18}, {1321, 470, 18}};

// ---- the display settings page ---------------------------------------------------------------

// Ids 1014 to 1029 in order: the CPU's four switches, the GPU's four at the same places, the
// group buttons, the display switch, the speed segments, the animation and orientation buttons.
inline constexpr Place kDisplayButtons[16] = {
    {1014, 220, 105}, {1015, 220, 152}, {1016, 220, 201}, {1017, 220, 250},
    {1018, 220, 105}, {1019, 220, 152}, {1020, 220, 201}, {1021, 220, 250},
    {1022, 180, 52},  {1023, 240, 52},  {1024, 220, 375}, {1025, 550, 380},
    {1026, 590, 380}, {1027, 630, 380}, {1028, 580, 323}, {1029, 640, 323},
};
// The group picture (the CPU's or the GPU's) and the display's preview, lying and standing.
inline constexpr Point kGroupPicture{75, 110};
inline constexpr Point kPreviewLying{470, 130};
inline constexpr Point kPreviewStanding{500, 85};

}  // namespace tqv::layout
