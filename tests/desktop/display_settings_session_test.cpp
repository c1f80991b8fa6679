// The display settings page end to end, in a real X session (Xvfb, openbox, trayer) with the
// real window program, the display emulator as the serial display and the scripted sensor
// library: the ways to the page (the tray icon's "Display settings", --display-settings at start
// and for a running instance), and what its switches do to the display from the next cycle.
#include <gtest/gtest.h>

#include <signal.h>

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop/window_program.h"
#include "tests/desktop/window_session_fixture.h"
#include "tests/desktop/x_session.h"
#include "tests/support/child_process.h"
#include "tests/support/emulator_process.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace tqv::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Places on the display settings page, in the page panel.
constexpr ScreenRect kCpuGroupButton{180, 52, 56, 28};
constexpr ScreenRect kCpuTemperatureSwitch{220, 105, 50, 24};
constexpr ScreenRect kSpeedSegment1{550, 380, 36, 14};
constexpr ScreenRect kSpeedSegment3{630, 380, 36, 14};

// The CPU's temperature and clock and the GPU's temperature on the display, one value every
// third cycle, no animation.
constexpr const char* kSettings =
    "[VELKRAN SETTINGS]\n"
    "TEMPERATURE=1\n"
    "ATUO START=0\n"
    "TFT_CTEMP=1\n"
    "TFT_CFREQ=1\n"
    "TFT_CTRPM=0\n"
    "TFT_CPOWER=0\n"
    "TFT_CLOAD=0\n"
    "TFT_GTEMP=1\n"
    "TFT_GFREQ=0\n"
    "TFT_GTRPM=0\n"
    "TFT_GPOWER=0\n"
    "TFT_GLOAD=0\n"
    "TFT_OPEN=1\n"
    "TFT_SPEED=1\n"
    "TFT_ANIMATION=0\n"
    "TFT_TURN=0\n";

// "cpu temperature", "cpu clock", "gpu temperature", ...
std::string ItemOf(const std::string& frame) {
    return Field(frame, "device") + " " + Field(frame, "quantity");
}

// A value frame as it reached the emulator, with the moment the test saw it.
struct Arrival {
    Clock::time_point at;
    std::string item;
};

class DisplaySettingsSessionTest : public WindowSessionFixture {
  protected:
    void WriteSettings() override { WriteFile(program_.SettingsFile(), kSettings); }

    // The share of the opaque pixels of the control picture `name` that the screen shows at
    // `place` on the page.
    double PageShows(const XWindowInfo& window, const ScreenRect& place, const char* name) {
        const QImage picture =
            QImage(QString::fromLatin1(TQV_PORTABLE_DIR "/Resources/") + QString::fromLatin1(name))
                .convertToFormat(QImage::Format_ARGB32);
        const QImage screen = session_.Grab({window.rect.x + kPagePanel.x + place.x,
                                             window.rect.y + kPagePanel.y + place.y,
                                             picture.width(), picture.height()});
        if (picture.isNull() || screen.isNull())
            return 0.0;
        int opaque = 0;
        int shown = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, y);
                if (qAlpha(p) != 255)
                    continue;
                ++opaque;
                const QRgb s = screen.pixel(x, y);
                if (std::abs(qRed(p) - qRed(s)) <= 3 && std::abs(qGreen(p) - qGreen(s)) <= 3 &&
                    std::abs(qBlue(p) - qBlue(s)) <= 3)
                    ++shown;
            }
        }
        return opaque == 0 ? 0.0 : static_cast<double>(shown) / opaque;
    }

    // Whether the window shows the display settings page: its CPU group button in the panel.
    bool ShowsDisplayPage(const XWindowInfo& window) {
        return PageShows(window, kCpuGroupButton, "CBox.png") > 0.95;
    }

    bool ClickOnPage(const XWindowInfo& window, const ScreenRect& place) {
        return session_.Click(window.rect.x + kPagePanel.x + place.CentreX(),
                              window.rect.y + kPagePanel.y + place.CentreY());
    }

    bool FileSays(const std::string& line) {
        return WaitUntil(
            [&] {
                return ReadFile(program_.SettingsFile()).find("\n" + line + "\n") !=
                       std::string::npos;
            },
            3s, 10ms);
    }

    // Value frames arriving from now on, until `count` have come (or `timeout` passed).
    std::vector<Arrival> Watch(std::size_t count, std::chrono::milliseconds timeout) {
        std::vector<Arrival> arrivals;
        std::size_t seen = emulator_.LinesStartingWith("FRAME cmd=show").size();
        const auto deadline = Clock::now() + timeout;
        while (arrivals.size() < count && Clock::now() < deadline) {
            const auto frames = emulator_.LinesStartingWith("FRAME cmd=show");
            const auto now = Clock::now();
            for (; seen < frames.size(); ++seen)
                arrivals.push_back({now, ItemOf(frames[seen])});
            std::this_thread::sleep_for(10ms);
        }
        return arrivals;
    }
};

TEST_F(DisplaySettingsSessionTest, TheTrayMenusDisplaySettingsRevealsTheWindowOnThePage) {
    StartProgram(window_);
    std::optional<XWindowInfo> icon;
    ASSERT_TRUE(WaitUntil([&] { return (icon = session_.TrayIconOf(window_.pid())).has_value(); },
                          15s, 20ms))
        << "no tray icon";
    ASSERT_TRUE(session_.ShownWindowsOf(window_.pid()).empty()) << "hidden at start";

    // The icon's menu: "Show", "Display settings", "Quit".
    ASSERT_TRUE(session_.Click(icon->rect.CentreX(), icon->rect.CentreY(), 3));
    ASSERT_TRUE(WaitUntil([&] { return MenuOpen(session_, window_.pid()); }, 3s, 20ms))
        << "the icon's menu did not open";
    for (const char* key : {"Down", "Down", "Return"})
        ASSERT_TRUE(session_.Key(key));

    const auto window = WaitForMainWindow(window_.pid());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->rect.x, (XSession::kScreenWidth - kWindowWidth) / 2);
    EXPECT_EQ(window->rect.y, (XSession::kScreenHeight - kWindowHeight) / 2);
    EXPECT_TRUE(WaitUntil([&] { return ShowsDisplayPage(*window); }, 5s, 50ms))
        << "the window does not show the display settings page";
    // The page shows the file's settings: speed 1 lights two segments.
    EXPECT_GT(PageShows(*window, kSpeedSegment1, "Speed_H.png"), 0.95);
    EXPECT_GT(PageShows(*window, kSpeedSegment3, "Speed.png"), 0.95);

    window_.Signal(SIGTERM);
    EXPECT_EQ(window_.WaitForExit(kStopBound), 0);
}

TEST_F(DisplaySettingsSessionTest, ASecondStartWithTheOptionShowsThePageOfTheRunningWindow) {
    StartProgram(window_, {"--show"});
    const auto window = WaitForMainWindow(window_.pid());
    ASSERT_TRUE(window);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(ShowsDisplayPage(*window)) << "the monitor page comes first";

    ChildProcess second;
    StartProgram(second, {"--display-settings"}, "second.log");
    EXPECT_EQ(second.WaitForExit(5s), 0) << ReadFile(program_.Root() + "/second.log");
    EXPECT_TRUE(WaitUntil([&] { return ShowsDisplayPage(*window); }, 5s, 50ms))
        << "the running window did not show the display settings page";
    EXPECT_TRUE(window_.Running());

    window_.Signal(SIGTERM);
    EXPECT_EQ(window_.WaitForExit(kStopBound), 0);
}

TEST_F(DisplaySettingsSessionTest, TheSwitchesReachTheDisplayFromTheNextCycle) {
    StartProgram(window_, {"--display-settings"});
    const auto window = WaitForMainWindow(window_.pid());
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitUntil([&] { return ShowsDisplayPage(*window); }, 5s, 50ms))
        << "started with --display-settings, the window does not show the page";
    session_.MovePointer(5, XSession::kScreenHeight - 5);

    // Speed 1: a value every third cycle, the three items in turn (the CPU temperature first).
    const auto slow = Watch(2, 20s);
    ASSERT_EQ(slow.size(), 2u) << "the display does not receive its values";
    const auto slowInterval = slow[1].at - slow[0].at;

    // The third speed segment: a value every cycle.
    ASSERT_TRUE(ClickOnPage(*window, kSpeedSegment3));
    ASSERT_TRUE(FileSays("TFT_SPEED=2")) << ReadFile(program_.SettingsFile());
    EXPECT_GT(PageShows(*window, kSpeedSegment3, "Speed_H.png"), 0.95);
    const auto fast = Watch(4, 20s);
    ASSERT_EQ(fast.size(), 4u);
    // The first may have been due under the old pace; from then on one a cycle.
    for (std::size_t i = 2; i < fast.size(); ++i) {
        EXPECT_LT(fast[i].at - fast[i - 1].at, slowInterval * 2 / 3)
            << "frame " << i << " came "
            << std::chrono::duration_cast<std::chrono::milliseconds>(fast[i].at - fast[i - 1].at)
                   .count()
            << " ms after the one before; at speed 1 they came "
            << std::chrono::duration_cast<std::chrono::milliseconds>(slowInterval).count()
            << " ms apart";
    }

    // The CPU temperature switch off: written at once, and no CPU temperature frame from then
    // on while the clock and the GPU temperature keep coming.
    bool cpuTemperatureBefore = false;
    for (const auto& a : slow)
        cpuTemperatureBefore = cpuTemperatureBefore || a.item == "cpu temperature";
    for (const auto& a : fast)
        cpuTemperatureBefore = cpuTemperatureBefore || a.item == "cpu temperature";
    EXPECT_TRUE(cpuTemperatureBefore);
    ASSERT_TRUE(ClickOnPage(*window, kCpuTemperatureSwitch));
    ASSERT_TRUE(FileSays("TFT_CTEMP=0")) << ReadFile(program_.SettingsFile());
    EXPECT_GT(PageShows(*window, kCpuTemperatureSwitch, "Open.png"), 0.95);
    const auto after = Watch(6, 20s);
    ASSERT_EQ(after.size(), 6u) << "the other items stopped coming";
    int clock = 0;
    int gpuTemperature = 0;
    // The first frame may have been on its way when the switch was clicked.
    for (std::size_t i = 1; i < after.size(); ++i) {
        EXPECT_NE(after[i].item, "cpu temperature") << "frame " << i << " after the switch";
        clock += after[i].item == "cpu clock";
        gpuTemperature += after[i].item == "gpu temperature";
    }
    EXPECT_GE(clock, 2);
    EXPECT_GE(gpuTemperature, 2);

    window_.Signal(SIGTERM);
    EXPECT_EQ(window_.WaitForExit(kStopBound), 0);
}

}  // namespace
}  // namespace tqv::test
