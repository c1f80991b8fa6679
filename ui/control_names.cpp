#include "ui/control_names.h"

namespace tqv {
namespace {

struct ButtonName {
    int id;
    const char* name;
    bool isSwitch;
};

constexpr ButtonName kButtonNames[] = {
    // The main window.
    {1000, "Close", false},
    {1001, "Minimise", false},
    {1002, "Settings", false},
    {1003, "Hardware monitor", true},
    {1004, "Hardware information", true},
    {1013, "Display settings", true},
    {1030, "Look for the display again", false},
    // The settings popup.
    {1005, "Fahrenheit", true},
    {1006, "Celsius", true},
    {1007, "Start at login", true},
    {1008, "Version", false},
    {1011, "Close settings", false},
    // The display settings page.
    {1014, "Show CPU temperature", true},
    {1015, "Show CPU clock", true},
    {1016, "Show CPU fan", true},
    {1017, "Show CPU power", true},
    {1018, "Show GPU temperature", true},
    {1019, "Show GPU clock", true},
    {1020, "Show GPU fan", true},
    {1021, "Show GPU power", true},
    {1022, "CPU values", false},
    {1023, "GPU values", false},
    {1024, "Display on", true},
    {1025, "Speed 1", true},
    {1026, "Speed 2", true},
    {1027, "Speed 3", true},
    {1028, "Animation", true},
    {1029, "Turn the display", false},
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
