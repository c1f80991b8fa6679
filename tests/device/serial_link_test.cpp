// The serial link over real pseudo-terminals, with the display emulator as the display: the
// name rule, the listing into the link, the handshake probe, several displays, rebuilds and
// unplugged displays.
#include "device/serial_link.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "device/serial_frame.h"
#include "platform/serial_ports.h"
#include "tests/support/diagnostic_recorder.h"
#include "tests/support/emulator_process.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sysfs_fixture.h"

namespace tqv {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Each case pairs a friendly name with the name PortNameFromFriendlyName should give, or null for
// none. Together the cases expect the text after the first "(" with every trailing ")" cut off,
// kept only if it begins with lowercase "tty", or the whole string when there is no "(". For
// example, "Vendor(R) Serial Over LAN (ttyS3)" yields "R) Serial Over LAN (ttyS3", which fails the
// prefix, while "ttyUSB7" passes as it stands.
TEST(PortNameRule, FriendlyNamesGiveTheListedNames) {
    struct Case {
        const char* friendlyName;
        const char* listed;  // null: skipped
    };
    const Case cases[] = {
        {"USB Serial Device (ttyACM5)", "ttyACM5"},
        {"Communications Port (ttyS1)", "ttyS1"},        // listed and probed like any other
        {"ttyUSB7", "ttyUSB7"},                          // a bare name
        {"Vendor(R) Serial Over LAN (ttyS3)", nullptr},  // "R) Serial Over LAN (ttyS3"
        {"Device (ttyACM4))", "ttyACM4"},                // every trailing ")" removed
        {"(ttyACM4) extra", "ttyACM4) extra"},           // begins with the prefix: unchanged
        {"", nullptr},
        {"()", nullptr},
        {"Serial (COM3)", nullptr},
        {"Display (TTYACM0)", nullptr},  // the prefix is case-sensitive
        {"Display (", nullptr},
    };
    for (const auto& c : cases) {
        // Puts the friendly name into any failure message from this iteration, since all cases
        // share one loop.
        SCOPED_TRACE(c.friendlyName);
        const auto name = PortNameFromFriendlyName(c.friendlyName);
        if (c.listed == nullptr) {
            // Google Test builds the streamed message only when the expectation fails, and it
            // fails only when a name came back, so *name is read only when it holds the unexpected
            // name.
            EXPECT_FALSE(name.has_value()) << *name;
        } else {
            // An ASSERT here, not an EXPECT, keeps the next line from reading an empty optional;
            // it also ends the whole test, so later cases go unchecked after such a failure.
            ASSERT_TRUE(name.has_value());
            EXPECT_EQ(*name, c.listed);
        }
    }
}

// The displays are USB devices: only ports on USB are listed, never a UART, and never the port
// of the kernel's console; the paths the user names follow.
TEST(EnumeratePorts, DiscoveredUsbPortsThenTheGivenPathsInOrder) {
    // ttyACM0 is a USB ACM port and is listed. ttyUSB0 is on USB but is named in the active
    // console list, so it is left out. ttyUSB1 is listed. The UARTs and the virtual console are
    // never listed.
    test::SysfsFixture fx;
    fx.AddAcmTty(fx.AddUsbDevice("1-1", 0x2E3C, 0x5740, "Display"), "ttyACM0");
    fx.AddUsbSerialTty(fx.AddUsbDevice("1-2", 0x0403, 0x6001, "Console cable"), "ttyUSB0");
    fx.AddUsbSerialTty(fx.AddUsbDevice("1-3", 0x0403, 0x6001, "Adapter"), "ttyUSB1");
    fx.AddUart("ttyS0", 4);
    fx.AddUart("ttyS1", 0);
    fx.AddVirtualTty("console");
    // The console list holds several names separated by spaces; having ttyUSB0 anywhere in it is
    // enough to drop that port.
    fx.SetActiveConsole("tty0 ttyUSB0");
    DeviceLink link;
    const std::vector<std::string> extra = {"/dev/serial/by-id/usb-display", "/dev/pts/7"};
    ASSERT_TRUE(EnumeratePorts(link, extra));
    // Discovered ports appear by bare name, and the given paths follow unchanged and in the order
    // given.
    EXPECT_EQ(link.ports,
              (std::vector<std::string>{"ttyACM0", "ttyUSB1", "/dev/serial/by-id/usb-display",
                                        "/dev/pts/7"}));
}

TEST(EnumeratePorts, StopsAtTheTableSize) {
    test::SysfsFixture fx;
    // 300 ports is more than the table holds, so the cut-off is exercised.
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        fx.AddAcmTty(fx.AddUsbDevice("1-" + n, 0x2E3C, 0x5740, "Display"), "ttyACM" + n);
    }
    DeviceLink link;
    const std::vector<std::string> extra = {"/dev/pts/1"};
    ASSERT_TRUE(EnumeratePorts(link, extra));
    ASSERT_EQ(link.ports.size(), DeviceLink::kSlots);
    EXPECT_EQ(link.ports.front(), "ttyACM0");
    // The given path comes after the discovered ports, so with the table full it is the one
    // dropped.
    EXPECT_EQ(link.ports.back(), "ttyACM254");

    // OpenPorts probes no more than the slots hold (these device nodes do not exist).
    std::atomic<bool> present{true};
    // A rebuild lists the ports again, so the table is refilled to the same capped size. No device
    // node exists under the fixture, so nothing opens, the rebuild returns false and present is
    // cleared.
    EXPECT_FALSE(RebuildSerialLink(link, present, extra));
    EXPECT_EQ(link.ports.size(), DeviceLink::kSlots);
    EXPECT_FALSE(present);
}

TEST(EnumeratePorts, FailedListingLeavesThePortsAndOpensNothing) {
    test::SysfsFixture fx;
    // Replaces the tty class directory with a regular file, so the listing cannot read it and
    // fails.
    std::filesystem::remove_all(fx.root() / "class" / "tty");
    test::SysfsFixture::Write(fx.root() / "class" / "tty", "broken");
    DeviceLink link;
    link.ports = {"ttyOld"};
    EXPECT_FALSE(EnumeratePorts(link));
    // A failed listing returns false and leaves the previous contents of ports as they were.
    EXPECT_EQ(link.ports, std::vector<std::string>{"ttyOld"});

    test::EmulatorProcess display;
    ASSERT_TRUE(display.Start(test::kEmulatorPath, {}));
    std::atomic<bool> present{true};
    const std::vector<std::string> extra = {display.path()};
    // The given path is a live display, yet the rebuild fails: when the listing fails, the given
    // paths are not tried on their own.
    EXPECT_FALSE(RebuildSerialLink(link, present, extra));
    EXPECT_FALSE(present);
    // Unlike EnumeratePorts alone, the rebuild empties ports even though its listing failed.
    EXPECT_TRUE(link.ports.empty());
    for (const auto& h : link.handles)
        EXPECT_EQ(h, nullptr);
    // Waits 150 ms so that a handshake sent late would still show up before the check.
    display.Drain(milliseconds(150));
    EXPECT_TRUE(display.LinesStartingWith("FRAME").empty()) << "a port was probed";
}

TEST(OpenPorts, NoPortPresent) {
    test::SysfsFixture fx;
    fx.AddVirtualTty("tty0");
    fx.AddUart("ttyS0", 0);
    DeviceLink link;
    std::atomic<bool> present{true};
    EXPECT_FALSE(RebuildSerialLink(link, present));
    EXPECT_FALSE(present);
    EXPECT_TRUE(link.ports.empty());
    EXPECT_EQ(link.current, nullptr);
}

// One display on one port, answering (or not) as the emulator's options say.
TEST(OpenPorts, KeepsOnlyPortsWhoseAnswerBeginsWith5C) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool kept;
        bool probed;
    };
    const Case cases[] = {
        {"answers 5c", {}, true, true},
        {"answers 5c and more", {"--answer", "5c0102030405060708090a"}, true, true},
        {"answers another first byte", {"--answer", "a5"}, false, true},
        {"answers 5c second", {"--answer", "005c"}, false, true},
        {"stays silent", {"--no-answer"}, false, true},
        {"answers too late", {"--answer-delay", "400"}, false, true},
        {"is held by another program", {"--busy"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::SysfsFixture fx;
        test::EmulatorProcess display;
        ASSERT_TRUE(display.Start(test::kEmulatorPath, c.args));
        DeviceLink link;
        // present starts opposite to the expected result, so the check below shows the rebuild set
        // it either way.
        std::atomic<bool> present{!c.kept};
        const std::vector<std::string> extra = {display.path()};
        EXPECT_EQ(RebuildSerialLink(link, present, extra), c.kept);
        EXPECT_EQ(present.load(), c.kept);
        // The path stays in the list even when its display is not kept; only its handle is left
        // null.
        ASSERT_EQ(link.ports, extra);
        EXPECT_EQ(link.handles[0] != nullptr, c.kept);
        EXPECT_EQ(link.current, c.kept ? link.handles[0].get() : nullptr);
        const auto handshakes =
            display.WaitForLines("FRAME cmd=handshake", 1, milliseconds(c.probed ? 2000 : 200));
        EXPECT_EQ(handshakes.size(), c.probed ? 1u : 0u);
    }
}

TEST(OpenPorts, DiscoveredDisplayIsFoundThroughTheListingAndNoOtherPortIsProbed) {
    test::SysfsFixture fx;
    test::EmulatorProcess display;
    ASSERT_TRUE(display.Start(test::kEmulatorPath, {}));
    // Two more lines that would answer: a UART and a USB adapter that carries the console.
    test::EmulatorProcess uart;
    ASSERT_TRUE(uart.Start(test::kEmulatorPath, {}));
    test::EmulatorProcess console;
    ASSERT_TRUE(console.Start(test::kEmulatorPath, {}));
    fx.AddAcmTty(fx.AddUsbDevice("1-2", 0x2E3C, 0x5740, "Display"), "ttyACM0");
    // Maps the listed name onto the emulator's pseudo-terminal, so opening ttyACM0 reaches this
    // display.
    fx.AddDeviceNode("ttyACM0", display.path());
    fx.AddUart("ttyS0", 4);
    fx.AddDeviceNode("ttyS0", uart.path());
    fx.AddUsbSerialTty(fx.AddUsbDevice("1-3", 0x0403, 0x6001, "Console cable"), "ttyUSB0");
    fx.AddDeviceNode("ttyUSB0", console.path());
    // ttyUSB0 is on USB and answers, but as the console it must still be skipped.
    fx.SetActiveConsole("ttyUSB0");

    DeviceLink link;
    std::atomic<bool> present{false};
    EXPECT_TRUE(RebuildSerialLink(link, present));
    EXPECT_TRUE(present);
    EXPECT_EQ(link.ports, (std::vector<std::string>{"ttyACM0"}));
    EXPECT_NE(link.handles[0], nullptr);
    EXPECT_EQ(display.WaitForLines("FRAME cmd=handshake", 1, seconds(2)).size(), 1u);
    uart.Drain(milliseconds(200));
    // The console emulator runs alongside the UART emulator, so the 200 ms already spent draining
    // the UART covers it as well.
    console.Drain(milliseconds(1));
    EXPECT_TRUE(uart.LinesStartingWith("FRAME").empty()) << "the UART was probed";
    EXPECT_TRUE(console.LinesStartingWith("FRAME").empty()) << "the console was probed";
}

// The "major:minor" of the device file at `path`.
std::string DeviceNumberOf(const std::string& path) {
    // Returns an empty string when stat fails. Otherwise major and minor come from st_rdev, the
    // device number of the special file.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
}

TEST(OpenPorts, NamedPortOnTheKernelsConsoleIsNeverOpened) {
    test::SysfsFixture fx;
    test::EmulatorProcess console;
    ASSERT_TRUE(console.Start(test::kEmulatorPath, {}));
    fx.AddUart("ttyS0", 4);
    // The named path is caught by the device number it shares with the console ttyS0, not by its
    // name.
    fx.SetDeviceNumber("ttyS0", DeviceNumberOf(console.path()));
    fx.SetActiveConsole("ttyS0");
    test::DiagnosticRecorder said;

    DeviceLink link;
    std::atomic<bool> present{true};
    const std::vector<std::string> extra = {console.path()};
    EXPECT_FALSE(RebuildSerialLink(link, present, extra));
    EXPECT_FALSE(present);
    console.Drain(milliseconds(200));
    EXPECT_TRUE(console.LinesStartingWith("FRAME").empty()) << "the console was probed";
    // One line rejects the named path and gives the reason. The second says no port was left to
    // probe.
    EXPECT_EQ(said.Lines(),
              (std::vector<std::string>{
                  "--port " + console.path() + " is not usable: it is the kernel's console",
                  "no serial display: no USB serial port to probe"}));
}

TEST(OpenPorts, PortThatDoesNotAnswerKeepsItsLineSettings) {
    test::SysfsFixture fx;
    test::PtyPair pty;  // nothing answers on it
    ASSERT_TRUE(pty.ok());
    termios found{};
    ASSERT_EQ(::tcgetattr(pty.terminal(), &found), 0);
    ::cfsetispeed(&found, B9600);
    ::cfsetospeed(&found, B9600);
    // Sets the speed and flags to values the probe would not choose itself, so a change made by
    // the probe would show.
    found.c_lflag |= ICANON | ECHO;
    found.c_oflag |= OPOST;
    ASSERT_EQ(::tcsetattr(pty.terminal(), TCSANOW, &found), 0);
    // Reads the settings back, so the comparison below is against what the terminal actually holds
    // rather than what was asked for.
    ASSERT_EQ(::tcgetattr(pty.terminal(), &found), 0);

    DeviceLink link;
    std::atomic<bool> present{false};
    EXPECT_FALSE(RebuildSerialLink(link, present, std::vector<std::string>{pty.path()}));
    // Exactly one frame of SerialFrame::kSize bytes arrives, which shows the port was opened and
    // probed before it was given up.
    EXPECT_EQ(pty.Received().size(), SerialFrame::kSize) << "the handshake was not sent";

    termios after{};
    ASSERT_EQ(::tcgetattr(pty.terminal(), &after), 0);
    EXPECT_EQ(::cfgetospeed(&after), B9600);
    EXPECT_EQ(after.c_lflag, found.c_lflag);
    EXPECT_EQ(after.c_oflag, found.c_oflag);
    EXPECT_EQ(after.c_cflag, found.c_cflag);
    EXPECT_EQ(after.c_iflag, found.c_iflag);
}

void Broadcast(DeviceLink& link, std::uint8_t command, std::int32_t value, std::uint8_t kind,
               bool gpu, std::uint8_t orientation) {
    // The lock from link.Lock() is held until the function returns, so SendFrame runs under it.
    const auto lock = link.Lock();
    SendFrame(command, value, link, kind, gpu, orientation, true);
}

TEST(OpenPorts, TwoDisplaysAreBothKeptAndBothGetEveryBroadcast) {
    test::SysfsFixture fx;
    test::EmulatorProcess first, silent, second;
    ASSERT_TRUE(first.Start(test::kEmulatorPath, {}));
    ASSERT_TRUE(silent.Start(test::kEmulatorPath, {"--no-answer"}));
    ASSERT_TRUE(second.Start(test::kEmulatorPath, {}));
    DeviceLink link;
    std::atomic<bool> present{false};
    const std::vector<std::string> extra = {first.path(), silent.path(), second.path()};
    ASSERT_TRUE(RebuildSerialLink(link, present, extra));
    EXPECT_EQ(link.ports, extra);
    EXPECT_NE(link.handles[0], nullptr);
    // The silent display in the middle is probed but not kept, and the displays on either side of
    // it keep their slots.
    EXPECT_EQ(link.handles[1], nullptr);
    EXPECT_NE(link.handles[2], nullptr);

    Broadcast(link, Code(FrameCommand::ShowValue), 45, Code(ValueKind::TempCelsius), false, 0);
    Broadcast(link, Code(FrameCommand::ShowValue), 1250, Code(ValueKind::Fan), true, 2);
    Broadcast(link, Code(FrameCommand::PlayAnimation), 0, 0, false, 0);
    Broadcast(link, Code(FrameCommand::DisplayOff), 0, 0, false, 0);
    EXPECT_TRUE(link.lastWriteOk);

    const std::vector<std::string> expected = {
        "FRAME cmd=show device=cpu kind=1 quantity=temperature value=45 unit=C orientation=0 "
        "raw=c502010000002d00000200000000000001f8",
        "FRAME cmd=show device=gpu kind=4 quantity=fan value=1250 unit=RPM orientation=2 "
        "raw=c522140000000000000204e20000000001e4",
        "FRAME cmd=animation raw=c503000000000000000200000000000001cb",
        "FRAME cmd=off raw=c500000000000000000100000000000001c7",
    };
    for (auto* display : {&first, &second}) {
        // Five lines are expected: the handshake from the rebuild, then the four broadcasts in the
        // order sent.
        auto frames = display->WaitForLines("FRAME", 5, seconds(3));
        ASSERT_EQ(frames.size(), 5u);
        // rfind with a start position of 0 checks only whether the line begins with the handshake
        // text.
        EXPECT_EQ(frames[0].rfind("FRAME cmd=handshake", 0), 0u);
        frames.erase(frames.begin());
        EXPECT_EQ(frames, expected);
        EXPECT_TRUE(display->LinesStartingWith("BAD").empty());
    }
    silent.Drain(milliseconds(100));
    // The silent display's single frame is the handshake probe; none of the broadcasts went to it.
    EXPECT_EQ(silent.LinesStartingWith("FRAME").size(), 1u) << "a port left out got frames";
}

TEST(OpenPorts, SecondRebuildClosesEveryHandleOfTheFirstBeforeListing) {
    test::SysfsFixture fx;
    test::EmulatorProcess a, b;
    ASSERT_TRUE(a.Start(test::kEmulatorPath, {}));
    ASSERT_TRUE(b.Start(test::kEmulatorPath, {}));
    DeviceLink link;
    std::atomic<bool> present{false};
    const std::vector<std::string> extra = {a.path(), b.path()};
    ASSERT_TRUE(RebuildSerialLink(link, present, extra));
    // Each kept port holds its lock; the second rebuild can only open them again if the first
    // one's handles are gone.
    ASSERT_TRUE(RebuildSerialLink(link, present, extra));
    EXPECT_NE(link.handles[0], nullptr);
    EXPECT_NE(link.handles[1], nullptr);
    // Each display answers two probes, one from each rebuild.
    EXPECT_EQ(a.WaitForLines("FRAME cmd=handshake", 2, seconds(2)).size(), 2u);
    EXPECT_EQ(b.WaitForLines("FRAME cmd=handshake", 2, seconds(2)).size(), 2u);

    // A rebuild that finds nothing closes them too: the ports can be taken by someone else.
    ASSERT_FALSE(RebuildSerialLink(link, present));
    EXPECT_FALSE(present);
    for (const auto& h : link.handles)
        EXPECT_EQ(h, nullptr);
    // Opening the port succeeds only because the rebuild closed every handle it held.
    EXPECT_NE(platform::OpenSerialPort(a.path()), nullptr);
}

TEST(OpenPorts, HangUpMidStreamLeavesTheLinkUsableForTheNextRebuild) {
    test::SysfsFixture fx;
    test::EmulatorProcess doomed;
    // The handshake, then half a frame, then the line goes away.
    ASSERT_TRUE(doomed.Start(test::kEmulatorPath, {"--hangup-after", "27"}));
    DeviceLink link;
    std::atomic<bool> present{false};
    ASSERT_TRUE(RebuildSerialLink(link, present, std::vector<std::string>{doomed.path()}));
    Broadcast(link, Code(FrameCommand::PlayAnimation), 0, 0, false, 0);
    // The emulator exits with status 0 once it has hung up, and it reports one HANGUP line.
    ASSERT_EQ(doomed.WaitForExit(seconds(3)), 0);
    ASSERT_EQ(doomed.LinesStartingWith("HANGUP").size(), 1u);

    // The dead port fails fast and is given up at its first failed frame; later frames write
    // nothing, and nobody clears serialPresent.
    const auto start = Clock::now();
    for (int i = 0; i < 5; ++i) {
        Broadcast(link, Code(FrameCommand::ShowValue), 45, Code(ValueKind::TempCelsius), false, 0);
        // After the first failed write the handle and current are null, so each further broadcast
        // writes nothing and reports failure at once.
        EXPECT_FALSE(link.lastWriteOk);
        EXPECT_EQ(link.handles[0], nullptr);
        EXPECT_EQ(link.current, nullptr);
    }
    // All five failed broadcasts together stay under 500 ms, so no write waits on the dead line.
    EXPECT_LT(Clock::now() - start, milliseconds(500));
    EXPECT_TRUE(present);

    test::EmulatorProcess replugged;
    ASSERT_TRUE(replugged.Start(test::kEmulatorPath, {}));
    // A rebuild reopens the link through the new path, without present ever having been cleared.
    ASSERT_TRUE(RebuildSerialLink(link, present, std::vector<std::string>{replugged.path()}));
    EXPECT_TRUE(present);
    Broadcast(link, Code(FrameCommand::PlayAnimation), 0, 0, false, 0);
    EXPECT_TRUE(link.lastWriteOk);
    EXPECT_EQ(replugged.WaitForLines("FRAME cmd=animation", 1, seconds(2)).size(), 1u);
}

}  // namespace
}  // namespace tqv
