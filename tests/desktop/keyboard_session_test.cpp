// The window program used from the keyboard and read by a screen reader in a real X session:
// Tab and Shift+Tab move the focus ring through the buttons (its pixels on the screen at ratio 1
// and 2), Space presses the focused button, the settings popup opened with Space closes on
// Alt+F4 although it holds the keyboard; and through AT-SPI (a private session bus, the
// accessibility bus, a pyatspi script), every named control of the real window with its role
// and the page switched by the "Hardware information" button's accessible action, in English and in
// Simplified Chinese.
#include <gtest/gtest.h>
#include <unistd.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <set>
#include <thread>

#include "tests/desktop/window_session_fixture.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace tqv::test {
namespace {

using namespace std::chrono_literals;

constexpr unsigned kRingColour = 0x8FD3F5;

// A child's set-up: these changes to the environment, and its output and errors to `log`
// (empty: kept).
ChildSetup SetupWith(std::map<std::string, std::optional<std::string>> env,
                     const std::string& log = {}) {
    ChildSetup setup;
    setup.env = std::move(env);
    setup.outputPath = setup.errorPath = log;
    return setup;
}

struct Place {
    const char* name;
    ScreenRect rect;  // in the window, logical pixels
};
// The shown buttons of the monitor page in their tab order.
constexpr Place kTabOrder[] = {
    {"Set", {945, 20, 30, 30}},    {"Min", {975, 20, 30, 30}},      {"Close", {1005, 20, 30, 30}},
    {"HD_Mon", {35, 95, 190, 72}}, {"HD_Info", {35, 185, 190, 72}},
};

class KeyboardSessionTest : public WindowSessionFixture {
  protected:
    // Shows the window with the focus in it, the pointer parked on its empty bottom band.
    std::optional<XWindowInfo> ShowFocused(int ratio = 1) {
        StartProgram(window_, {"--show"});
        auto window = WaitForMainWindow(window_.pid(), ratio * kWindowWidth, ratio * kWindowHeight);
        if (window) {
            session_.Click(window->rect.x + ratio * 600, window->rect.y + ratio * 570);
            std::this_thread::sleep_for(300ms);
        }
        return window;
    }

    // Whether the ring is drawn on `place`: the two logical pixel rows at its top edge's middle
    // and the two columns at its left edge's middle are the ring's colour, every device pixel.
    bool RingOn(const XWindowInfo& window, const ScreenRect& place, int ratio = 1) {
        for (int d = 0; d < 2 * ratio; ++d) {
            const int x = window.rect.x + ratio * (place.x + place.width / 2);
            const int y = window.rect.y + ratio * place.y + d;
            const int lx = window.rect.x + ratio * place.x + d;
            const int ly = window.rect.y + ratio * (place.y + place.height / 2);
            const auto top = session_.Pixel(x, y);
            const auto left = session_.Pixel(lx, ly);
            if (!top || *top != kRingColour || !left || *left != kRingColour)
                return false;
        }
        return true;
    }

    // Which of the tab order's buttons show the ring.
    std::vector<std::string> Rings(const XWindowInfo& window, int ratio = 1) {
        std::vector<std::string> out;
        for (const Place& p : kTabOrder) {
            if (RingOn(window, p.rect, ratio))
                out.push_back(p.name);
        }
        return out;
    }

    // A grab of the window's top right corner, saved beside the test for a look.
    void SaveCorner(const XWindowInfo& window, int ratio, const std::string& name) {
        const ScreenRect corner{window.rect.x + ratio * 900, window.rect.y, ratio * 149,
                                ratio * 60};
        session_.Grab(corner).save(
            QString::fromStdString(std::string(TQV_TEST_BINARY_DIR) + "/" + name));
    }
};

TEST_F(KeyboardSessionTest, TabMovesTheRingInReadingOrderAndSpacePressesTheFocusedButton) {
    const auto window = ShowFocused();
    ASSERT_TRUE(window);
    EXPECT_TRUE(Rings(*window).empty());

    std::vector<std::vector<std::string>> seen;
    for (std::size_t i = 0; i < std::size(kTabOrder) + 1; ++i) {
        ASSERT_TRUE(session_.Key("Tab"));
        seen.push_back(Rings(*window));
    }
    SaveCorner(*window, 1, "focus-ring-1x.png");
    const std::vector<std::vector<std::string>> expected = {{"Set"},    {"Min"},     {"Close"},
                                                            {"HD_Mon"}, {"HD_Info"}, {"Set"}};
    EXPECT_EQ(seen, expected);
    ASSERT_TRUE(session_.Key("shift+Tab"));
    EXPECT_EQ(Rings(*window), std::vector<std::string>{"HD_Info"});

    // Space on "HD_Info" shows the information page: the panel changes.
    const ScreenRect panel{window->rect.x + kPagePanel.x, window->rect.y + kPagePanel.y,
                           kPagePanel.width, kPagePanel.height};
    const QImage monitor = session_.Grab(panel);
    ASSERT_TRUE(session_.Key("space"));
    std::this_thread::sleep_for(300ms);
    const QImage info = session_.Grab(panel);
    EXPECT_NE(info, monitor);
    EXPECT_EQ(Rings(*window), std::vector<std::string>{"HD_Info"});

    // A click shows the monitor page again and leaves no ring on the clicked button.
    ASSERT_TRUE(session_.Click(window->rect.x + 35 + 90, window->rect.y + 95 + 40));
    session_.MovePointer(window->rect.x + 600, window->rect.y + 570);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Rings(*window), std::vector<std::string>{"HD_Info"});
    EXPECT_NE(session_.Grab(panel), info);
}

TEST_F(KeyboardSessionTest, ThePopupOpenedWithSpaceStaysForTheKeyboardAndClosesOnAltF4) {
    const auto window = ShowFocused();
    ASSERT_TRUE(window);
    ASSERT_TRUE(session_.Key("Tab"));
    ASSERT_EQ(Rings(*window), std::vector<std::string>{"Set"});
    ASSERT_TRUE(session_.Key("space"));
    auto popup = [&] { return session_.ShownWindowOf(window_.pid(), kPopup.width, kPopup.height); };
    ASSERT_TRUE(WaitUntil([&] { return popup().has_value(); }, 5s, 20ms));
    // The pointer is far from the popup, yet it stays: it is in use from the keyboard.
    std::this_thread::sleep_for(600ms);
    ASSERT_TRUE(popup());
    const XWindowInfo shown = *popup();
    // Its first button, Temp0 at (5, 10), has the ring.
    EXPECT_EQ(session_.Pixel(shown.rect.x + 5 + 15, shown.rect.y + 10), kRingColour);

    ASSERT_TRUE(session_.Key("Escape"));
    ASSERT_TRUE(session_.Key("Return"));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(popup());
    ASSERT_TRUE(session_.Key("alt+F4"));
    EXPECT_TRUE(WaitUntil([&] { return !popup().has_value(); }, 5s, 20ms));
    // Only the popup: the program and its window go on.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(window_.Running());
    EXPECT_TRUE(session_.ShownWindowOf(window_.pid(), kWindowWidth, kWindowHeight));
}

TEST_F(KeyboardSessionTest, TheWindowTellsTheWindowManagerItsSizeIsFixed) {
    const auto window = ShowFocused();
    ASSERT_TRUE(window);
    const ProcessResult hints =
        RunProcess("/usr/bin/xprop", {"-id", std::to_string(window->id), "WM_NORMAL_HINTS"},
                   SetupWith(session_.Environment()), 10s);
    ASSERT_EQ(hints.exitCode, 0) << hints.errors;
    EXPECT_NE(hints.output.find("program specified minimum size: 1049 by 600"), std::string::npos)
        << hints.output;
    EXPECT_NE(hints.output.find("program specified maximum size: 1049 by 600"), std::string::npos)
        << hints.output;
}

class HighDpiKeyboardSessionTest : public KeyboardSessionTest {
  protected:
    void ConfigureSession() override { session_.SetScreenSize(2560, 1440); }
};

TEST_F(HighDpiKeyboardSessionTest, AtRatioTwoTheRingIsTwoLogicalPixelsOfCrispDevicePixels) {
    ASSERT_TRUE(session_.SetResources("Xft.dpi:\t192\n"));
    const auto window = ShowFocused(2);
    ASSERT_TRUE(window);
    ASSERT_TRUE(session_.Key("Tab"));
    ASSERT_TRUE(session_.Key("Tab"));
    SaveCorner(*window, 2, "focus-ring-2x.png");
    EXPECT_EQ(Rings(*window, 2), std::vector<std::string>{"Min"});
    // The device pixel just inside the ring is the button's own, not a blend of the ring.
    const auto inside =
        session_.Pixel(window->rect.x + 2 * (975 + 15), window->rect.y + 2 * 20 + 4);
    ASSERT_TRUE(inside);
    EXPECT_NE(*inside, kRingColour);
}

// The program with a private session bus and the accessibility bus on it.
class AccessibilitySessionTest : public WindowSessionFixture {
  protected:
    static constexpr const char* kBusLauncher = "/usr/libexec/at-spi-bus-launcher";
    static constexpr const char* kPython = "/usr/bin/python3";

    void SetUp() override {
        if (::access(kBusLauncher, X_OK) != 0 ||
            RunProcess(kPython, {"-c", "import pyatspi"}, {}, 20s).exitCode != 0) {
            GTEST_SKIP() << "AT-SPI needs at-spi2-core and python3-pyatspi "
                            "(tools/install-deps.sh installs them)";
        }
        WindowSessionFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        busAddress_ = "unix:path=" + (folder_ / "bus");
        ASSERT_TRUE(bus_.Start("/usr/bin/dbus-daemon",
                               {"--session", "--nofork", "--address=" + busAddress_},
                               SetupWith({}, folder_ / "bus.log")));
        ASSERT_TRUE(
            WaitUntil([&] { return ::access((folder_ / "bus").c_str(), F_OK) == 0; }, 5s, 20ms));
        ASSERT_TRUE(launcher_.Start(kBusLauncher, {"--launch-immediately"},
                                    SetupWith(Environment(), folder_ / "launcher.log")));
        const bool up = WaitUntil(
            [&] {
                return RunProcess("/usr/bin/dbus-send",
                                  {"--session", "--print-reply", "--dest=org.a11y.Bus",
                                   "/org/a11y/bus", "org.a11y.Bus.GetAddress"},
                                  SetupWith(Environment()), 5s)
                           .exitCode == 0;
            },
            10s, 100ms);
        ASSERT_TRUE(up) << "the accessibility bus did not come up: "
                        << ReadFile(folder_ / "launcher.log");
    }

    void TearDown() override {
        WindowSessionFixture::TearDown();
        launcher_.Kill();
        bus_.Kill();
    }

    // The session's environment with the private bus and accessibility always on.
    std::map<std::string, std::optional<std::string>> Environment() const {
        auto env = session_.Environment();
        env["DBUS_SESSION_BUS_ADDRESS"] = busAddress_;
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
        return env;
    }

    TempDir folder_{"tqv-atspi"};
    std::string busAddress_;
    ChildProcess bus_;
    ChildProcess launcher_;
};

// Name -> {role, states} of a probe's listing; the first of each name.
std::map<QString, std::pair<QString, std::set<QString>>> ByName(const QJsonArray& listing) {
    std::map<QString, std::pair<QString, std::set<QString>>> out;
    for (const QJsonValue& value : listing) {
        const QJsonObject o = value.toObject();
        std::set<QString> states;
        for (const QJsonValue& s : o["states"].toArray())
            states.insert(s.toString());
        out.emplace(o["name"].toString(), std::pair(o["role"].toString(), states));
    }
    return out;
}

// What a screen reader hears in one language: the names of the controls it is asked about.
struct ScreenReaderCase {
    const char* locale;  // LANG for the program
    const char* frame;
    const char* close;
    const char* minimise;
    const char* settings;
    const char* monitorPage;
    const char* infoPage;
    const char* cpuLoad;
    const char* gpuPower;
    const char* mainboard;
    const char* showCpuTemperature;
    const char* cpuGaugePrefix;  // the gauge's name before its value
};

class ScreenReaderSessionTest : public AccessibilitySessionTest,
                                public testing::WithParamInterface<ScreenReaderCase> {};

TEST_P(ScreenReaderSessionTest, AScreenReaderFindsEveryControlAndSwitchesThePage) {
    const ScreenReaderCase& c = GetParam();
    auto env = Environment();
    env["LANG"] = c.locale;
    ASSERT_TRUE(program_.Start(window_, {"--port", emulator_.path(), "--show"}, env, "window.log"));
    ASSERT_TRUE(WaitForMainWindow(window_.pid()));
    // The first cycle comes two seconds after start.
    std::this_thread::sleep_for(3s);

    const ProcessResult probe =
        RunProcess(kPython, {TQV_ATSPI_PROBE, std::to_string(window_.pid()), c.infoPage},
                   SetupWith(Environment()), 60s);
    ASSERT_EQ(probe.exitCode, 0) << probe.output << probe.errors;
    const QJsonObject result =
        QJsonDocument::fromJson(QByteArray::fromStdString(probe.output)).object();
    const auto before = ByName(result["before"].toArray());
    const auto after = ByName(result["after"].toArray());

    const struct {
        const char* name;
        const char* role;
    } expected[] = {
        {c.frame, "frame"},
        {c.close, "push button"},
        {c.minimise, "push button"},
        {c.settings, "push button"},
        {c.monitorPage, "push button"},
        {c.infoPage, "push button"},
        {c.cpuLoad, "progress bar"},
        {c.gpuPower, "progress bar"},
        {c.mainboard, "label"},
        {c.showCpuTemperature, "push button"},
    };
    std::set<std::pair<QString, QString>> roles;
    for (const QJsonValue& value : result["before"].toArray())
        roles.emplace(value["name"].toString(), value["role"].toString());
    for (const auto& e : expected) {
        EXPECT_TRUE(roles.count({QString::fromUtf8(e.name), QString::fromUtf8(e.role)}))
            << e.name << " as " << e.role << "\n"
            << probe.output;
    }
    // The gauges are named by their value once the first cycle has come.
    const QString gaugePrefix = QString::fromUtf8(c.cpuGaugePrefix);
    const bool gauge = std::any_of(before.begin(), before.end(), [&](const auto& entry) {
        return entry.first.startsWith(gaugePrefix) &&
               entry.first.endsWith(QStringLiteral("\u2103"));
    });
    EXPECT_TRUE(gauge) << probe.output;

    EXPECT_TRUE(result["actions"].toArray().contains(QStringLiteral("Press"))) << probe.output;
    auto states = [](const auto& listing, const char* name) {
        const auto it = listing.find(QString::fromUtf8(name));
        return it == listing.end() ? std::set<QString>{} : it->second.second;
    };
    EXPECT_TRUE(states(before, c.monitorPage).count("checked"));
    EXPECT_FALSE(states(before, c.infoPage).count("checked"));
    EXPECT_FALSE(states(before, c.mainboard).count("showing"));
    EXPECT_TRUE(states(before, c.cpuLoad).count("showing"));
    // After the press the information page is the one shown.
    EXPECT_TRUE(states(after, c.infoPage).count("checked"));
    EXPECT_FALSE(states(after, c.monitorPage).count("checked"));
    EXPECT_TRUE(states(after, c.mainboard).count("showing"));
    EXPECT_FALSE(states(after, c.cpuLoad).count("showing"));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ScreenReaderSessionTest,
    testing::Values(ScreenReaderCase{"C.UTF-8", "TARQUELONVIST", "Close", "Minimise", "Settings",
                                     "Hardware monitor", "Hardware information", "CPU load",
                                     "GPU power", "Mainboard", "Show CPU temperature",
                                     "CPU temperature "},
                    ScreenReaderCase{"zh_CN.UTF-8", "TARQUELONVIST", "关闭", "最小化", "设置",
                                     "硬件监控", "硬件信息", "CPU 使用率", "GPU 功耗", "主板",
                                     "显示 CPU 温度", "CPU 温度 "}),
    [](const testing::TestParamInfo<ScreenReaderCase>& info) {
        return std::string(info.param.locale[0] == 'z' ? "SimplifiedChinese" : "English");
    });

}  // namespace
}  // namespace tqv::test
