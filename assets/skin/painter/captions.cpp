#include "captions.h"

#include <algorithm>
#include <cstring>

#include "text.h"

namespace skin {
namespace {

// Simplified Chinese. Short words: the boxes are the English pictures' boxes.
const std::vector<CaptionEntry> kSimplifiedChinese = {
    // The main window's line under the program's name.
    {"Hardware monitor for USB TFT displays", "USB TFT 显示屏硬件监控"},
    // The page buttons: a title and a line beneath it.
    {"Monitor", "监控"},
    {"Live sensor values", "实时传感器数值"},
    {"Information", "信息"},
    {"Hardware inventory", "硬件清单"},
    {"Display", "显示屏"},
    {"TFT screen settings", "TFT 屏幕设置"},
    // The settings popup's buttons.
    {"FAHR", "华氏"},
    {"CELS", "摄氏"},
    {"AUTO", "自启"},
    {"VER", "版本"},
    {"UPD", "更新"},
    {"HELP", "帮助"},
    {"EXIT", "退出"},
    // The monitor page's bars, after "CPU " or "GPU ".
    {"Utilization", "使用率"},
    {"Frequency", "频率"},
    {"Fan", "风扇"},
    {"TDP", "功耗"},
    // The display page: its panels, the names of the buttons under the preview, the switches.
    {"Preview", "预览"},
    {"On/Off", "开关"},
    {"Speed", "速度"},
    {"Animation \u00b7 Turn", "动画 · 旋转"},
    {"ON", "开"},
    {"OFF", "关"},
    // The display page's group pictures, after "CPU " or "GPU ".
    {"Temperature", "温度"},
    {"Fan speed", "风扇转速"},
    {"Power", "功耗"},
    // What the display calls its values, in the preview pictures.
    {"TEMPERATURE", "温度"},
    {"FREQUENCY", "频率"},
    {"FAN SPEED", "风扇转速"},
    {"POWER", "功耗"},
};

const Language* current = nullptr;

}  // namespace

const std::vector<Language>& Languages() {
    // A CJK character at 8 or 9 pixels is a blot; 10 keeps its strokes apart.
    static const std::vector<Language> languages = {
        {QString(), {}, 0},
        {QStringLiteral("zh_CN"), kSimplifiedChinese, 10},
    };
    return languages;
}

void UseLanguage(const Language& language) {
    current = &language;
}

QString Caption(const char* english) {
    if (current == nullptr || current->folder.isEmpty()) {
        return QString::fromUtf8(english);
    }
    const auto& table = current->captions;
    const auto entry = std::find_if(table.begin(), table.end(), [&](const CaptionEntry& e) {
        return std::strcmp(e.english, english) == 0;
    });
    if (entry == table.end()) {
        Fail(QStringLiteral("no %1 caption for \"%2\" (assets/skin/painter/captions.cpp)")
                 .arg(current->folder, QString::fromUtf8(english)));
    }
    return QString::fromUtf8(entry->text);
}

QFont CaptionFont(qreal pixelSize, bool bold, qreal letterSpacing) {
    const qreal smallest = current == nullptr ? 0 : current->smallestPixelSize;
    return UiFont(std::max(pixelSize, smallest), bold, letterSpacing);
}

}  // namespace skin
