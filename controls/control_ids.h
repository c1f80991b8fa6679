// The window's controls by name. Each keeps the number its layout and its command use (a button
// sends its id as its command), so a table of places and a switch over commands read the same
// names.
#pragma once

namespace tqv::control {

enum Id : int {
    // The main window's buttons. The display settings page's and the rebuild's have no pictures
    // and stay hidden.
    Close = 1000,
    Min = 1001,
    Set = 1002,
    MonitorPage = 1003,
    InfoPage = 1004,
    DisplayPage = 1013,
    Rebuild = 1030,

    // The settings popup's buttons. The last three have no pictures and stay hidden; the last
    // one closes the popup.
    Fahrenheit = 1005,
    Celsius = 1006,
    Autostart = 1007,
    Version = 1008,
    PopupHidden1 = 1009,
    PopupHidden2 = 1010,
    PopupClose = 1011,

    // The display settings page: the CPU's four value switches (temperature, clock, fan, power),
    // the GPU's four, the group buttons, the display switch, the three speed segments, the
    // animation and orientation buttons; then its pictures.
    CpuTempSwitch = 1014,
    CpuClockSwitch = 1015,
    CpuFanSwitch = 1016,
    CpuPowerSwitch = 1017,
    GpuTempSwitch = 1018,
    GpuClockSwitch = 1019,
    GpuFanSwitch = 1020,
    GpuPowerSwitch = 1021,
    CpuGroup = 1022,
    GpuGroup = 1023,
    DisplaySwitch = 1024,
    SpeedSlow = 1025,
    SpeedMedium = 1026,
    SpeedFast = 1027,
    Animation = 1028,
    Orientation = 1029,
    Preview = 1324,
    CpuPicture = 1330,
    GpuPicture = 1331,

    // The hardware monitor page: the bars (the CPU's load, clock, fan, power; then the GPU's),
    // their value texts, the two temperature gauges.
    CpuLoadBar = 1200,
    CpuClockBar = 1201,
    CpuFanBar = 1202,
    CpuPowerBar = 1203,
    GpuLoadBar = 1204,
    GpuClockBar = 1205,
    GpuFanBar = 1206,
    GpuPowerBar = 1207,
    CpuLoadText = 1300,
    CpuClockText = 1301,
    CpuFanText = 1302,
    CpuPowerText = 1328,
    GpuLoadText = 1303,
    GpuClockText = 1304,
    GpuFanText = 1305,
    GpuPowerText = 1329,
    CpuGauge = 1320,
    GpuGauge = 1321,

    // The hardware information page: each row's caption, then its value.
    CpuCaption = 1306,
    CpuValue = 1307,
    BoardCaption = 1308,
    BoardValue = 1309,
    RamCaption = 1310,
    RamValue = 1311,
    DiskCaption = 1312,
    DiskValue = 1313,
    GraphicsCaption = 1314,
    GraphicsValue = 1315,
    SoundCaption = 1316,
    SoundValue = 1317,
    NetworkCaption = 1318,
    NetworkValue = 1319,
    SystemCaption = 1326,
    SystemValue = 1327,
};

}  // namespace tqv::control
