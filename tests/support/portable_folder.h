// Test helper: the program in a temporary folder laid out like an unpacked archive (the
// executable and, when given, a sensor library side by side in app/), with the user's folders
// beside it: home/, sys/ (an empty sysfs tree) and run/ (a runtime folder closed to others).
#pragma once

#include <string>

#include "tests/support/temp_dir.h"

namespace tqv::test {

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

  private:
    TempDir root_{"tqv-portable"};
};

}  // namespace tqv::test
