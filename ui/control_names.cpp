#include "ui/control_names.h"

#include "controls/control_ids.h"

namespace tqv {
namespace {

struct ButtonName {
    int id;
    const char* name;
    bool isSwitch;
};

constexpr ButtonName kButtonNames[] = {
    // The main window.
    {control::Close, "Close", false},
    {control::Min, "Minimise", false},
    {control::Set, "Settings", false},
    {control::MonitorPage, "Hardware monitor", true},
    {control::InfoPage, "Hardware information", true},
    {control::DisplayPage, "Display settings", true},
    {control::Rebuild, "Look for the display again", false},
    // The settings popup.
    {control::Fahrenheit, "Fahrenheit", true},
    {control::Celsius, "Celsius", true},
    {control::Autostart, "Start at login", true},
    {control::Version, "Version", false},
    {control::PopupClose, "Close settings", false},
    // The display settings page.
    {control::CpuTempSwitch, "Show CPU temperature", true},
    {control::CpuClockSwitch, "Show CPU clock", true},
    {control::CpuFanSwitch, "Show CPU fan", true},
    {control::CpuPowerSwitch, "Show CPU power", true},
    {control::GpuTempSwitch, "Show GPU temperature", true},
    {control::GpuClockSwitch, "Show GPU clock", true},
    {control::GpuFanSwitch, "Show GPU fan", true},
    {control::GpuPowerSwitch, "Show GPU power", true},
    {control::CpuGroup, "CPU values", false},
    {control::GpuGroup, "GPU values", false},
    {control::DisplaySwitch, "Display on", true},
    {control::SpeedSlow, "Speed 1", true},
    {control::SpeedMedium, "Speed 2", true},
    {control::SpeedFast, "Speed 3", true},
    {control::Animation, "Animation", true},
    {control::Orientation, "Turn the display", false},
};

const ButtonName* Find(int id) {
    for (const ButtonName& entry : kButtonNames) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

}  // namespace

QString ButtonAccessibleName(int id) {
    const ButtonName* entry = Find(id);
    return entry ? QString::fromLatin1(entry->name) : QString();
}

bool ButtonIsSwitch(int id) {
    const ButtonName* entry = Find(id);
    return entry && entry->isSwitch;
}

QString MonitorValueName(MonitorBar bar) {
    switch (bar) {
        case MonitorBar::CpuLoad:
            return QStringLiteral("CPU load");
        case MonitorBar::GpuLoad:
            return QStringLiteral("GPU load");
        case MonitorBar::CpuClock:
            return QStringLiteral("CPU clock");
        case MonitorBar::GpuClock:
            return QStringLiteral("GPU clock");
        case MonitorBar::CpuFan:
            return QStringLiteral("CPU fan");
        case MonitorBar::GpuFan:
            return QStringLiteral("GPU fan");
        case MonitorBar::CpuPower:
            return QStringLiteral("CPU power");
        case MonitorBar::GpuPower:
            return QStringLiteral("GPU power");
    }
    return {};
}

}  // namespace tqv
