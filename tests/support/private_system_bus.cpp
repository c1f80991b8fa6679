#include "tests/support/private_system_bus.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace tqv::test {

namespace {

using namespace std::chrono_literals;

std::string DaemonPath() {
    for (const char* path : {"/usr/bin/dbus-daemon", "/bin/dbus-daemon"}) {
        if (::access(path, X_OK) == 0)
            return path;
    }
    return {};
}

}  // namespace

bool PrivateSystemBus::Start(std::string& why) {
    const std::string daemon = DaemonPath();
    if (daemon.empty()) {
        why = "dbus-daemon is not installed";
        return false;
    }
    // A system bus as far as its clients can tell, open to everyone in this test.
    WriteFile(folder_ / "system.conf",
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig>\n"
              "  <type>system</type>\n"
              "  <listen>" +
                  address() +
                  "</listen>\n"
                  "  <auth>EXTERNAL</auth>\n"
                  "  <policy context=\"default\">\n"
                  "    <allow user=\"*\"/>\n"
                  "    <allow own=\"*\"/>\n"
                  "    <allow send_type=\"method_call\"/>\n"
                  "    <allow send_type=\"signal\"/>\n"
                  "    <allow send_requested_reply=\"true\"/>\n"
                  "    <allow receive_type=\"method_call\"/>\n"
                  "    <allow receive_type=\"signal\"/>\n"
                  "    <allow receive_requested_reply=\"true\"/>\n"
                  "  </policy>\n"
                  "</busconfig>\n");
    ChildSetup setup;
    setup.outputPath = folder_ / "daemon.log";
    setup.errorPath = setup.outputPath;
    if (!daemon_.Start(daemon, {"--config-file=" + (folder_ / "system.conf"), "--nofork"}, setup)) {
        why = "dbus-daemon did not start";
        return false;
    }
    if (!WaitUntil([&] { return std::filesystem::exists(folder_ / "bus"); }, 5s, 10ms)) {
        why = "dbus-daemon made no socket: " + ReadFile(folder_ / "daemon.log");
        return false;
    }
    return true;
}

bool PrivateSystemBus::StartLogind(const std::string& fakeLogind, std::string& why) {
    ChildSetup setup;
    setup.env["DBUS_SYSTEM_BUS_ADDRESS"] = address();
    setup.outputPath = folder_ / "logind.out";
    setup.errorPath = setup.outputPath;
    if (!logind_.Start(fakeLogind, {folder_ / "logind.log"}, setup)) {
        why = "the stand-in logind did not start";
        return false;
    }
    if (!WaitUntil(
            [&] { return ReadFile(folder_ / "logind.out").find("ready") != std::string::npos; }, 5s,
            10ms)) {
        why = "the stand-in logind did not take its name: " + ReadFile(folder_ / "logind.out");
        return false;
    }
    return true;
}

void PrivateSystemBus::SendSleep() {
    logind_.Signal(SIGUSR1);
}

void PrivateSystemBus::SendWake() {
    logind_.Signal(SIGUSR2);
}

std::vector<LogindEvent> PrivateSystemBus::Events() const {
    std::vector<LogindEvent> events;
    std::istringstream in(ReadFile(folder_ / "logind.log"));
    for (std::string line; std::getline(in, line);) {
        const auto blank = line.find(' ');
        if (blank == std::string::npos)
            continue;
        const long long ns = std::stoll(line.substr(0, blank));
        events.push_back({std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns)),
                          line.substr(blank + 1)});
    }
    return events;
}

std::vector<LogindEvent> PrivateSystemBus::WaitForEvent(const std::string& text,
                                                        std::chrono::milliseconds timeout) const {
    std::vector<LogindEvent> found;
    WaitUntil(
        [&] {
            found.clear();
            for (const LogindEvent& event : Events()) {
                if (event.text == text)
                    found.push_back(event);
            }
            return !found.empty();
        },
        timeout, 10ms);
    return found;
}

}  // namespace tqv::test
