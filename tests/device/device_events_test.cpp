// Hotplug: kernel uevent messages, the device changes made from them (ids and names), the
// arrival and removal rules (with the emulator as the serial display and the fake hidapi as the
// HID display), and the netlink listener against the running kernel.
#include "device/device_events.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "device/hid_display.h"
#include "platform/hotplug.h"
#include "tests/fakes/fake_hidapi.h"
#include "tests/support/emulator_process.h"
#include "tests/support/example_readings.h"
#include "tests/support/sysfs_fixture.h"

namespace tqv {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;
using namespace std::string_literals;

// Expected interface name of the serial display: vendor and product as four uppercase hex digits,
// then the fixture's serial "A1B2C3" as the instance, between the same fixed prefix and braced
// suffix that the other expected names in this file use.
const std::string kDisplayName =
    "\\\\?\\USB#VID_2E3C&PID_5740#A1B2C3#{A5DCBF10-6530-11D2-901F-00C04FB951ED}";
const std::string kHidName =
    "\\\\?\\USB#VID_5131&PID_2007#1-4#{A5DCBF10-6530-11D2-901F-00C04FB951ED}";

// A kernel uevent message: the header, then NUL-terminated KEY=value lines.
std::string Message(const std::string& action, const std::string& devpath,
                    std::vector<std::string> lines) {
    // The header ends in a NUL like every KEY=value line after it, so the string holds embedded
    // NULs; appending the char '\0' keeps them, and size() counts them.
    std::string m = action + "@" + devpath + '\0';
    for (const auto& l : lines)
        m += l + '\0';
    return m;
}

// A message shaped like the kernel's for a whole USB device (DEVTYPE=usb_device); PRODUCT is
// "vendor/product/revision" in hex without leading zeros. Its header and its ACTION/DEVPATH lines
// agree, which the parser demands (the "ACTION disagrees" case).
std::string UsbDeviceMessage(const std::string& action, const std::string& devpath,
                             const std::string& product) {
    return Message(action, devpath,
                   {"ACTION=" + action, "DEVPATH=" + devpath, "SUBSYSTEM=usb",
                    "DEVNAME=bus/usb/001/005", "DEVTYPE=usb_device", "PRODUCT=" + product,
                    "TYPE=239/2/1", "BUSNUM=001", "DEVNUM=005", "SEQNUM=4711"});
}

// ParseUevent accepts only messages in the kernel's shape: an "action@/path" header with a
// non-empty action and an absolute path, NUL-separated lines, and ACTION and DEVPATH lines
// matching the header.
TEST(ParseUevent, KernelMessagesAndEverythingElse) {
    const std::string dev = "/devices/pci0000:00/0000:00:14.0/usb1/1-2";
    struct Case {
        const char* what;
        std::string message;
        bool parses;
    };
    // The second case builds the same message twice and drops its last byte, so the final NUL is
    // optional. The libudev case starts with "libudev" and a NUL, so it has no '@' header and is
    // refused. The "binary noise" case has an '@' and an '=' but an empty action.
    const Case cases[] = {
        {"usb device arrival", UsbDeviceMessage("add", dev, "2e3c/5740/100"), true},
        {"last line without its NUL",
         Message("remove", dev, {"ACTION=remove", "DEVPATH=" + dev})
             .substr(0, Message("remove", dev, {"ACTION=remove", "DEVPATH=" + dev}).size() - 1),
         true},
        {"udev's own message", "libudev\0\xfe\xed\xca\xfe"s + std::string(32, '\0'), false},
        {"no NUL at all", "add@" + dev, false},
        {"no '@'", Message("add", "", {"ACTION=add"}).replace(0, 4, "add-"), false},
        {"empty action", Message("", dev, {"ACTION=", "DEVPATH=" + dev}), false},
        {"path not absolute", Message("add", "devices/x", {"ACTION=add", "DEVPATH=devices/x"}),
         false},
        {"ACTION disagrees", Message("add", dev, {"ACTION=remove", "DEVPATH=" + dev}), false},
        {"DEVPATH missing", Message("add", dev, {"ACTION=add"}), false},
        {"empty", "", false},
        {"binary noise", std::string("\x01\x02@\x00\xff=\x00", 7), false},
    };
    // All cases share one EXPECT, so SCOPED_TRACE puts the case's name on any failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh event per case, so nothing from an earlier case is in it.
        platform::Uevent event;
        EXPECT_EQ(platform::ParseUevent(c.message.data(), c.message.size(), event), c.parses);
    }

    // One accepted message is read back. Action and devpath come from the header, the rest by key
    // through Value, which gives "" for a key the message lacks.
    platform::Uevent event;
    const auto m = UsbDeviceMessage("add", dev, "2e3c/5740/100");
    ASSERT_TRUE(platform::ParseUevent(m.data(), m.size(), event));
    EXPECT_EQ(event.action, "add");
    EXPECT_EQ(event.devpath, dev);
    EXPECT_EQ(event.Value("PRODUCT"), "2e3c/5740/100");
    EXPECT_EQ(event.Value("DEVTYPE"), "usb_device");
    EXPECT_EQ(event.Value("MISSING"), "");
}

// SysfsFixture builds a sysfs tree of its own, and AddUsbDevice returns the devpath of the device
// it adds. FromUevent turns an add or remove of a whole USB device into a DeviceChange carrying a
// kind, an interface name, a devpath and a UsbId.
TEST(DeviceInterfaceNames, UsbDeviceEventsBecomeInterfaceNames) {
    test::SysfsFixture fx;
    const auto display = fx.AddUsbDevice("1-2", 0x2E3C, 0x5740, "Display", "A1B2C3");
    const auto hid = fx.AddUsbDevice("1-4", 0x5131, 0x2007, "HID Display");  // no serial
    const auto odd = fx.AddUsbDevice("1-6", 0x1234, 0x00AB, "Odd", "a#b\\c d");

    DeviceInterfaceNames names;
    // Every message goes through the same DeviceInterfaceNames, so a removal can find the name its
    // arrival was given.
    auto parse = [&](const std::string& message) {
        platform::Uevent event;
        EXPECT_TRUE(platform::ParseUevent(message.data(), message.size(), event));
        return names.FromUevent(event);
    };

    auto arrival = parse(UsbDeviceMessage("add", display, "2e3c/5740/100"));
    ASSERT_TRUE(arrival);
    EXPECT_EQ(arrival->kind, DeviceChangeKind::Arrival);
    EXPECT_EQ(arrival->interfaceName, kDisplayName);
    EXPECT_EQ(arrival->devpath, display);
    // The id comes from the event's PRODUCT field: 2e3c/5740 gives kSerialDisplayUsbId.
    EXPECT_EQ(arrival->id, kSerialDisplayUsbId);

    auto hidArrival = parse(UsbDeviceMessage("add", hid, "5131/2007/200"));
    ASSERT_TRUE(hidArrival);
    EXPECT_EQ(hidArrival->interfaceName, kHidName);
    EXPECT_EQ(hidArrival->id, kHidDisplayUsbId);

    auto oddArrival = parse(UsbDeviceMessage("add", odd, "1234/ab/1"));
    ASSERT_TRUE(oddArrival);
    EXPECT_EQ(oddArrival->interfaceName,
              "\\\\?\\USB#VID_1234&PID_00AB#a_b_c_d#{A5DCBF10-6530-11D2-901F-00C04FB951ED}");

    // The removal comes when the sysfs folder is gone; the name stays the arrival's.
    std::filesystem::remove_all(fx.root() / display.substr(1));
    // The serial file is gone now, yet the removal's name still carries "A1B2C3", so the name
    // comes from the remembered arrival and not from sysfs.
    auto removal = parse(UsbDeviceMessage("remove", display, "2e3c/5740/100"));
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->kind, DeviceChangeKind::Removal);
    EXPECT_EQ(removal->interfaceName, kDisplayName);
    EXPECT_EQ(removal->id, kSerialDisplayUsbId);
    // A removal never seen arriving (it came before we started) uses the sysfs name.
    auto unknown = parse(UsbDeviceMessage("remove", "/devices/pci0000:00/usb2/2-1", "2e3c/5740/1"));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->interfaceName,
              "\\\\?\\USB#VID_2E3C&PID_5740#2-1#{A5DCBF10-6530-11D2-901F-00C04FB951ED}");

    // Events that are not a whole USB device arriving or leaving give nothing.
    const std::string iface = display + "/1-2:1.0";
    // Every one of these must give no change: an interface (usb_interface), a tty child, the
    // actions bind and change, and PRODUCT values with no product, a non-hex character, five hex
    // digits, or an empty vendor.
    const std::string notDevices[] = {
        Message("add", iface,
                {"ACTION=add", "DEVPATH=" + iface, "SUBSYSTEM=usb", "DEVTYPE=usb_interface",
                 "PRODUCT=2e3c/5740/100"}),
        Message("add", iface + "/tty/ttyACM0",
                {"ACTION=add", "DEVPATH=" + iface + "/tty/ttyACM0", "SUBSYSTEM=tty",
                 "DEVNAME=ttyACM0"}),
        UsbDeviceMessage("bind", display, "2e3c/5740/100"),
        UsbDeviceMessage("change", display, "2e3c/5740/100"),
        UsbDeviceMessage("add", display, "2e3c"),
        UsbDeviceMessage("add", display, "2e3cx/5740/100"),
        UsbDeviceMessage("add", display, "12345/5740/100"),
        UsbDeviceMessage("add", display, "/5740/100"),
    };
    for (const auto& m : notDevices) {
        // The trace shows only the header, cut at its first NUL.
        SCOPED_TRACE(m.substr(0, m.find('\0')));
        EXPECT_FALSE(parse(m).has_value());
    }
}

TEST(DeviceInterfaceNames, DevpathThatClimbsOutIsNotReadFrom) {
    test::SysfsFixture fx;
    // A serial file outside /devices must never be read for the instance.
    fx.AddUsbDevice("1-2", 0x2E3C, 0x5740, "Display", "A1B2C3");
    DeviceInterfaceNames names;
    const std::string devpath = "/devices/../devices/pci0000:00/0000:00:14.0/usb1/1-2";
    const auto m = UsbDeviceMessage("add", devpath, "2e3c/5740/100");
    platform::Uevent event;
    ASSERT_TRUE(platform::ParseUevent(m.data(), m.size(), event));
    const auto change = names.FromUevent(event);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->interfaceName.find("A1B2C3"), std::string::npos);
}

// The spoof's serial spells the display's ids, so a name or id taken from sysfs text would be
// wrong; only the event's PRODUCT may decide the id.
TEST(DeviceInterfaceNames, IdsAreTheNumbersOfTheEvent) {
    test::SysfsFixture fx;
    // A device of another maker whose serial number spells the display's id.
    const auto spoof = fx.AddUsbDevice("1-3", 0x1234, 0x5678, "Other", "VID_2E3C&PID_5740");
    struct Case {
        const char* product;  // the event's PRODUCT
        UsbId id;
    };
    // Hex in either case, no leading zeros ("ab" gives 0x00AB), and the bounds 0 and ffff of the
    // 16-bit fields.
    const Case cases[] = {
        {"2e3c/5740/100", kSerialDisplayUsbId},
        {"2E3C/5740/1", kSerialDisplayUsbId},  // either case
        {"5131/2007/200", kHidDisplayUsbId},
        {"1234/ab/1", {0x1234, 0x00AB}},  // no leading zeros
        {"1234/5678/0", {0x1234, 0x5678}},
        {"0/0/0", {0, 0}},
        {"ffff/ffff/ffff", {0xFFFF, 0xFFFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product);
        // A new DeviceInterfaceNames per case, so no remembered arrival affects the result.
        DeviceInterfaceNames names;
        const auto m = UsbDeviceMessage("add", spoof, c.product);
        platform::Uevent event;
        ASSERT_TRUE(platform::ParseUevent(m.data(), m.size(), event));
        const auto change = names.FromUevent(event);
        ASSERT_TRUE(change);
        EXPECT_EQ(change->id, c.id);
    }
}

// ---- the rules ----

class DeviceRules : public ::testing::Test {
  protected:
    // fake_hid is shared by the whole process, so it is reset both before and after each test;
    // otherwise call lists and handle counts would carry over into the next test.
    void SetUp() override { fake_hid::Reset(); }
    void TearDown() override { fake_hid::Reset(); }

    // A change of the device `id`; `instance` goes into its name only.
    static DeviceChange Arrival(UsbId id, const std::string& devpath,
                                const std::string& instance = "A1B2C3") {
        // The change is built directly, without sysfs. The instance only shapes the name, so a
        // test can give a name that spells another id while the id field stays the real one.
        return {DeviceChangeKind::Arrival, UsbInterfaceName(id.vendor, id.product, instance),
                devpath, id};
    }
    // Removals carry an empty devpath, as in the removal cases below.
    static DeviceChange Removal(UsbId id, const std::string& instance = "1-4") {
        return {DeviceChangeKind::Removal, UsbInterfaceName(id.vendor, id.product, instance), "",
                id};
    }

    // Each test gets its own fixture, link, presence flag and HID display; the watcher is handed
    // all four.
    test::SysfsFixture fx;
    DeviceLink link;
    std::atomic<bool> serialPresent{false};
    HidDisplay hid;
};

// Only an arrival with exactly the serial display's id rebuilds the link; with the emulator behind
// the node, the rebuild opens the port and sends a handshake.
TEST_F(DeviceRules, SerialDisplayArrivalRebuildsTheLink) {
    test::EmulatorProcess display;
    // Without flags the emulator answers; AddDeviceNode below makes the fixture's ttyACM0 lead to
    // its path.
    ASSERT_TRUE(display.Start(test::kEmulatorPath, {}));
    const auto devpath = fx.AddUsbDevice("1-2", 0x2E3C, 0x5740, "Display", "A1B2C3");
    fx.AddAcmTty(devpath, "ttyACM0");
    fx.AddDeviceNode("ttyACM0", display.path());

    // Options in order: link, presence flag, HID display, extra ports to probe (none here).
    DeviceWatcher watcher({link, serialPresent, hid, {}});
    // Other devices, one whose serial number spells the display's id, a neighbouring product id
    // and the display's removal: nothing happens.
    EXPECT_FALSE(watcher.Handle(Arrival({0x046D, 0xC52B}, "")));
    // Handle gives false when it did nothing. This device has the display's devpath and a name
    // spelling its id, but its id is another.
    EXPECT_FALSE(watcher.Handle(Arrival({0x1234, 0x5678}, devpath, "VID_2E3C&PID_5740")));
    EXPECT_FALSE(watcher.Handle(Arrival({0x2E3C, 0x5741}, devpath)));
    EXPECT_FALSE(watcher.Handle(Removal(kSerialDisplayUsbId)));
    // No rebuild, flag unchanged and no frame at the emulator: nothing was probed.
    EXPECT_EQ(watcher.rebuilds(), 0);
    EXPECT_FALSE(serialPresent);
    EXPECT_TRUE(display.LinesStartingWith("FRAME").empty());

    // The matching arrival rebuilds once. The link then lists ttyACM0 with an open handle, and the
    // emulator logs one handshake within 2 s.
    EXPECT_TRUE(watcher.Handle(Arrival(kSerialDisplayUsbId, devpath)));
    EXPECT_EQ(watcher.rebuilds(), 1);
    EXPECT_TRUE(serialPresent);
    EXPECT_EQ(link.ports, std::vector<std::string>{"ttyACM0"});
    EXPECT_NE(link.handles[0], nullptr);
    EXPECT_EQ(display.WaitForLines("FRAME cmd=handshake", 1, seconds(2)).size(), 1u);
}

// Handle must not probe before the driver's tty exists; it waits for it.
TEST_F(DeviceRules, ArrivalWaitsForTheTtyToAppear) {
    test::EmulatorProcess display;
    ASSERT_TRUE(display.Start(test::kEmulatorPath, {}));
    const auto devpath = fx.AddUsbDevice("1-2", 0x2E3C, 0x5740, "Display", "A1B2C3");
    // The driver binds and the node appears a little after the USB device's own event.
    std::thread driver([&] {
        std::this_thread::sleep_for(milliseconds(300));
        fx.AddDeviceNode("ttyACM0", display.path());
        fx.AddAcmTty(devpath, "ttyACM0");
    });
    DeviceWatcher watcher({link, serialPresent, hid, {}});
    // If Handle probed at once it would find no tty and leave serialPresent false.
    EXPECT_TRUE(watcher.Handle(Arrival(kSerialDisplayUsbId, devpath)));
    // The thread is joined before the check, and it must finish in any case before the fixture it
    // writes to is destroyed.
    driver.join();
    EXPECT_TRUE(serialPresent) << "the rebuild ran before the tty was there";
}

// Without a tty Handle waits the whole settle time, then gives up. It still returns true and
// clears the flag, which starts true here so the clearing shows.
TEST_F(DeviceRules, ArrivalWithoutATtyGivesUpAfterTheSettleTime) {
    const auto devpath = fx.AddUsbDevice("1-2", 0x2E3C, 0x5740, "Display", "A1B2C3");
    serialPresent = true;
    DeviceWatcher watcher({link, serialPresent, hid, {}});
    const auto start = Clock::now();
    EXPECT_TRUE(watcher.Handle(Arrival(kSerialDisplayUsbId, devpath)));
    const auto elapsed = Clock::now() - start;
    // 10 ms of slack below the timeout, 2 s above it.
    EXPECT_GE(elapsed, DeviceWatcher::kSettleTimeout - milliseconds(10));
    EXPECT_LT(elapsed, DeviceWatcher::kSettleTimeout + seconds(2));
    EXPECT_FALSE(serialPresent) << "the rebuild still has to run";
}

// Stop from another thread, 200 ms in, must end the settle wait: Handle returns false well within
// 2 s.
TEST_F(DeviceRules, StopCutsTheSettleWaitShort) {
    const auto devpath = fx.AddUsbDevice("1-2", 0x2E3C, 0x5740, "Display", "A1B2C3");
    DeviceWatcher watcher({link, serialPresent, hid, {}});
    std::thread stopper([&] {
        std::this_thread::sleep_for(milliseconds(200));
        watcher.Stop();
    });
    const auto start = Clock::now();
    EXPECT_FALSE(watcher.Handle(Arrival(kSerialDisplayUsbId, devpath)));
    EXPECT_LT(Clock::now() - start, seconds(2));
    // Joined only after the timing, so the join does not count toward it.
    stopper.join();
}

// Extra ports given to the watcher are probed with the found tty: the found tty is listed first,
// then the given ports.
TEST_F(DeviceRules, ArrivalUsesTheGivenPortsToo) {
    test::EmulatorProcess display;
    ASSERT_TRUE(display.Start(test::kEmulatorPath, {}));
    const auto devpath = fx.AddUsbDevice("1-2", 0x2E3C, 0x5740, "Display", "A1B2C3");
    fx.AddAcmTty(devpath, "ttyACM0");
    // --no-answer makes the emulator stay silent, so the tty is listed but gets no handle.
    test::EmulatorProcess silent;  // the listed port is there but does not answer
    ASSERT_TRUE(silent.Start(test::kEmulatorPath, {"--no-answer"}));
    fx.AddDeviceNode("ttyACM0", silent.path());
    DeviceWatcher watcher({link, serialPresent, hid, {display.path()}});
    EXPECT_TRUE(watcher.Handle(Arrival(kSerialDisplayUsbId, devpath)));
    EXPECT_TRUE(serialPresent);
    // handles is indexed like ports: the silent ttyACM0 has none, the answering given port has
    // one.
    EXPECT_EQ(link.ports, (std::vector<std::string>{"ttyACM0", display.path()}));
    EXPECT_EQ(link.handles[0], nullptr);
    EXPECT_NE(link.handles[1], nullptr);
}

// Only the HID display's removal drops a held HID handle, and only when one is held.
TEST_F(DeviceRules, HidDisplayRemovalForgetsAHeldHandle) {
    DeviceWatcher watcher({link, serialPresent, hid, {}});

    // Without a handle nothing happens, not even the library shutdown.
    EXPECT_FALSE(watcher.Handle(Removal(kHidDisplayUsbId)));
    // Functions lists the calls the fake received; empty means not even hid_exit ran.
    EXPECT_TRUE(fake_hid::Functions().empty());

    fake_hid::SetOpenSucceeds(true);
    // Sending a report opens the device through the fake, which now lets opening succeed.
    hid.SendHidReport(test::kExampleReadings);
    ASSERT_TRUE(hid.hasDevice());

    // Removals of other devices (one whose serial number spells the HID display's id, one with a
    // neighbouring vendor id) and the HID display's arrival leave the handle alone.
    EXPECT_FALSE(watcher.Handle(Removal(kSerialDisplayUsbId)));
    // The name spells the HID display's id but the id is another; a vendor one off (5132) does not
    // match either.
    EXPECT_FALSE(watcher.Handle(Removal({0x1234, 0x5678}, "VID_5131&PID_2007")));
    EXPECT_FALSE(watcher.Handle(Removal({0x5132, 0x2007})));
    EXPECT_FALSE(watcher.Handle(Arrival(kHidDisplayUsbId, "")));
    EXPECT_TRUE(hid.hasDevice());
    EXPECT_EQ(watcher.rebuilds(), 0);

    // The matching removal closes the handle, calls hid_exit once and leaves no handle open.
    EXPECT_TRUE(watcher.Handle(Removal(kHidDisplayUsbId)));
    EXPECT_FALSE(hid.hasDevice());
    const auto calls = fake_hid::Functions();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "hid_exit"), 1);
    EXPECT_EQ(fake_hid::OpenHandles(), 0);

    // The next cycle opens the display afresh.
    hid.SendHidReport(test::kExampleReadings);
    EXPECT_TRUE(hid.hasDevice());
    EXPECT_EQ(fake_hid::Misuses(), 0);
}

// ---- the kernel's own events ----

// Asks the kernel to announce a "change" of a device that every Linux machine has, tagged with
// a made-up id so the test knows its own event. False where sysfs is not writable.
bool TriggerSyntheticUevent(const std::string& uuid) {
    // Writing "change <uuid> <args>" to a device's uevent file makes the kernel send a synthetic
    // uevent carrying SYNTH_UUID and SYNTH_ARG_ keys, which the test below matches.
    std::ofstream trigger("/sys/devices/virtual/mem/null/uevent");
    trigger << "change " << uuid << " TQVTEST=1";
    trigger.flush();
    // The stream's state after flush says whether the write went through.
    return static_cast<bool>(trigger);
}

TEST(UeventListener, ReceivesTheKernelsEvents) {
    platform::UeventListener listener;
    if (!listener.Open())
        GTEST_SKIP() << "no kernel uevent socket here (netlink not allowed)";
    // A pid-based tail keeps runs of this test in parallel processes apart: pid 4242 gives the
    // tail 100000004242, always twelve digits.
    const std::string uuid = "6b1f0c1e-7a3d-4c7e-9f2a-" + std::to_string(100000000000 + ::getpid());
    if (!TriggerSyntheticUevent(uuid)) {
        GTEST_SKIP() << "cannot write a uevent file (needs root and writable sysfs)";
    }
    // Other devices' events can arrive too, so the loop reads until it sees its own UUID or 5 s
    // pass, each wait lasting at most 500 ms.
    const auto deadline = Clock::now() + seconds(5);
    bool seen = false;
    while (!seen && Clock::now() < deadline) {
        platform::Uevent event;
        const auto r = listener.Wait(event, milliseconds(500));
        // An error fails at once; a timeout only loops again.
        ASSERT_NE(r, platform::UeventListener::WaitResult::Error);
        if (r != platform::UeventListener::WaitResult::Event)
            continue;
        if (event.Value("SYNTH_UUID") != uuid)
            continue;
        seen = true;
        EXPECT_EQ(event.action, "change");
        EXPECT_EQ(event.devpath, "/devices/virtual/mem/null");
        EXPECT_EQ(event.Value("SUBSYSTEM"), "mem");
        EXPECT_EQ(event.Value("SYNTH_ARG_TQVTEST"), "1");
    }
    EXPECT_TRUE(seen) << "the kernel's event did not arrive";
}

// Wait returns within its timeout; Interrupt ends a wait from another thread, and the listener
// stays interrupted afterwards.
TEST(UeventListener, WaitsAreBoundedAndInterruptible) {
    platform::UeventListener listener;
    if (!listener.Open())
        GTEST_SKIP() << "no kernel uevent socket here (netlink not allowed)";

    platform::Uevent event;
    auto start = Clock::now();
    const auto r = listener.Wait(event, milliseconds(100));
    // The machine may send a real event within the 100 ms, so Event is accepted too.
    EXPECT_TRUE(r == platform::UeventListener::WaitResult::Timeout ||
                r == platform::UeventListener::WaitResult::Event);
    EXPECT_LT(Clock::now() - start, seconds(2));

    std::thread interrupter([&] {
        std::this_thread::sleep_for(milliseconds(100));
        listener.Interrupt();
    });
    start = Clock::now();
    platform::UeventListener::WaitResult result;
    // Real events may come before the interrupt; the loop reads past them.
    do {
        result = listener.Wait(event, seconds(10));
    } while (result == platform::UeventListener::WaitResult::Event);
    EXPECT_EQ(result, platform::UeventListener::WaitResult::Interrupted);
    EXPECT_LT(Clock::now() - start, seconds(2));
    // Joined before the next wait, so the interrupt has surely happened.
    interrupter.join();
    // Stays interrupted.
    EXPECT_EQ(listener.Wait(event, seconds(10)), platform::UeventListener::WaitResult::Interrupted);

    // A listener never opened gives Error, not a timeout.
    platform::UeventListener closed;
    EXPECT_EQ(closed.Wait(event, milliseconds(10)), platform::UeventListener::WaitResult::Error);
}

// Start fails where netlink is not allowed; then the test is skipped. Stop must return within a
// second.
TEST(DeviceWatcher, StartsAndStopsPromptly) {
    fake_hid::Reset();
    DeviceLink link;
    std::atomic<bool> present{false};
    HidDisplay hid;
    DeviceWatcher watcher({link, present, hid, {}});
    if (!watcher.Start())
        GTEST_SKIP() << "no kernel uevent socket here (netlink not allowed)";
    // Gives the watcher's thread time to begin waiting, so Stop has to interrupt a wait in
    // progress.
    std::this_thread::sleep_for(milliseconds(50));
    const auto start = Clock::now();
    watcher.Stop();
    EXPECT_LT(Clock::now() - start, seconds(1));
    // A second Stop must return as well.
    watcher.Stop();
}

}  // namespace
}  // namespace tqv

namespace tqv {
namespace {

// A parse failure is reported with the message, but the event is still returned so the test goes
// on.
platform::Uevent Parsed(const std::string& message) {
    platform::Uevent event;
    EXPECT_TRUE(platform::ParseUevent(message.data(), message.size(), event)) << message;
    return event;
}

// A "change" of the serial display counts as its arrival. Sensor devices coming or going reach the
// callback, which is told whether it was a removal.
TEST_F(DeviceRules, ChangeOfTheSerialDisplayIsItsArrivalAndSensorDevicesAreTold) {
    test::EmulatorProcess display;
    ASSERT_TRUE(display.Start(test::kEmulatorPath, {}));
    const auto devpath = fx.AddUsbDevice("1-2", 0x2E3C, 0x5740, "Display", "A1B2C3");
    fx.AddAcmTty(devpath, "ttyACM0");
    fx.AddDeviceNode("ttyACM0", display.path());
    // One entry per callback call: true for a removal.
    std::vector<bool> told;  // removal or not, per sensor event
    // The fifth option is the callback for sensor events.
    DeviceWatcher watcher(
        {link, serialPresent, hid, {}, [&](bool removal) { told.push_back(removal); }});

    // udev rules applied later (`udevadm trigger`): the display's "change" probes the ports.
    watcher.HandleUevent(Parsed(UsbDeviceMessage("change", devpath, "2e3c/5740/100")));
    // The change probed the ports once: one rebuild and one handshake.
    EXPECT_EQ(watcher.rebuilds(), 1);
    EXPECT_TRUE(serialPresent);
    EXPECT_EQ(display.WaitForLines("FRAME cmd=handshake", 1, seconds(2)).size(), 1u);
    // Another device's change does nothing.
    watcher.HandleUevent(Parsed(UsbDeviceMessage("change", devpath, "5131/2007/100")));
    EXPECT_EQ(watcher.rebuilds(), 1);

    // Sensor devices: told whether they came or went; anything else is not told.
    const std::string gpu = "/devices/pci0000:00/0000:00:01.0/0000:01:00.0";
    // Told: hwmon add and remove, drm add, pci bind and unbind with the drivers nvidia or amdgpu,
    // and powercap add. Not told: a drm change, a bind by e1000e, a net add.
    const struct {
        std::string message;
        int told;  // -1 not told, 0 came, 1 went
    } cases[] = {
        {Message("add", gpu + "/hwmon/hwmon4",
                 {"ACTION=add", "DEVPATH=" + gpu + "/hwmon/hwmon4", "SUBSYSTEM=hwmon"}),
         0},
        {Message("remove", gpu + "/hwmon/hwmon4",
                 {"ACTION=remove", "DEVPATH=" + gpu + "/hwmon/hwmon4", "SUBSYSTEM=hwmon"}),
         1},
        {Message("add", gpu + "/drm/card1",
                 {"ACTION=add", "DEVPATH=" + gpu + "/drm/card1", "SUBSYSTEM=drm"}),
         0},
        {Message("bind", gpu, {"ACTION=bind", "DEVPATH=" + gpu, "SUBSYSTEM=pci", "DRIVER=nvidia"}),
         0},
        {Message("unbind", gpu,
                 {"ACTION=unbind", "DEVPATH=" + gpu, "SUBSYSTEM=pci", "DRIVER=amdgpu"}),
         1},
        {Message("add", "/devices/virtual/powercap/intel-rapl/intel-rapl:0",
                 {"ACTION=add", "DEVPATH=/devices/virtual/powercap/intel-rapl/intel-rapl:0",
                  "SUBSYSTEM=powercap"}),
         0},
        {Message("change", gpu + "/drm/card1",
                 {"ACTION=change", "DEVPATH=" + gpu + "/drm/card1", "SUBSYSTEM=drm", "HOTPLUG=1"}),
         -1},
        {Message("bind", gpu, {"ACTION=bind", "DEVPATH=" + gpu, "SUBSYSTEM=pci", "DRIVER=e1000e"}),
         -1},
        {Message("add", "/devices/virtual/net/veth0",
                 {"ACTION=add", "DEVPATH=/devices/virtual/net/veth0", "SUBSYSTEM=net"}),
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.substr(0, c.message.find('\0')));
        // Cleared per case, so only this event's calls count.
        told.clear();
        watcher.HandleUevent(Parsed(c.message));
        if (c.told < 0) {
            EXPECT_TRUE(told.empty());
        } else {
            // Exactly one call, whose flag says whether the device went.
            EXPECT_EQ(told, std::vector<bool>{c.told == 1});
        }
    }
    // No sensor event rebuilt the serial link.
    EXPECT_EQ(watcher.rebuilds(), 1);
}

}  // namespace
}  // namespace tqv
