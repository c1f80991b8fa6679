// Test helper: the window program as a user unpacks it, in a temporary folder: the command
// `tarquelonvist`, the window program beside it, the skin's Resources/ folder and, as its sensor
// library, the scripted one with fixed readings; the user's folders (home, an empty sysfs tree, a
// runtime folder) beside it, so nothing of this machine's user or hardware is touched.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "controls/skin_layout.h"
#include "tests/desktop/x_session.h"
#include "tests/support/child_process.h"
#include "tests/support/portable_folder.h"

namespace tqv::test {

// The main window's size and places in it (top-left corner and size), in logical pixels.
inline constexpr int kWindowWidth = layout::kMainWindow.width;
inline constexpr int kWindowHeight = layout::kMainWindow.height;
inline constexpr ScreenRect kPagePanel{layout::kPagePanel.x, layout::kPagePanel.y,
                                       layout::kPagePanel.width, layout::kPagePanel.height};
inline constexpr ScreenRect kSetButton{layout::kSetButton.x, layout::kSetButton.y, 30, 30};
// The settings popup, under the Set button.
inline constexpr ScreenRect kPopup{kSetButton.x, kSetButton.y + kSetButton.height,
                                   layout::kSettingsPopup.width, layout::kSettingsPopup.height};

// The worker stops within 5 s at the worst, then the program ends.
inline constexpr std::chrono::seconds kStopBound{6};

// Whether a menu of the program `pid` is open (the tray icon's): a popup window of it that is not
// as wide as the main window at `ratio` device pixels per logical one.
bool MenuOpen(XSession& session, pid_t pid, int ratio = 1);

class WindowProgramFolder {
  public:
    // `sensorLibrary` becomes the program's cpuidsdk.so; empty: the scripted one.
    explicit WindowProgramFolder(const std::string& sensorLibrary = {});

    std::string Root() const { return folder_.Root(); }
    std::string Command() const { return folder_.Executable(); }
    std::string SettingsFile() const { return folder_.SettingsFile(); }
    std::string Runtime() const { return folder_.Runtime(); }

    // What the scripted sensor library offers (kFixedReadings unless changed).
    void WriteScenario(const std::string& scenario) const;

    // A settings file: the temperature unit (1 Celsius, 0 Fahrenheit), autostart off, and the
    // display showing only the CPU temperature, one frame a cycle.
    void WriteSettings(int temperatureUnit) const;

    // The program's environment: a minimal one with the user's folders here, the scripted
    // readings, and `session` (the display's variables) on top.
    std::map<std::string, std::optional<std::string>> Environment(
        const std::map<std::string, std::optional<std::string>>& session) const;

    // How the command starts: the environment above, its output and errors to `log` (a file in
    // Root()).
    ChildSetup Setup(const std::map<std::string, std::optional<std::string>>& session,
                     const std::string& log) const;

    // Starts the command with `args`, set up as above.
    bool Start(ChildProcess& process, const std::vector<std::string>& args,
               const std::map<std::string, std::optional<std::string>>& session,
               const std::string& log) const;

  private:
    PortableFolder folder_;
};

}  // namespace tqv::test
