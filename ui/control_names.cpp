/*
 * Maps control ids to accessible names and to a switch flag, and names the eight monitor bars. The
 * table strings are only marked with QT_TRANSLATE_NOOP under the context "ControlNames", and they
 * are translated when looked up under that same context, so the two context strings must stay
 * equal. Ids missing from the table yield an empty name and false.
 */
#include "ui/control_names.h"

#include "controls/control_ids.h"

#include <QCoreApplication>

namespace tqv {
namespace {

// isSwitch is exactly what ButtonIsSwitch reports for the id.
struct ButtonName {
    int id;
    const char* name;
    bool isSwitch;
};

// Find scans this table in order and stops at the first match, so a repeated id would hide every
// later entry with that id.
constexpr ButtonName kButtonNames[] = {
    // The main window.
    {control::Close, QT_TRANSLATE_NOOP("ControlNames", "Close"), false},
    {control::Min, QT_TRANSLATE_NOOP("ControlNames", "Minimise"), false},
    {control::Set, QT_TRANSLATE_NOOP("ControlNames", "Settings"), false},
    {control::MonitorPage, QT_TRANSLATE_NOOP("ControlNames", "Hardware monitor"), true},
    {control::InfoPage, QT_TRANSLATE_NOOP("ControlNames", "Hardware information"), true},
    {control::DisplayPage, QT_TRANSLATE_NOOP("ControlNames", "Display settings"), true},
    {control::Rebuild, QT_TRANSLATE_NOOP("ControlNames", "Look for the display again"), false},
    // The settings popup.
    {control::Fahrenheit, QT_TRANSLATE_NOOP("ControlNames", "Fahrenheit"), true},
    {control::Celsius, QT_TRANSLATE_NOOP("ControlNames", "Celsius"), true},
    {control::Autostart, QT_TRANSLATE_NOOP("ControlNames", "Start at login"), true},
    {control::Version, QT_TRANSLATE_NOOP("ControlNames", "Version"), false},
    {control::PopupClose, QT_TRANSLATE_NOOP("ControlNames", "Close settings"), false},
    // The display settings page.
    {control::CpuTempSwitch, QT_TRANSLATE_NOOP("ControlNames", "Show CPU temperature"), true},
    {control::CpuClockSwitch, QT_TRANSLATE_NOOP("ControlNames", "Show CPU clock"), true},
    {control::CpuFanSwitch, QT_TRANSLATE_NOOP("ControlNames", "Show CPU fan"), true},
    {control::CpuPowerSwitch, QT_TRANSLATE_NOOP("ControlNames", "Show CPU power"), true},
    {control::GpuTempSwitch, QT_TRANSLATE_NOOP("ControlNames", "Show GPU temperature"), true},
    {control::GpuClockSwitch, QT_TRANSLATE_NOOP("ControlNames", "Show GPU clock"), true},
    {control::GpuFanSwitch, QT_TRANSLATE_NOOP("ControlNames", "Show GPU fan"), true},
    {control::GpuPowerSwitch, QT_TRANSLATE_NOOP("ControlNames", "Show GPU power"), true},
    {control::CpuGroup, QT_TRANSLATE_NOOP("ControlNames", "CPU values"), false},
    {control::GpuGroup, QT_TRANSLATE_NOOP("ControlNames", "GPU values"), false},
    {control::DisplaySwitch, QT_TRANSLATE_NOOP("ControlNames", "Display on"), true},
    {control::SpeedSlow, QT_TRANSLATE_NOOP("ControlNames", "Speed 1"), true},
    {control::SpeedMedium, QT_TRANSLATE_NOOP("ControlNames", "Speed 2"), true},
    {control::SpeedFast, QT_TRANSLATE_NOOP("ControlNames", "Speed 3"), true},
    {control::Animation, QT_TRANSLATE_NOOP("ControlNames", "Animation"), true},
    {control::Orientation, QT_TRANSLATE_NOOP("ControlNames", "Turn the display"), false},
};

// A linear scan over the table; it returns nullptr when the id is absent.
const ButtonName* Find(int id) {
    for (const ButtonName& entry : kButtonNames) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

}  // namespace

// Translates the marked source text at call time, so the current translator decides the language.
// An unknown id gives a null QString.
QString ButtonAccessibleName(int id) {
    const ButtonName* entry = Find(id);
    return entry ? QCoreApplication::translate("ControlNames", entry->name) : QString();
}

// An unknown id counts as not a switch.
bool ButtonIsSwitch(int id) {
    const ButtonName* entry = Find(id);
    return entry && entry->isSwitch;
}

// The switch has no default, so compilers that check enum coverage can warn when a MonitorBar
// value lacks a case. A value outside the enumerators falls through to the empty string.
QString MonitorValueName(MonitorBar bar) {
    switch (bar) {
        case MonitorBar::CpuLoad:
            return QCoreApplication::translate("ControlNames", "CPU load");
        case MonitorBar::GpuLoad:
            return QCoreApplication::translate("ControlNames", "GPU load");
        case MonitorBar::CpuClock:
            return QCoreApplication::translate("ControlNames", "CPU clock");
        case MonitorBar::GpuClock:
            return QCoreApplication::translate("ControlNames", "GPU clock");
        case MonitorBar::CpuFan:
            return QCoreApplication::translate("ControlNames", "CPU fan");
        case MonitorBar::GpuFan:
            return QCoreApplication::translate("ControlNames", "GPU fan");
        case MonitorBar::CpuPower:
            return QCoreApplication::translate("ControlNames", "CPU power");
        case MonitorBar::GpuPower:
            return QCoreApplication::translate("ControlNames", "GPU power");
    }
    return {};
}

}  // namespace tqv
