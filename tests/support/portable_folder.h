// Test helper: the program in a temporary folder laid out like an unpacked archive (the
// executable and, when given, a sensor library side by side in app/), with the user's folders
// beside it: home/, sys/ (an empty sysfs tree) and run/ (a runtime folder closed to others).
#pragma once

#include <map>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace tqv::test {

// Readings for the scripted sensor library: a processor at 45 °C (113 °F), a board with the CPU
// fan, a graphics card at 50 °C.
inline constexpr const char* kFixedReadings =
    "device 4 Test Processor\n"
    "sensor 0x2000 45\n"
    "sensor 0xF000 3600\n"
    "sensor 0x5000 65\n"
    "sensor 0xE000 12\n"
    "device 1024 Test Board\n"
    "sensor 0x3000 1250\n"
    "device 32 Test Graphics\n"
    "sensor 0x2000 50\n"
    "sensor 0xF000 1500\n"
    "sensor 0x3000 800\n"
    "sensor 0x5000 20\n"
    "sensor 0xE000 3\n";

class PortableFolder {
  public:
    // Copies `executable` to app/tarquelonvist and, unless empty, `sensorLibrary` to
    // app/cpuidsdk.so.
    PortableFolder(const std::string& executable, const std::string& sensorLibrary = {});

    std::string Root() const { return root_.path().string(); }
    std::string App() const { return root_ / "app"; }
    std::string Executable() const { return root_ / "app/tarquelonvist"; }
    std::string SettingsFile() const { return root_ / "app/Setting.ini"; }
    std::string Home() const { return root_ / "home"; }
    std::string Sysfs() const { return root_ / "sys"; }
    std::string Runtime() const { return root_ / "run"; }
    // What the scripted sensor library reads, when it is the folder's.
    std::string ScenarioFile() const { return root_ / "scenario"; }

    // The program's environment as the folder's user: HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR and
    // XDG_SESSION_ID ("test") here, TQV_SYSFS_ROOT the folder's sysfs tree, and the scripted
    // sensor library's readings from ScenarioFile().
    std::map<std::string, std::optional<std::string>> UserEnvironment() const;

  private:
    TempDir root_{"tqv-portable"};
};

}  // namespace tqv::test
