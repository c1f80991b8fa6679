// End-to-end tests of the real window program in a real X session: Xvfb, openbox and trayer (an
// XEmbed tray), driven with xdotool as a user would, with the display emulator as the serial
// display and the scripted sensor library's fixed readings. Each test has a session of its own
// on a free display, so they may run beside other tests. Some sessions have a tray of the tests'
// own that loses dock requests (fake-xembed-tray), some a screen at a device pixel ratio above 1.
#include <gtest/gtest.h>

#include <signal.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "controls/skin_layout.h"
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

constexpr int kCentredX = (XSession::kScreenWidth - kWindowWidth) / 2;
constexpr int kCentredY = (XSession::kScreenHeight - kWindowHeight) / 2;

// More buttons of the main window (beside the Set button), and one of the settings popup:
// top-left corner and size.
constexpr ScreenRect kMinButton{layout::kMinButton.x, layout::kMinButton.y, 30, 30};
constexpr ScreenRect kCloseButton{layout::kCloseButton.x, layout::kCloseButton.y, 30, 30};
constexpr ScreenRect kTemp0Button{layout::kFahrenheitButton.x, layout::kFahrenheitButton.y, 34,
                                  38};  // in the popup

bool IsCpuTemperatureFrame(const std::string& line) {
    return line.rfind("FRAME cmd=show", 0) == 0 && Field(line, "device") == "cpu" &&
           Field(line, "quantity") == "temperature";
}

// One dock request as fake-xembed-tray reports it: "request N WINDOW ignored|embedded".
struct DockRequest {
    unsigned long window = 0;
    std::string answer;
};

std::vector<DockRequest> DockRequests(const std::string& trayOutput) {
    std::vector<DockRequest> out;
    std::istringstream lines(trayOutput);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        std::string number;
        std::string window;
        DockRequest request;
        if (words >> word >> number >> window >> request.answer && word == "request") {
            request.window = std::strtoul(window.c_str(), nullptr, 16);
            out.push_back(request);
        }
    }
    return out;
}

// The share of the pixels of `expected` that `grab` shows at `topLeft` within `tolerance` per
// channel.
double ShareMatching(const QImage& grab, QPoint topLeft, const QImage& expected, int tolerance) {
    const QImage want = expected.convertToFormat(QImage::Format_ARGB32);
    long matching = 0;
    for (int y = 0; y < want.height(); ++y) {
        for (int x = 0; x < want.width(); ++x) {
            const QRgb a = grab.pixel(topLeft.x() + x, topLeft.y() + y);
            const QRgb b = want.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) <= tolerance &&
                std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
                std::abs(qBlue(a) - qBlue(b)) <= tolerance)
                ++matching;
        }
    }
    return static_cast<double>(matching) / (want.width() * want.height());
}

// The region of the pixels of `picture` whose alpha is 255, one rectangle per row run.
QRegion OpaquePixels(const QImage& picture) {
    QRegion region;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width();) {
            if (qAlpha(picture.pixel(x, y)) != 255) {
                ++x;
                continue;
            }
            const int left = x;
            while (x < picture.width() && qAlpha(picture.pixel(x, y)) == 255)
                ++x;
            region += QRect(left, y, x - left, 1);
        }
    }
    return region;
}

QRegion RegionOf(const std::vector<ScreenRect>& rects) {
    QRegion region;
    for (const auto& r : rects)
        region += QRect(r.x, r.y, r.width, r.height);
    return region;
}

class WindowSessionTest : public WindowSessionFixture {
  protected:
    XWindowInfo WaitForTrayIcon(pid_t pid) {
        std::optional<XWindowInfo> icon;
        WaitUntil([&] { return (icon = session_.TrayIconOf(pid)).has_value(); }, 15s, 20ms);
        // An unmapped 22 x 22 window of the program here is Qt's icon, never embedded: the
        // tray did not answer its dock request.
        EXPECT_TRUE(icon) << "no tray icon of the program in trayer within 15 s; its windows:"
                          << Describe(session_.WindowsOf(pid));
        return icon.value_or(XWindowInfo{});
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

// The display server goes away under the shown window: the program stops as an orderly stop
// does and leaves nothing behind in its runtime folder for the next start.
TEST_F(WindowSessionTest, ALostDisplayServerStopsTheProgramInOrderWithItsOwnStatus) {
    StartProgram(window_, {"--show"});
    ASSERT_TRUE(WaitForMainWindow(window_.pid()));
    const auto leftovers = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(program_.Root() + "/run"))
            names.push_back(entry.path().filename().string());
        return names;
    };
    EXPECT_FALSE(leftovers().empty()) << "the instance's lock and socket while it runs";

    session_.KillServer();
    EXPECT_EQ(window_.WaitForExit(kStopBound), 3) << ReadFile(program_.Root() + "/window.log");
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();
    EXPECT_NE(ReadFile(program_.Root() + "/window.log")
                  .find("the connection to the display server was lost; stopping"),
              std::string::npos);
}

// The window started under a Simplified Chinese locale.
class ChineseSessionTest : public WindowSessionTest {
  protected:
    void ConfigureSession() override { programEnvironment_["LANG"] = "zh_CN.UTF-8"; }
};

// `picture` drawn over `background` at `at`, cut to `zone` (in the background's coordinates).
QImage Composed(const QImage& background, const QString& picture, QPoint at, const QRect& zone) {
    QImage out = background.convertToFormat(QImage::Format_ARGB32);
    {
        QPainter p(&out);
        p.drawImage(at, QImage(picture));
    }
    return out.copy(zone).convertToFormat(QImage::Format_RGB32);
}

bool Close(QRgb a, QRgb b) {
    constexpr int kTolerance = 6;
    return std::abs(qRed(a) - qRed(b)) <= kTolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= kTolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= kTolerance;
}

TEST_F(ChineseSessionTest, TheWindowShowsTheChinesePicturesWithEveryCaptionInsideItsBox) {
    StartProgram(window_, {"--show"});
    const auto window = WaitForMainWindow(window_.pid());
    ASSERT_TRUE(window);
    std::this_thread::sleep_for(500ms);  // the first values painted
    const QImage grab = session_.Grab(window->rect).convertToFormat(QImage::Format_RGB32);

    const QString resources = QStringLiteral(TQV_PORTABLE_DIR "/Resources/");
    const QImage window333(QStringLiteral(":/skin/zh_CN/333.png"));
    const QPoint page(kPagePanel.x, kPagePanel.y);
    // A picture with words: English and Chinese, where it stands in the window, the background
    // it is drawn on (in window coordinates), and its caption boxes (in its own).
    struct Case {
        QString english;
        QString chinese;
        QPoint at;
        std::vector<QRect> boxes;
        QRect zone;  // where to look, in the picture's coordinates
    };
    std::vector<Case> cases = {
        {":/skin/333.png", ":/skin/zh_CN/333.png", {0, 0}, {{92, 39, 300, 18}}, {88, 36, 308, 25}},
        {resources + "HD_Mon_P.png",
         resources + "zh_CN/HD_Mon_P.png",
         QPoint(layout::kMonitorPageButton.x, layout::kMonitorPageButton.y),
         {{72, 14, 112, 24}, {72, 38, 112, 20}},
         {0, 0, 190, 72}},
        {resources + "HD_Info.png",
         resources + "zh_CN/HD_Info.png",
         QPoint(layout::kInfoPageButton.x, layout::kInfoPageButton.y),
         {{72, 14, 112, 24}, {72, 38, 112, 20}},
         {0, 0, 190, 72}},
    };
    for (const int top : {244, 290, 335, 383}) {
        for (const int left : {25, 425}) {
            cases.push_back({":/skin/334.png",
                             ":/skin/zh_CN/334.png",
                             page,
                             {{left, top, 170, 25}},
                             {left - 4, top - 1, 178, 28}});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chinese.toStdString());
        // What the window would show with each copy, over the Chinese main window's background.
        const bool isBackground = c.english.startsWith(QLatin1String(":/skin/"));
        QImage english;
        QImage chinese;
        if (isBackground) {
            english = QImage(c.english).copy(c.zone).convertToFormat(QImage::Format_RGB32);
            chinese = QImage(c.chinese).copy(c.zone).convertToFormat(QImage::Format_RGB32);
        } else {
            const QRect zone = c.zone.translated(c.at);
            english = Composed(window333, c.english, c.at, zone);
            chinese = Composed(window333, c.chinese, c.at, zone);
        }
        ASSERT_FALSE(english.isNull() || chinese.isNull());
        const QPoint origin = c.at + c.zone.topLeft();
        int differing = 0;
        int showsChinese = 0;
        int outside = 0;
        int outsideAsDrawn = 0;
        int inkOutside = 0;
        for (int y = 0; y < english.height(); ++y) {
            for (int x = 0; x < english.width(); ++x) {
                const QRgb shown = grab.pixel(origin.x() + x, origin.y() + y);
                const QPoint inPicture = c.zone.topLeft() + QPoint(x, y);
                bool inBox = false;
                for (const QRect& box : c.boxes)
                    inBox = inBox || box.contains(inPicture);
                if (!inBox) {
                    // Beyond the boxes the picture is as the English one, words there would be
                    // a caption overflowing its box.
                    ++outside;
                    outsideAsDrawn += Close(shown, english.pixel(x, y));
                    inkOutside += !Close(english.pixel(x, y), chinese.pixel(x, y));
                }
                if (!Close(english.pixel(x, y), chinese.pixel(x, y))) {
                    ++differing;
                    showsChinese += Close(shown, chinese.pixel(x, y));
                }
            }
        }
        EXPECT_EQ(inkOutside, 0) << "pixels of the Chinese caption outside its box";
        ASSERT_GT(differing, 20) << "the copies hardly differ";
        EXPECT_GT(double(showsChinese) / differing, 0.9);
        EXPECT_GT(double(outsideAsDrawn) / outside, 0.97);
    }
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

TEST_F(WindowSessionTest, ATrayThatTakesTheIconAtOnceIsNeverAskedAgain) {
    StartProgram(window_);
    const XWindowInfo icon = WaitForTrayIcon(window_.pid());
    ASSERT_NE(icon.id, 0u);
    // Longer than the program looks after a new icon (three requests of three seconds at most):
    // a request made again would be a new window of the icon, a flicker in the tray.
    std::this_thread::sleep_for(10s);
    const auto now = session_.TrayIconOf(window_.pid());
    ASSERT_TRUE(now) << "the icon left the tray";
    EXPECT_EQ(now->id, icon.id) << "the icon asked the tray again although it was in";
    EXPECT_TRUE(session_.ShownWindowsOf(window_.pid()).empty())
        << "shown:" << Describe(session_.ShownWindowsOf(window_.pid()));
}

// A tray that lost the icon's first dock request, as one that is still starting may: it answers
// only the later ones.
class LostDockRequestTest : public WindowSessionTest {
  protected:
    void ConfigureSession() override {
        session_.UseTray({TQV_FAKE_XEMBED_TRAY, {"--ignore", "1"}, "fake-xembed-tray"});
    }
};

TEST_F(LostDockRequestTest, TheIconAsksAgainAndGetsIntoTheTrayWhileTheWindowStaysHidden) {
    StartProgram(window_);
    const XWindowInfo icon = WaitForTrayIcon(window_.pid());
    ASSERT_NE(icon.id, 0u) << session_.TrayOutput();
    const auto requests = DockRequests(session_.TrayOutput());
    ASSERT_EQ(requests.size(), 2u) << session_.TrayOutput();
    EXPECT_EQ(requests[0].answer, "ignored");
    EXPECT_EQ(requests[1].answer, "embedded");
    EXPECT_NE(requests[0].window, requests[1].window) << "asked again by a new window";
    EXPECT_EQ(requests[1].window, icon.id);
    EXPECT_TRUE(session_.ShownWindowsOf(window_.pid()).empty())
        << "shown:" << Describe(session_.ShownWindowsOf(window_.pid()));

    // Once the icon is in, the program asks no more.
    std::this_thread::sleep_for(4s);
    EXPECT_EQ(DockRequests(session_.TrayOutput()).size(), 2u) << session_.TrayOutput();
    const auto now = session_.TrayIconOf(window_.pid());
    ASSERT_TRUE(now);
    EXPECT_EQ(now->id, icon.id);

    // The icon works as any: a double click reveals the window.
    ASSERT_TRUE(session_.DoubleClick(icon.rect.CentreX(), icon.rect.CentreY()));
    const auto window = WaitForMainWindow(window_.pid());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->rect.x, kCentredX);
}

// A tray that takes the selection and never embeds anything.
class NeverEmbeddingTrayTest : public WindowSessionTest {
  protected:
    void ConfigureSession() override {
        session_.UseTray({TQV_FAKE_XEMBED_TRAY, {"--ignore", "all"}, "fake-xembed-tray"});
    }
};

TEST_F(NeverEmbeddingTrayTest, TheWindowShowsWithinTheBoundAndMinMinimisesIt) {
    StartProgram(window_);
    ASSERT_TRUE(WaitUntil([&] { return !DockRequests(session_.TrayOutput()).empty(); }, 15s, 10ms))
        << "the icon asked the tray for nothing; the tray's output: " << session_.TrayOutput();
    const auto firstRequest = Clock::now();
    // Three requests, three seconds each, then the window: well before the 30 s the program
    // waits for a tray that is not there at all.
    const auto window = WaitForMainWindow(window_.pid(), kWindowWidth, kWindowHeight, 20s);
    ASSERT_TRUE(window) << session_.TrayOutput();
    const auto shownAfter = Clock::now() - firstRequest;
    std::cerr << "shown "
              << std::chrono::duration_cast<std::chrono::milliseconds>(shownAfter).count()
              << " ms after the first request\n";
    EXPECT_GE(shownAfter, 8s) << "shown before the tray had time to answer";
    EXPECT_LE(shownAfter, 12s);
    EXPECT_EQ(window->rect.x, kCentredX);
    EXPECT_EQ(window->rect.y, kCentredY);
    const auto requests = DockRequests(session_.TrayOutput());
    ASSERT_EQ(requests.size(), 3u) << session_.TrayOutput();
    EXPECT_NE(requests[0].window, requests[1].window);
    EXPECT_NE(requests[1].window, requests[2].window);

    // No icon: Min minimises the window (it keeps its taskbar entry) instead of hiding it.
    ASSERT_TRUE(ClickButton(*window, kMinButton));
    EXPECT_TRUE(WaitUntil([&] { return session_.WmState(window->id) == 3; }, 3s, 20ms))
        << "WM_STATE " << session_.WmState(window->id) << " after Min, not iconic";
    EXPECT_EQ(DockRequests(session_.TrayOutput()).size(), 3u) << "asked again after giving up";
}

// A screen at a device pixel ratio above 1: Qt 6 takes it from Xft.dpi (192: 2, 144: 1.5). The
// screen is 2560 x 1440 device pixels, 1280 x 720 logical ones at ratio 2.
class HighDpiSessionTest : public WindowSessionTest {
  protected:
    void ConfigureSession() override { session_.SetScreenSize(2560, 1440); }

    // What the window shows, as the screen has it, saved beside the test for a look.
    QImage GrabWindow(const XWindowInfo& window, const std::string& name) {
        const QImage grab = session_.Grab(window.rect);
        grab.save(QString::fromStdString(std::string(TQV_TEST_BINARY_DIR) + "/" + name));
        return grab;
    }
};

TEST_F(HighDpiSessionTest, AtRatioTwoTheWindowHasTwiceThePixelsAndDrawsTheSharpPictures) {
    ASSERT_TRUE(session_.SetResources("Xft.dpi:\t192\n"));
    StartProgram(window_, {"--show"});
    const auto window = WaitForMainWindow(window_.pid(), 2 * kWindowWidth, 2 * kWindowHeight);
    ASSERT_TRUE(window);
    // Centred on the logical screen.
    EXPECT_EQ(window->rect.x, 2 * ((1280 - kWindowWidth) / 2));
    EXPECT_EQ(window->rect.y, 2 * ((720 - kWindowHeight) / 2));
    std::this_thread::sleep_for(500ms);  // the first cycle's values, painted
    const QImage grab = GrabWindow(*window, "ratio-2-window.png");
    ASSERT_EQ(grab.size(), QSize(2 * kWindowWidth, 2 * kWindowHeight));

    // Shaped at the corners of the 1x picture, scaled: every step of the outline two pixels.
    const QImage background(QStringLiteral(":/skin/333.png"));
    const QImage background2x(QStringLiteral(":/skin/333@2x.png"));
    ASSERT_FALSE(background.isNull());
    ASSERT_EQ(background2x.size(), background.size() * 2);
    QRegion scaled;
    for (const QRect& r : OpaquePixels(background))
        scaled += QRect(r.x() * 2, r.y() * 2, r.width() * 2, r.height() * 2);
    const QRect inside(0, 0, 2 * kWindowWidth, 2 * kWindowHeight);
    const QRegion shape = RegionOf(session_.BoundingShape(window->id)) & inside;
    EXPECT_EQ(shape, scaled & inside);
    // The @2x picture is opaque exactly there: nothing it paints is cut off, nothing outside it
    // shows.
    EXPECT_EQ(OpaquePixels(background2x) & inside, scaled & inside);
    for (auto [x, y] : {std::pair{0, 0},
                        {2 * kWindowWidth - 1, 0},
                        {0, 2 * kWindowHeight - 1},
                        {2 * kWindowWidth - 1, 2 * kWindowHeight - 1}}) {
        SCOPED_TRACE("corner " + std::to_string(x) + ", " + std::to_string(y));
        EXPECT_EQ(session_.Pixel(window->rect.x + x, window->rect.y + y), kDesktopColour);
    }

    // Sharp: a detail of the background (the program's name and logo) is the @2x picture pixel
    // for pixel, and the 1x picture scaled up would not be.
    const QRect title(60, 40, 500, 100);
    const QImage title2x = background2x.copy(title);
    const QImage title1x =
        background.copy(QRect(title.topLeft() / 2, title.size() / 2))
            .scaled(title.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_GT(ShareMatching(grab, title.topLeft(), title2x, 2), 0.99);
    EXPECT_LT(ShareMatching(grab, title.topLeft(), title1x, 2), 0.9)
        << "the title area cannot tell the two pictures apart";

    // The Close button: its @2x picture over the background.
    const QImage close2x(QStringLiteral(TQV_PORTABLE_DIR "/Resources/Close@2x.png"));
    ASSERT_EQ(close2x.size(), QSize(2 * kCloseButton.width, 2 * kCloseButton.height));
    const QRect close(2 * kCloseButton.x, 2 * kCloseButton.y, close2x.width(), close2x.height());
    QImage expected = background2x.copy(close).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&expected);
        painter.drawImage(0, 0, close2x);
    }
    EXPECT_GT(ShareMatching(grab, close.topLeft(), expected, 3), 0.98);

    window_.Signal(SIGTERM);
    EXPECT_EQ(window_.WaitForExit(kStopBound), 0);
}

TEST_F(HighDpiSessionTest, AtRatioOneAndAHalfTheShapeScalesWithoutGaps) {
    ASSERT_TRUE(session_.SetResources("Xft.dpi:\t144\n"));
    StartProgram(window_, {"--show"});
    // 1049 x 600 at 1.5: 1573.5 x 900, rounded.
    const auto window = WaitForMainWindow(window_.pid(), 1574, 900);
    ASSERT_TRUE(window);
    // Centred on the logical screen (1707 x 960), within a device pixel's rounding.
    EXPECT_NEAR(window->rect.x, 1.5 * ((1707 - kWindowWidth) / 2), 1.0);
    EXPECT_NEAR(window->rect.y, 1.5 * ((960 - kWindowHeight) / 2), 1.0);
    std::this_thread::sleep_for(500ms);
    const QImage grab = GrabWindow(*window, "ratio-1.5-window.png");

    // The 1x shape scaled by 1.5 leaves the corners out and no seam anywhere between them:
    // everything but the corners' squares is inside the shape, and shows the window.
    const QRegion shape = RegionOf(session_.BoundingShape(window->id));
    const int w = window->rect.width;
    const int h = window->rect.height;
    const int corner = 30;
    QRegion body(0, 0, w, h);
    for (auto [x, y] :
         {std::pair{0, 0}, {w - corner, 0}, {0, h - corner}, {w - corner, h - corner}})
        body -= QRect(x, y, corner, corner);
    EXPECT_EQ(body - shape, QRegion()) << "a seam in the shape";
    for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
        EXPECT_FALSE(shape.contains(QPoint(x, y))) << x << ", " << y;
    long desktop = 0;
    for (int y = corner; y < h - corner; ++y) {
        for (int x = corner; x < w - corner; ++x)
            desktop += (grab.pixel(x, y) & 0xFFFFFFu) == kDesktopColour;
    }
    EXPECT_EQ(desktop, 0) << "the desktop shows through the window";

    window_.Signal(SIGTERM);
    EXPECT_EQ(window_.WaitForExit(kStopBound), 0);
}

}  // namespace
}  // namespace tqv::test
