// Test helpers for whole desktops: finding their programs, an ordinary user to run those that
// refuse root (sway, waybar), a private D-Bus session bus, the StatusNotifierItem side of a tray
// as a user's panel sees it (through gdbus), and where the desktops' screenshots go.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace tqv::test {

using Environment = std::map<std::string, std::optional<std::string>>;

// The program's full path from PATH, or empty.
std::string FindProgram(const std::string& name);

// The programs of `names` that are not on PATH, blank-separated; empty when all are.
std::string MissingPrograms(const std::vector<std::string>& names);

// Whom the desktop's programs run as. Run by an ordinary user, the tests use that user; run as
// root, they use the system user "tqv-desktop-test", made (useradd --system) when missing.
struct DesktopUser {
    static constexpr const char* kName = "tqv-desktop-test";

    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
    // Whether the programs must change to this user (the tests run as root).
    bool switchTo = false;

    // The user, or nothing with the reason in `why`.
    static std::optional<DesktopUser> Find(std::string& why);

    // Makes `folder` and everything in it this user's (when the programs change to it).
    bool Own(const std::string& folder, std::string& error) const;

    // `program` with `args`, run as this user: through setpriv when the user is to be changed,
    // which keeps the environment and executes the program in the same process.
    bool Start(ChildProcess& process, const std::string& program,
               const std::vector<std::string>& args, const ChildSetup& setup) const;
    ProcessResult Run(const std::string& program, const std::vector<std::string>& args,
                      const ChildSetup& setup, std::chrono::milliseconds limit) const;
};

// A D-Bus session bus of the test's own (dbus-daemon --session) on a socket in `folder`; the
// services it starts on demand (xfconfd for xfce4-panel) inherit `env`.
class SessionBus {
  public:
    SessionBus() = default;
    ~SessionBus() { Stop(); }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    bool Start(const std::string& folder, const Environment& env, const DesktopUser* user,
               std::string& error);
    void Stop();

    const std::string& address() const { return address_; }

    // gdbus with `args` on this bus, as the bus's user; its output, or nothing when it failed.
    std::optional<std::string> Gdbus(const std::vector<std::string>& args) const;

    // Whether a StatusNotifierWatcher with a host is on the bus (a panel's tray is up).
    bool HostRegistered() const;
    // The items the watcher lists ("service/path" or "service").
    std::vector<std::string> RegisteredItems() const;
    // The process behind a name on the bus.
    std::optional<pid_t> PidOf(const std::string& service) const;
    // The watcher's item of process `pid`, if registered.
    std::optional<std::string> ItemOf(pid_t pid) const;
    // What a tray does on a left click: org.kde.StatusNotifierItem.Activate(0, 0).
    bool Activate(const std::string& item) const;

  private:
    std::string folder_;
    std::string address_;
    std::optional<DesktopUser> user_;
    ChildProcess daemon_;
};

// Where a desktop's screenshot goes: $TQV_DESKTOP_SCREENSHOTS/NAME.png (tools/take-screenshots.sh
// points it at docs/desktops), else desktops/NAME.png beside the test.
std::string DesktopScreenshotPath(const std::string& name);

}  // namespace tqv::test
