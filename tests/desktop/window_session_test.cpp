// End-to-end tests of the real window program in a real X session: Xvfb, openbox and trayer (an
// XEmbed tray), driven with xdotool as a user would, with the display emulator as the serial
// display and the scripted sensor library's fixed readings. Each test has a session of its own
// on a free display, so they may run beside other tests.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/desktop/window_program.h"
#include "tests/desktop/x_session.h"
#include "tests/support/child_process.h"
#include "tests/support/emulator_process.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace tqv::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kWindowWidth = 1049;
constexpr int kWindowHeight = 600;
constexpr int kCentredX = (XSession::kScreenWidth - kWindowWidth) / 2;
constexpr int kCentredY = (XSession::kScreenHeight - kWindowHeight) / 2;

// Buttons of the main window and the settings popup: top-left corner and size.
constexpr ScreenRect kSetButton{945, 20, 30, 30};
constexpr ScreenRect kMinButton{975, 20, 30, 30};
constexpr ScreenRect kCloseButton{1005, 20, 30, 30};
constexpr ScreenRect kPopup{945, 50, 82, 101};     // under the Set button, in the window
constexpr ScreenRect kTemp0Button{5, 10, 34, 38};  // in the popup

// A colour the skin never paints, for the desktop: what shows it on the screen lies outside the
// window's shape.
constexpr unsigned kDesktopColour = 0xFF00FF;

// The worker stops within 5 s at the worst, then the program ends.
constexpr auto kStopBound = 6s;

// The value of `key=` in an emulator line, or empty.
std::string Field(const std::string& line, const std::string& key) {
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        if (word.rfind(key + "=", 0) == 0)
            return word.substr(key.size() + 1);
    }
    return {};
}

bool IsCpuTemperatureFrame(const std::string& line) {
    return line.rfind("FRAME cmd=show", 0) == 0 && Field(line, "device") == "cpu" &&
           Field(line, "quantity") == "temperature";
}

std::string Describe(const std::vector<XWindowInfo>& windows) {
    std::ostringstream out;
    for (const auto& w : windows) {
        out << " [" << w.rect.width << "x" << w.rect.height << "+" << w.rect.x << "+" << w.rect.y
            << (w.overrideRedirect ? " popup" : "") << (w.viewable ? "" : " unmapped") << " \""
            << w.name << "\"]";
    }
    return windows.empty() ? " none" : out.str();
}

class WindowSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string missing = XSession::MissingPrograms();
        if (!missing.empty()) {
            GTEST_SKIP() << "the X session for the window program needs Xvfb, openbox, trayer and "
                            "xdotool; missing here: "
                         << missing << " (tools/install-deps.sh installs them)";
        }
        std::string error;
        ASSERT_TRUE(session_.Start(error)) << "no X session: " << error;
        session_.SetDesktopColour(kDesktopColour);
        program_.WriteSettings(1);  // Celsius
        ASSERT_TRUE(emulator_.Start(TQV_DISPLAY_EMULATOR, {}));
    }

    void TearDown() override {
        if (HasFailure() && !session_.display().empty()) {
            const std::string name =
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
            const std::string shot = std::string(TQV_TEST_BINARY_DIR) + "/" + name + ".png";
            if (session_.SaveScreenshot(shot))
                std::cerr << "the screen at the failure: " << shot << "\n";
            std::cerr << "the program's output:\n" << ReadFile(program_.Root() + "/window.log");
        }
        window_.Kill();
    }

    // Starts `tarquelonvist` with the emulator's port and `args`, as a user's session would.
    void StartProgram(ChildProcess& process, std::vector<std::string> args = {},
                      const std::string& log = "window.log") {
        args.insert(args.begin(), {"--port", emulator_.path()});
        ASSERT_TRUE(program_.Start(process, args, session_.Environment(), log));
    }

    XWindowInfo WaitForTrayIcon(pid_t pid) {
        std::optional<XWindowInfo> icon;
        WaitUntil([&] { return (icon = session_.TrayIconOf(pid)).has_value(); }, 15s, 20ms);
        // An unmapped 22 x 22 window of the program here is Qt's icon, never embedded: the
        // tray did not answer its dock request.
        EXPECT_TRUE(icon) << "no tray icon of the program in trayer within 15 s; its windows:"
                          << Describe(session_.WindowsOf(pid));
        return icon.value_or(XWindowInfo{});
    }

    // Waits for the main window to be shown and painted.
    std::optional<XWindowInfo> WaitForMainWindow(pid_t pid) {
        std::optional<XWindowInfo> window;
        WaitUntil(
            [&] {
                window = session_.ShownWindowOf(pid, kWindowWidth, kWindowHeight);
                if (!window)
                    return false;
                const auto centre = session_.Pixel(window->rect.CentreX(), window->rect.CentreY());
                return centre && *centre != kDesktopColour;
            },
            10s, 20ms);
        EXPECT_TRUE(window) << "the main window (1049 x 600) was not shown within 10 s; shown:"
                            << Describe(session_.ShownWindowsOf(pid));
        return window;
    }

    bool WaitUntilHidden(pid_t pid) {
        return WaitUntil([&] { return !session_.ShownWindowOf(pid, kWindowWidth, kWindowHeight); },
                         5s, 20ms);
    }

    // A click in the middle of a button of `window`.
    bool ClickButton(const XWindowInfo& window, const ScreenRect& button) {
        return session_.Click(window.rect.x + button.CentreX(), window.rect.y + button.CentreY());
    }

    std::vector<std::string> CpuTemperatureFrames() {
        std::vector<std::string> out;
        for (const auto& line : emulator_.Lines()) {
            if (IsCpuTemperatureFrame(line))
                out.push_back(line);
        }
        return out;
    }

    XSession session_;
    WindowProgramFolder program_;
    EmulatorProcess emulator_;
    ChildProcess window_;
};

TEST_F(WindowSessionTest, StartsHiddenInTheTrayAndADoubleClickOnTheIconRevealsItCentredAndShaped) {
    StartProgram(window_);
    const XWindowInfo icon = WaitForTrayIcon(window_.pid());
    ASSERT_NE(icon.id, 0u);
    EXPECT_TRUE(session_.ShownWindowsOf(window_.pid()).empty())
        << "shown at start:" << Describe(session_.ShownWindowsOf(window_.pid()));
    // Still hidden once it runs: the first cycle has fed the display.
    EXPECT_TRUE(emulator_.WaitForLine(IsCpuTemperatureFrame, 10s))
        << "no CPU temperature frame reached the display";
    EXPECT_TRUE(session_.ShownWindowsOf(window_.pid()).empty())
        << "shown after the first cycle:" << Describe(session_.ShownWindowsOf(window_.pid()));

    ASSERT_TRUE(session_.DoubleClick(icon.rect.CentreX(), icon.rect.CentreY()));
    const auto window = WaitForMainWindow(window_.pid());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->rect.x, kCentredX);
    EXPECT_EQ(window->rect.y, kCentredY);

    // Shaped: the bounding shape is more than the window's rectangle and leaves the rounded
    // corners out, and the screen shows the desktop there.
    const auto shape = session_.BoundingShape(window->id);
    EXPECT_GT(shape.size(), 1u) << "the window is not shaped";
    const int w = kWindowWidth;
    const int h = kWindowHeight;
    for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}}) {
        SCOPED_TRACE("corner " + std::to_string(x) + ", " + std::to_string(y));
        bool inside = false;
        for (const auto& r : shape)
            inside = inside || r.Contains(x, y);
        EXPECT_FALSE(inside) << "the corner lies inside the window's shape";
        EXPECT_EQ(session_.Pixel(window->rect.x + x, window->rect.y + y), kDesktopColour)
            << "the desktop does not show through the corner";
    }
    bool centreInside = false;
    for (const auto& r : shape)
        centreInside = centreInside || r.Contains(w / 2, h / 2);
    EXPECT_TRUE(centreInside);

    // The double click takes the icon away.
    EXPECT_TRUE(WaitUntil([&] { return !session_.TrayIconOf(window_.pid()); }, 3s, 20ms))
        << "the tray icon stayed after the double click";
}

TEST_F(WindowSessionTest, MinHidesTheWindowToTheTrayAndCloseEndsTheProgram) {
    StartProgram(window_, {"--show"});
    auto window = WaitForMainWindow(window_.pid());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->rect.x, kCentredX);
    EXPECT_EQ(window->rect.y, kCentredY);

    ASSERT_TRUE(ClickButton(*window, kMinButton));
    EXPECT_TRUE(WaitUntilHidden(window_.pid()))
        << "still shown after Min:" << Describe(session_.ShownWindowsOf(window_.pid()));
    const XWindowInfo icon = WaitForTrayIcon(window_.pid());
    ASSERT_NE(icon.id, 0u);

    // The icon brings it back, centred again.
    ASSERT_TRUE(session_.DoubleClick(icon.rect.CentreX(), icon.rect.CentreY()));
    window = WaitForMainWindow(window_.pid());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->rect.x, kCentredX);
    EXPECT_EQ(window->rect.y, kCentredY);

    const auto closed = Clock::now();
    ASSERT_TRUE(ClickButton(*window, kCloseButton));
    EXPECT_EQ(window_.WaitForExit(kStopBound), 0)
        << "Close did not end the program with status 0 within " << kStopBound.count() << " s";
    std::cerr
        << "Close to exit: "
        << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed).count()
        << " ms\n";
}

TEST_F(WindowSessionTest, ASecondStartRevealsTheHiddenWindowAndEndsWithStatusZero) {
    StartProgram(window_);
    ASSERT_NE(WaitForTrayIcon(window_.pid()).id, 0u);
    EXPECT_TRUE(session_.ShownWindowsOf(window_.pid()).empty());

    ChildProcess second;
    StartProgram(second, {}, "second.log");
    EXPECT_EQ(second.WaitForExit(5s), 0) << ReadFile(program_.Root() + "/second.log");

    const auto window = WaitForMainWindow(window_.pid());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->rect.x, kCentredX);
    EXPECT_EQ(window->rect.y, kCentredY);
    // The wake-up leaves the icon where it is.
    EXPECT_TRUE(session_.TrayIconOf(window_.pid()));

    // A logout's SIGTERM ends it as Close does.
    window_.Signal(SIGTERM);
    EXPECT_EQ(window_.WaitForExit(kStopBound), 0);
}

TEST_F(WindowSessionTest, Temp0InTheSettingsPopupSwitchesTheFileAndTheDisplayToFahrenheit) {
    StartProgram(window_, {"--show"});
    const auto window = WaitForMainWindow(window_.pid());
    ASSERT_TRUE(window);
    // Celsius first: 45 °C.
    const auto celsius = emulator_.WaitForLine(IsCpuTemperatureFrame, 10s);
    ASSERT_TRUE(celsius) << "no CPU temperature frame reached the display";
    EXPECT_EQ(Field(*celsius, "unit"), "C");
    EXPECT_EQ(Field(*celsius, "value"), "45");

    // Set opens the popup under the button; the pointer goes into it, as a user's would.
    const int popupX = window->rect.x + kPopup.x;
    const int popupY = window->rect.y + kPopup.y;
    ASSERT_TRUE(ClickButton(*window, kSetButton));
    ASSERT_TRUE(
        session_.MovePointer(popupX + kTemp0Button.CentreX(), popupY + kTemp0Button.CentreY()));
    std::optional<XWindowInfo> popup;
    ASSERT_TRUE(WaitUntil(
        [&] { return (popup = session_.ShownWindowOf(window_.pid(), 82, 101)).has_value(); }, 3s,
        20ms))
        << "no 82 x 101 popup after Set; shown:"
        << Describe(session_.ShownWindowsOf(window_.pid()));
    EXPECT_EQ(popup->rect.x, popupX);
    EXPECT_EQ(popup->rect.y, popupY);

    ASSERT_TRUE(ClickButton(*popup, kTemp0Button));
    EXPECT_TRUE(WaitUntil(
        [&] {
            return ReadFile(program_.SettingsFile()).find("\nTEMPERATURE=0\n") != std::string::npos;
        },
        3s, 10ms))
        << ReadFile(program_.SettingsFile());

    // The next CPU temperature frame after the change is in Fahrenheit: 45 °C is 113 °F.
    const std::size_t before = CpuTemperatureFrames().size();
    ASSERT_TRUE(WaitUntil([&] { return CpuTemperatureFrames().size() > before; }, 6s, 20ms))
        << "no CPU temperature frame after the change";
    const std::string next = CpuTemperatureFrames()[before];
    EXPECT_EQ(Field(next, "kind"), "2") << next;
    EXPECT_EQ(Field(next, "unit"), "F") << next;
    EXPECT_EQ(Field(next, "value"), "113") << next;

    // The pointer leaves the popup: it closes.
    ASSERT_TRUE(session_.MovePointer(window->rect.x + 500, window->rect.y + 300));
    EXPECT_TRUE(
        WaitUntil([&] { return !session_.ShownWindowOf(window_.pid(), 82, 101); }, 3s, 20ms))
        << "the popup stayed open with the pointer outside it";

    window_.Signal(SIGTERM);
    EXPECT_EQ(window_.WaitForExit(kStopBound), 0);
}

}  // namespace
}  // namespace tqv::test
