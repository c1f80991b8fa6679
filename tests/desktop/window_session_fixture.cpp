/*
 * Runs each test's program in an X session of its own and reports what the screen held when a
 * check fails. SetUp must run in this order: ConfigureSession before the session starts, then the
 * desktop colour, the settings file and the emulator. StartProgram depends on the emulator's path
 * and the session's environment that SetUp prepared. WaitForMainWindow compares the window's
 * centre pixel with the desktop colour to tell a painted window from one that is only mapped.
 * TearDown saves a screenshot and window.log on failure, then kills the main program.
 */
#include "tests/desktop/window_session_fixture.h"

#include <iostream>
#include <sstream>

#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace tqv::test {

using namespace std::chrono_literals;

std::string Describe(const std::vector<XWindowInfo>& windows) {
    std::ostringstream out;
    for (const auto& w : windows) {
        out << " [" << w.rect.width << "x" << w.rect.height << "+" << w.rect.x << "+" << w.rect.y
            << (w.overrideRedirect ? " popup" : "") << (w.viewable ? "" : " unmapped") << " \""
            << w.name << "\"]";
    }
    // An empty list prints " none", so a failure message never ends in nothing.
    return windows.empty() ? " none" : out.str();
}

void WindowSessionFixture::SetUp() {
    const std::string missing = XSession::MissingPrograms();
    if (!missing.empty()) {
        // GTEST_SKIP leaves SetUp at once, and the test body is skipped, not failed.
        GTEST_SKIP() << "the X session for the window program needs Xvfb, openbox, trayer and "
                        "xdotool; missing here: "
                     << missing << " (tools/install-deps.sh installs them)";
    }
    // Screen size and tray are fixed when the session starts, so subclasses' choices must be made
    // before Start.
    ConfigureSession();
    std::string error;
    ASSERT_TRUE(session_.Start(error)) << "no X session: " << error;
    // The colour must be set before any window appears, since WaitForMainWindow and the corner
    // checks compare pixels against it.
    session_.SetDesktopColour(kDesktopColour);
    WriteSettings();
    ASSERT_TRUE(emulator_.Start(TQV_DISPLAY_EMULATOR, {}));
}

void WindowSessionFixture::TearDown() {
    // An empty display means the session never started, so there is no screen to save.
    if (HasFailure() && !session_.display().empty()) {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string shot = std::string(TQV_TEST_BINARY_DIR) + "/" + name + ".png";
        if (session_.SaveScreenshot(shot))
            std::cerr << "the screen at the failure: " << shot << "\n";
        // Only window.log is printed; other processes' logs such as second.log are not.
        std::cerr << "the program's output:\n" << ReadFile(program_.Root() + "/window.log");
    }
    // Runs on passing tests too, so a program the test left running does not outlive it.
    window_.Kill();
}

void WindowSessionFixture::StartProgram(ChildProcess& process, std::vector<std::string> args,
                                        const std::string& log) {
    // The port arguments always come before the test's own arguments.
    args.insert(args.begin(), {"--port", emulator_.path()});
    auto environment = session_.Environment();
    // Fixture variables replace session variables of the same name.
    for (const auto& [name, value] : programEnvironment_)
        environment[name] = value;
    ASSERT_TRUE(program_.Start(process, args, environment, log));
}

std::optional<XWindowInfo> WindowSessionFixture::WaitForMainWindow(
    pid_t pid, int width, int height, std::chrono::milliseconds timeout) {
    std::optional<XWindowInfo> window;
    // The result of WaitUntil is not used; the value returned is whatever the last poll found.
    WaitUntil(
        [&] {
            window = session_.ShownWindowOf(pid, width, height);
            if (!window)
                return false;
            const auto centre = session_.Pixel(window->rect.CentreX(), window->rect.CentreY());
            // A failed pixel read counts as not yet painted, and polling goes on.
            return centre && *centre != kDesktopColour;
        },
        timeout, 20ms);
    EXPECT_TRUE(window) << "the main window (" << width << " x " << height
                        << ") was not shown within " << timeout.count()
                        << " ms; shown:" << Describe(session_.ShownWindowsOf(pid));
    return window;
}

}  // namespace tqv::test
