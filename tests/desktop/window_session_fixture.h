// Test fixture: the window program in a real X session of its own (Xvfb, openbox, trayer), the
// display emulator as its serial display. On a failure the screen is saved beside the test and
// the program's output printed.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/desktop/window_program.h"
#include "tests/desktop/x_session.h"
#include "tests/support/child_process.h"
#include "tests/support/emulator_process.h"

namespace tqv::test {

// A colour the skin never paints, for the desktop: what shows it on the screen lies outside the
// window's shape.
inline constexpr unsigned kDesktopColour = 0xFF00FF;

// The windows as a failure message lists them.
std::string Describe(const std::vector<XWindowInfo>& windows);

class WindowSessionFixture : public ::testing::Test {
  protected:
    // Before the session starts: its screen and its tray.
    virtual void ConfigureSession() {}

    // The settings file the program starts with: Celsius, the display showing the CPU
    // temperature.
    virtual void WriteSettings() { program_.WriteSettings(1); }

    void SetUp() override;
    void TearDown() override;

    // Starts `tarquelonvist` with the emulator's port and `args`, as a user's session would.
    void StartProgram(ChildProcess& process, std::vector<std::string> args = {},
                      const std::string& log = "window.log");

    // Waits for the main window to be shown and painted; `width` x `height` device pixels.
    std::optional<XWindowInfo> WaitForMainWindow(
        pid_t pid, int width = kWindowWidth, int height = kWindowHeight,
        std::chrono::milliseconds timeout = std::chrono::seconds(10));

    XSession session_;
    // Set on top of the session's environment for the program (LANG for another language).
    std::map<std::string, std::optional<std::string>> programEnvironment_;
    WindowProgramFolder program_;
    EmulatorProcess emulator_;
    ChildProcess window_;
};

}  // namespace tqv::test
