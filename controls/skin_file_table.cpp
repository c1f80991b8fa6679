#include "controls/skin_file_table.h"

#include <algorithm>

namespace tqv {

// The build reads the file names from this table (assets/skin/CMakeLists.txt: every quoted
// "<name>.png" here), so each stays a plain string literal.
constexpr std::array<std::string_view, kSkinFileCount> SkinFileTable = {
    // 0-65: normal, pressed, hover
    "Set.png", "Set_P.png", "Set_H.png",                    //
    "Min.png", "Min_P.png", "Min_H.png",                    //
    "Close.png", "Close_P.png", "Close_H.png",              //
    "ReCom.png", "ReCom_P.png", "ReCom_H.png",              //
    "HD_Mon.png", "HD_Mon_P.png", "HD_Mon_H.png",           //
    "HD_Info.png", "HD_Info_P.png", "HD_Info_H.png",        //
    "Tft.png", "Tft_P.png", "Tft_H.png",                    //
    "Slider.png", "", "Slider_H.png",                       //
    "Progress.png", "", "Progress_H.png",                   //
    "Temp0.png", "Temp0_P.png", "Temp0_H.png",              //
    "Temp1.png", "Temp1_P.png", "Temp1_H.png",              //
    "Start.png", "Start_P.png", "Start_H.png",              //
    "Version.png", "Version_P.png", "Version_H.png",        //
    "Update.png", "Update_P.png", "Update_H.png",           //
    "Help.png", "Help_P.png", "Help_H.png",                 //
    "Exit.png", "Exit_P.png", "Exit_H.png",                 //
    "Open.png", "Open_H.png", "Open_H.png",                 //
    "Speed.png", "Speed_H.png", "Speed_H.png",              //
    "CBox.png", "CBox_H.png", "CBox_H.png",                 //
    "GBox.png", "GBox_H.png", "GBox_H.png",                 //
    "Animation.png", "Animation_P.png", "Animation_H.png",  //
    "Turn.png", "Turn_P.png", "Turn_H.png",                 //
    // 66-68: the display page's group pictures
    "Tft_Cpu.png", "Tft_Gpu.png", "",
    // 69-92: preview pictures, Fahrenheit, Celsius, clock, fan, power, empty
    "CTempF_H.png", "CTempC_H.png", "CFreq_H.png", "CRpm_H.png", "CPower_H.png", "",  //
    "GTempF_H.png", "GTempC_H.png", "GFreq_H.png", "GRpm_H.png", "GPower_H.png", "",  //
    "CTempF_V.png", "CTempC_V.png", "CFreq_V.png", "CRpm_V.png", "CPower_V.png", "",  //
    "GTempF_V.png", "GTempC_V.png", "GFreq_V.png", "GRpm_V.png", "GPower_V.png", "",  //
};

static_assert(std::all_of(SkinFileTable.begin(), SkinFileTable.end(),
                          [](std::string_view name) { return name.size() < kSkinFileFieldUnits; }));

std::vector<std::string_view> NonEmptySkinFiles() {
    std::vector<std::string_view> names;
    for (std::string_view name : SkinFileTable) {
        if (!name.empty())
            names.push_back(name);
    }
    return names;
}

std::vector<std::string_view> DistinctSkinFiles() {
    std::vector<std::string_view> names;
    for (std::string_view name : NonEmptySkinFiles()) {
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

}  // namespace tqv
