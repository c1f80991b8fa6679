// desktop-screenshots: pictures of the real window program for the README, taken the way the
// end-to-end tests drive it: an X session of its own (Xvfb, openbox, trayer), the program in a
// portable folder with the scripted sensor library, clicks through xdotool. Each picture is the
// window (or a part of it) as the screen shows it, with what lies outside the window's shape left
// transparent. tools/take-screenshots.sh builds and runs it.
//
// Usage: desktop-screenshots OUTPUT_FOLDER [RATIO]
// Writes monitor-page.png, information-page.png, settings-popup.png and display-settings-page.png;
// with RATIO 2 the same at device pixel ratio 2 (a screen of Xft.dpi 192), named ...@2x.png.
#include <signal.h>

#include <QImage>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "controls/skin_layout.h"
#include "tests/desktop/window_program.h"
#include "tests/desktop/x_session.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;
using tqv::test::ChildProcess;
using tqv::test::kPagePanel;
using tqv::test::kPopup;
using tqv::test::kSetButton;
using tqv::test::kStopBound;
using tqv::test::kWindowHeight;
using tqv::test::kWindowWidth;
using tqv::test::MenuOpen;
using tqv::test::ScreenRect;
using tqv::test::WaitUntil;
using tqv::test::WindowProgramFolder;
using tqv::test::WriteFile;
using tqv::test::XSession;
using tqv::test::XWindowInfo;

constexpr unsigned kDesktop = 0x3A4A5C;

namespace layout = tqv::layout;
constexpr ScreenRect kMonitorButton{layout::kMonitorPageButton.x, layout::kMonitorPageButton.y, 190,
                                    72};
constexpr ScreenRect kInformationButton{layout::kInfoPageButton.x, layout::kInfoPageButton.y, 190,
                                        72};
// The part of the window the popup picture shows: the top right corner with the popup.
constexpr ScreenRect kPopupPicture{745, 0, 304, 215};

// A desktop machine's readings and parts, for pictures that look like a user's.
constexpr const char* kReadings =
    "memtext Dual Channel\n"
    "memmb 32768\n"
    "memkind 4\n"
    "device 4 Eight-Core Desktop Processor\n"
    "sensor 0x2000 52\n"
    "sensor 0xF000 4012\n"
    "sensor 0x5000 48.4\n"
    "sensor 0xE000 23.7\n"
    "device 1024 Desktop Mainboard\n"
    "sensor 0x3000 1184\n"
    "device 32 Graphics Card 8 GB\n"
    "sensor 0x2000 47\n"
    "sensor 0xF000 1785\n"
    "sensor 0x3000 1020\n"
    "sensor 0x5000 36.2\n"
    "sensor 0xE000 17.2\n"
    "device 16 NVMe SSD 1 TB\n"
    "sensor 0x2000 38\n";

// The parts the program finds in the system's own files: a network adapter, a sound card, the
// system's name and kernel.
void WriteMachine(const std::string& root) {
    namespace fs = std::filesystem;
    const std::string usb = root + "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-4";
    fs::create_directories(usb);
    fs::create_directories(root + "/sys/bus/usb");
    fs::create_directory_symlink("../../../../../bus/usb", usb + "/subsystem");
    WriteFile(usb + "/idVendor", "0bda\n");
    WriteFile(usb + "/idProduct", "8156\n");
    WriteFile(usb + "/product", "USB 2.5G Ethernet Adapter\n");
    const std::string net = root + "/sys/class/net/enx001122334455";
    fs::create_directories(net);
    fs::create_directory_symlink(usb, net + "/device");
    WriteFile(net + "/ifindex", "2\n");
    fs::create_directories(root + "/sys/class/tty");
    WriteFile(root + "/proc/asound/cards",
              " 0 [Generic        ]: HDA-Intel - HD-Audio Generic\n"
              "                      HD-Audio Generic at 0xfc880000 irq 88\n");
    WriteFile(root + "/proc/sys/kernel/osrelease", "6.1.0-13-amd64\n");
    WriteFile(root + "/etc/os-release",
              "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
              "VERSION_ID=\"12\"\n");
}

// The device pixel ratio of the session: the window's logical places above times this.
int ratio = 1;

ScreenRect Scaled(const ScreenRect& part) {
    return {part.x * ratio, part.y * ratio, part.width * ratio, part.height * ratio};
}

ScreenRect Inside(const XWindowInfo& window, const ScreenRect& part) {
    const ScreenRect scaled = Scaled(part);
    return {window.rect.x + scaled.x, window.rect.y + scaled.y, scaled.width, scaled.height};
}

void ClickOn(XSession& session, const XWindowInfo& window, const ScreenRect& part) {
    const ScreenRect place = Inside(window, part);
    session.Click(place.CentreX(), place.CentreY());
}

// Waits until what the screen shows in `rect` has stopped changing (two grabs 300 ms apart are
// the same), at most `limit`.
QImage Settled(XSession& session, const ScreenRect& rect, std::chrono::milliseconds limit) {
    QImage last = session.Grab(rect);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(300ms);
        QImage now = session.Grab(rect);
        if (now == last)
            break;
        last = now;
    }
    return last;
}

bool Save(const QImage& picture, const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name + (ratio == 2 ? "@2x.png" : ".png");
    if (picture.isNull() || !picture.save(QString::fromStdString(path), "PNG")) {
        std::fprintf(stderr, "desktop-screenshots: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s (%d x %d)\n", path.c_str(), picture.width(), picture.height());
    return true;
}

int Fail(const std::string& why, const WindowProgramFolder& program) {
    std::fprintf(stderr, "desktop-screenshots: %s\nthe program's output:\n%s\n", why.c_str(),
                 tqv::test::ReadFile(program.Root() + "/window.log").c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4 ||
        (argc >= 3 && std::string(argv[2]) != "1" && std::string(argv[2]) != "2")) {
        std::fprintf(stderr, "Usage: desktop-screenshots OUTPUT_FOLDER [1|2 [LANG]]\n");
        return 2;
    }
    if (argc >= 3)
        ratio = std::stoi(argv[2]);
    // The program's locale, "zh_CN.UTF-8" for the window in Simplified Chinese.
    const std::string language = argc == 4 ? argv[3] : "";
    const std::string out = argv[1];
    std::filesystem::create_directories(out);
    if (const std::string missing = XSession::MissingPrograms(); !missing.empty()) {
        std::fprintf(stderr, "desktop-screenshots: missing %s (tools/install-deps.sh)\n",
                     missing.c_str());
        return 1;
    }

    XSession session;
    if (ratio == 2)
        session.SetScreenSize(2560, 1440);
    std::string error;
    if (!session.Start(error) || (ratio == 2 && !session.SetResources("Xft.dpi:\t192\n"))) {
        std::fprintf(stderr, "desktop-screenshots: no X session: %s\n", error.c_str());
        return 1;
    }
    session.SetDesktopColour(kDesktop);

    WindowProgramFolder program;
    program.WriteScenario(kReadings);
    const std::string machine = program.Root() + "/machine";
    WriteMachine(machine);
    auto env = session.Environment();
    env["TQV_SYSFS_ROOT"] = machine + "/sys";
    env["TQV_PROCFS_ROOT"] = machine + "/proc";
    env["TQV_ETC_ROOT"] = machine + "/etc";
    if (!language.empty())
        env["LANG"] = language;
    ChildProcess window;
    if (!program.Start(window, {"--show"}, env, "window.log"))
        return Fail("the program did not start", program);

    // The window, painted; then the worker's first values on the monitor page.
    std::optional<XWindowInfo> main;
    WaitUntil(
        [&] {
            main = session.ShownWindowOf(window.pid(), kWindowWidth * ratio, kWindowHeight * ratio);
            return main && session.Pixel(main->rect.CentreX(), main->rect.CentreY()) != kDesktop;
        },
        15s, 50ms);
    if (!main)
        return Fail("the window was not shown", program);
    session.MovePointer(5, session.screenHeight() - 5);
    const QImage blank = session.Grab(Inside(*main, kPagePanel));
    if (!WaitUntil([&] { return session.Grab(Inside(*main, kPagePanel)) != blank; }, 10s, 100ms))
        return Fail("no values reached the monitor page", program);
    Settled(session, main->rect, 3s);
    const QImage monitorPanel = session.Grab(Inside(*main, kPagePanel));
    int written = 0;
    written += Save(session.GrabWithoutDesktop(main->rect, kDesktop), out, "monitor-page");

    // The information page.
    ClickOn(session, *main, kInformationButton);
    session.MovePointer(5, session.screenHeight() - 5);
    WaitUntil([&] { return session.Grab(Inside(*main, kPagePanel)) != monitorPanel; }, 3s, 50ms);
    Settled(session, main->rect, 3s);
    written += Save(session.GrabWithoutDesktop(main->rect, kDesktop), out, "information-page");

    // The settings popup over the monitor page, the pointer resting inside it below its buttons.
    ClickOn(session, *main, kMonitorButton);
    session.MovePointer(5, session.screenHeight() - 5);
    Settled(session, main->rect, 3s);
    ClickOn(session, *main, kSetButton);
    session.MovePointer(main->rect.x + (kPopup.x + 41) * ratio,
                        main->rect.y + (kPopup.y + 95) * ratio);
    const int popupWidth = kPopup.width * ratio;
    const int popupHeight = kPopup.height * ratio;
    if (!WaitUntil(
            [&] {
                return session.ShownWindowOf(window.pid(), popupWidth, popupHeight).has_value();
            },
            3s, 50ms)) {
        return Fail("the settings popup did not open", program);
    }
    Settled(session, Inside(*main, kPopupPicture), 3s);
    written += Save(session.GrabWithoutDesktop(Inside(*main, kPopupPicture), kDesktop), out,
                    "settings-popup");
    session.MovePointer(5, session.screenHeight() - 5);
    WaitUntil([&] { return !session.ShownWindowOf(window.pid(), popupWidth, popupHeight); }, 3s,
              50ms);

    // The display settings page, through the tray menu's "Display settings" (the second entry).
    auto menuOpen = [&] { return MenuOpen(session, window.pid(), ratio); };
    if (auto icon = session.TrayIconOf(window.pid())) {
        session.Click(icon->rect.CentreX(), icon->rect.CentreY(), 3);
        if (!WaitUntil(menuOpen, 3s, 50ms))
            return Fail("the tray icon's menu did not open", program);
        for (const char* key : {"Down", "Down", "Return"})
            session.Key(key);
        WaitUntil([&] { return !menuOpen(); }, 3s, 50ms);
        session.MovePointer(5, session.screenHeight() - 5);
        Settled(session, main->rect, 3s);
        if (session.Grab(Inside(*main, kPagePanel)) == monitorPanel)
            return Fail("the tray menu's \"Display settings\" did not show its page", program);
        written +=
            Save(session.GrabWithoutDesktop(main->rect, kDesktop), out, "display-settings-page");
    } else {
        return Fail("no tray icon to open its menu", program);
    }

    window.Signal(SIGTERM);
    if (window.WaitForExit(kStopBound) != 0)
        std::fprintf(stderr, "desktop-screenshots: the program did not end cleanly\n");
    return written == 4 ? 0 : 1;
}
