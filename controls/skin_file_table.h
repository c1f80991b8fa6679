// The one table of control picture file names, shared by every window. Code refers to a picture
// by its index here; its full path is the Resources folder followed by the entry.
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace tqv {

inline constexpr int kSkinFileCount = 93;
// Each entry fits a field of this many UTF-16 code units, its terminating NUL included.
inline constexpr int kSkinFileFieldUnits = 20;

// Entries 0 to 65 are triples in the order normal, pressed, hover (the image button takes them
// in that order; the slider and gauge triples have an empty middle entry). 66 and 67 are single
// pictures, 68 is empty. 69 to 92 are the display page's preview pictures, four groups of six:
// temperature in Fahrenheit, in Celsius, clock, fan, power, and an empty entry. Empty entries are
// empty strings.
extern const std::array<std::string_view, kSkinFileCount> SkinFileTable;

// The index of the first entry of each group.
enum SkinFile : int {
    kSkinSet = 0,
    kSkinMin = 3,
    kSkinClose = 6,
    kSkinReCom = 9,
    kSkinHdMon = 12,
    kSkinHdInfo = 15,
    kSkinTft = 18,
    kSkinSlider = 21,  // 21 track, 23 fill
    kSkinProgress = 24,
    kSkinTemp0 = 27,
    kSkinTemp1 = 30,
    kSkinStart = 33,
    kSkinVersion = 36,
    kSkinUpdate = 39,
    kSkinHelp = 42,
    kSkinExit = 45,
    kSkinOpen = 48,
    kSkinSpeed = 51,
    kSkinCBox = 54,
    kSkinGBox = 57,
    kSkinAnimation = 60,
    kSkinTurn = 63,
    kSkinTftCpu = 66,
    kSkinTftGpu = 67,
    kSkinPreviewCpuH = 69,  // CPU, display lying horizontally
    kSkinPreviewGpuH = 75,
    kSkinPreviewCpuV = 81,  // CPU, display standing vertically
    kSkinPreviewGpuV = 87,
};

// The non-empty entries in table order, repeats included (86 of them).
std::vector<std::string_view> NonEmptySkinFiles();

// Every file name the table refers to, once, in the order of first appearance (82 of them): the
// files a Resources folder must hold.
std::vector<std::string_view> DistinctSkinFiles();

}  // namespace tqv
