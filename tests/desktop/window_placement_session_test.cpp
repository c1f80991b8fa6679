// The window program kept within the user's reach in a real X session (Xvfb, openbox, trayer,
// xdotool): on a screen smaller than the window, when the screen shrinks under it, after a drag
// past the screen's edge, on another virtual desktop, and with a tray that restarts quickly.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "tests/desktop/window_program.h"
#include "tests/desktop/window_session_fixture.h"
#include "tests/desktop/x_session.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace tqv::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Set, Min and Close together, in the window.
constexpr ScreenRect kTopRightButtons{945, 20, 90, 30};
constexpr ScreenRect kCloseButton{1005, 20, 30, 30};
constexpr int kDragBand = 36;

bool OnScreen(const XSession& session, const ScreenRect& rect) {
    return rect.x >= 0 && rect.y >= 0 && rect.x + rect.width <= session.screenWidth() &&
           rect.y + rect.height <= session.screenHeight();
}

ScreenRect In(const XWindowInfo& window, const ScreenRect& part) {
    return {window.rect.x + part.x, window.rect.y + part.y, part.width, part.height};
}

class SmallScreenTest : public WindowSessionFixture {
  protected:
    void ConfigureSession() override { session_.SetScreenSize(800, 600); }
};

// 800 x 600: the window's right edge on the screen's, its top on the screen's top, so Set, Min
// and Close are on the screen; a drag down and left past the edges leaves the drag band on it;
// Close still ends the program.
TEST_F(SmallScreenTest, TheTopRightButtonsAndTheDragBandStayOnTheScreen) {
    StartProgram(window_, {"--show"});
    auto window = WaitForMainWindow(window_.pid());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->rect.x + window->rect.width, 800);
    EXPECT_EQ(window->rect.y, 0);
    EXPECT_TRUE(OnScreen(session_, In(*window, kTopRightButtons)));

    // Held in the band at 849 across, dragged to the bottom left corner of the screen.
    const int grabX = window->rect.x + 849;
    const int grabY = window->rect.y + 10;
    ASSERT_TRUE(session_.MovePointer(grabX, grabY));
    ASSERT_TRUE(session_.Xdotool({"mousedown", "1"}));
    std::this_thread::sleep_for(300ms);
    for (const auto& [x, y] : {std::pair{400, 300}, std::pair{100, 550}, std::pair{0, 599}}) {
        ASSERT_TRUE(session_.Xdotool({"mousemove", std::to_string(x), std::to_string(y)}));
        std::this_thread::sleep_for(150ms);
    }
    ASSERT_TRUE(session_.Xdotool({"mouseup", "1"}));

    // The window moved, and settled with the whole band's height and a grip of it on screen.
    std::optional<XWindowInfo> moved;
    const bool settled = WaitUntil(
        [&] {
            moved = session_.ShownWindowOf(window_.pid(), kWindowWidth, kWindowHeight);
            return moved && moved->rect.y > 400 && moved->rect.y + kDragBand <= 600;
        },
        5s, 50ms);
    ASSERT_TRUE(settled) << "the window:" << Describe(session_.ShownWindowsOf(window_.pid()));
    EXPECT_LT(moved->rect.x, -600) << "it followed the pointer to the left";
    EXPECT_GE(moved->rect.x + moved->rect.width, 120);

    // A second start brings it back, right-aligned again.
    ChildProcess second;
    StartProgram(second, {}, "second.log");
    EXPECT_EQ(second.WaitForExit(5s), 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            window = session_.ShownWindowOf(window_.pid(), kWindowWidth, kWindowHeight);
            return window && window->rect.x + window->rect.width == 800 && window->rect.y == 0;
        },
        5s, 50ms));

    ASSERT_TRUE(session_.Click(window->rect.x + kCloseButton.CentreX(),
                               window->rect.y + kCloseButton.CentreY()));
    EXPECT_EQ(window_.WaitForExit(kStopBound), 0);
}

class ShrinkingScreenTest : public WindowSessionFixture {
  protected:
    void ConfigureSession() override { session_.SetScreenSize(1280, 1024); }
};

// The screen shrinks to 800 x 600 under the shown window (RandR): the window moves so that Set,
// Min and Close are on the screen again.
TEST_F(ShrinkingScreenTest, AShrinkingScreenBringsTheWindowBackWithin) {
    StartProgram(window_, {"--show"});
    auto window = WaitForMainWindow(window_.pid());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->rect.x, (1280 - kWindowWidth) / 2);
    EXPECT_EQ(window->rect.y, (1024 - kWindowHeight) / 2);

    ASSERT_TRUE(session_.ResizeScreen(800, 600)) << "xrandr (x11-xserver-utils) could not shrink";
    const bool within = WaitUntil(
        [&] {
            window = session_.ShownWindowOf(window_.pid(), kWindowWidth, kWindowHeight);
            return window && OnScreen(session_, In(*window, kTopRightButtons)) &&
                   window->rect.y >= 0;
        },
        5s, 50ms);
    EXPECT_TRUE(within) << "the window:" << Describe(session_.ShownWindowsOf(window_.pid()));
    if (window) {
        EXPECT_EQ(window->rect.x + window->rect.width, 800);
        EXPECT_EQ(window->rect.y, 0);
    }
    window_.Signal(SIGTERM);
    EXPECT_EQ(window_.WaitForExit(kStopBound), 0);
}

class VirtualDesktopTest : public WindowSessionFixture {};

// The window left minimised or hidden in the tray on the first virtual desktop; the user moves
// to another; a second start brings the window there, un-minimised and active.
TEST_F(VirtualDesktopTest, ASecondStartBringsTheWindowToTheCurrentDesktop) {
    StartProgram(window_, {"--show"});
    const auto shown = WaitForMainWindow(window_.pid());
    ASSERT_TRUE(shown);
    const unsigned long id = shown->id;
    ASSERT_TRUE(WaitUntil([&] { return session_.WindowDesktop(id) == 0; }, 5s, 50ms));

    struct Case {
        const char* what;
        std::vector<std::string> leave;  // how the window is left (xdotool, or Min)
        int desktop;
    };
    const Case cases[] = {
        {"minimised", {"windowminimize", std::to_string(id)}, 1},
        {"hidden in the tray by Min", {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.leave.empty()) {
            ASSERT_TRUE(session_.Xdotool(c.leave));
            ASSERT_TRUE(WaitUntil([&] { return session_.WmState(id) == 3; }, 5s, 50ms));
        } else {
            const auto window = session_.ShownWindowOf(window_.pid(), kWindowWidth, kWindowHeight);
            ASSERT_TRUE(window);
            ASSERT_TRUE(session_.Click(window->rect.x + 990, window->rect.y + 35));  // Min
            ASSERT_TRUE(WaitUntil(
                [&] { return !session_.ShownWindowOf(window_.pid(), kWindowWidth, kWindowHeight); },
                5s, 50ms));
        }
        ASSERT_TRUE(session_.Xdotool({"set_desktop", std::to_string(c.desktop)}));
        ASSERT_TRUE(WaitUntil([&] { return session_.CurrentDesktop() == c.desktop; }, 5s, 50ms))
            << "openbox has fewer than " << c.desktop + 1 << " desktops";

        ChildProcess second;
        StartProgram(second, {}, "second.log");
        EXPECT_EQ(second.WaitForExit(5s), 0);
        const bool brought = WaitUntil(
            [&] {
                return session_.WindowDesktop(id) == c.desktop && session_.WmState(id) == 1 &&
                       session_.ShownWindowOf(window_.pid(), kWindowWidth, kWindowHeight) &&
                       session_.ActiveWindow() == id;
            },
            5s, 50ms);
        EXPECT_TRUE(brought) << "desktop " << session_.WindowDesktop(id) << ", state "
                             << session_.WmState(id) << ", active " << session_.ActiveWindow()
                             << " (the window is " << id << ")";
    }
    window_.Signal(SIGTERM);
    EXPECT_EQ(window_.WaitForExit(kStopBound), 0);
}

class TrayRestartTest : public WindowSessionFixture {
  protected:
    void FiveQuickRestarts();
};

// A tray that, after each start, loses the first dock request it gets (as a tray still starting
// may): the request Qt makes when it hears of the new tray is lost, and only the program's own
// watch of who keeps the tray brings the icon back.
class LosingTrayRestartTest : public TrayRestartTest {
  protected:
    void ConfigureSession() override {
        session_.UseTray({TQV_FAKE_XEMBED_TRAY, {"--ignore", "1"}, "fake-xembed-tray"});
    }
};

// Five quick restarts of the tray: after each the icon is back by itself within two seconds.
TEST_F(TrayRestartTest, TheIconComesBackAfterEachOfFiveQuickRestarts) {
    FiveQuickRestarts();
}

TEST_F(LosingTrayRestartTest, TheIconComesBackAfterEachOfFiveQuickRestarts) {
    FiveQuickRestarts();
}

void TrayRestartTest::FiveQuickRestarts() {
    StartProgram(window_);
    ASSERT_TRUE(
        WaitUntil([&] { return session_.TrayIconOf(window_.pid()).has_value(); }, 15s, 20ms));
    const std::chrono::milliseconds gaps[] = {50ms, 300ms, 0ms, 700ms, 100ms};
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("restart " + std::to_string(round + 1));
        std::string error;
        ASSERT_TRUE(session_.RestartTray(error)) << error;
        const auto restarted = Clock::now();
        std::this_thread::sleep_for(gaps[round]);
        if (round < 4 && round % 2 == 0)
            continue;  // the next restart comes before the icon could be back
        const bool back =
            WaitUntil([&] { return session_.TrayIconOf(window_.pid()).has_value(); }, 5s, 20ms);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - restarted);
        std::cout << "restart " << round + 1 << ": the icon was back after " << took.count()
                  << " ms\n";
        ASSERT_TRUE(back) << "no icon in the tray; the program's windows:"
                          << Describe(session_.WindowsOf(window_.pid()));
        EXPECT_LE(took, 2s);
    }
    EXPECT_TRUE(session_.ShownWindowsOf(window_.pid()).empty()) << "the window stays hidden";
    window_.Signal(SIGTERM);
    EXPECT_EQ(window_.WaitForExit(kStopBound), 0);
}

}  // namespace
}  // namespace tqv::test
