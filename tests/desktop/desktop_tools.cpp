/*
 * Helpers the desktop tests use to run whole desktops: finding programs on PATH, choosing whom to
 * run them as, a private dbus-daemon, and StatusNotifierWatcher queries made through gdbus.
 * DesktopUser::Find picks the user; Start and Run then go through setpriv with the arguments
 * AsUser builds only when that user must be switched to. SessionBus::Start must come before Gdbus
 * and the tray queries, which use the address and user it stores. ItemOf joins RegisteredItems
 * with PidOf, matching each item's service name to a process id.
 */
#include "tests/desktop/desktop_tools.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace tqv::test {
namespace {

using namespace std::chrono_literals;

// The program and arguments that run `program` as `user`.
std::vector<std::string> AsUser(const DesktopUser& user, const std::string& program,
                                const std::vector<std::string>& args) {
    std::vector<std::string> out;
    // When switching, the setpriv options come first and "--" ends them, so the program's own
    // arguments are not read as setpriv's; for example uid 999 and gid 998 give --reuid=999
    // --regid=998 --clear-groups -- program args.
    if (user.switchTo) {
        out = {"--reuid=" + std::to_string(user.uid), "--regid=" + std::to_string(user.gid),
               "--clear-groups", "--"};
    }
    out.push_back(program);
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

// The single-quoted strings of a GVariant text, in order.
std::vector<std::string> QuotedStrings(const std::string& text) {
    std::vector<std::string> out;
    // Takes the text between single quotes with no escape handling; for example "(<['a/b',
    // 'c']>,)" gives a/b and c. It is static, so the pattern is compiled once.
    static const std::regex quoted("'([^']*)'");
    for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it)
        out.push_back((*it)[1]);
    return out;
}

}  // namespace

std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    // Without PATH it searches /usr/bin and /bin; empty entries are skipped rather than taken as
    // the current folder.
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (folder.empty())
            continue;
        const std::string candidate = folder + "/" + name;
        // The first executable match in PATH order wins.
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::string MissingPrograms(const std::vector<std::string>& names) {
    std::string missing;
    for (const auto& name : names) {
        if (FindProgram(name).empty())
            missing += (missing.empty() ? "" : " ") + name;
    }
    return missing;
}

std::optional<DesktopUser> DesktopUser::Find(std::string& why) {
    DesktopUser user;
    // Not root: the current effective user with no switch; the name falls back to the numeric uid
    // when the passwd database has no entry.
    if (::geteuid() != 0) {
        user.uid = ::geteuid();
        user.gid = ::getegid();
        const passwd* self = ::getpwuid(user.uid);
        user.name = self != nullptr ? self->pw_name : std::to_string(user.uid);
        return user;
    }
    if (FindProgram("setpriv").empty()) {
        why =
            "running as root, the desktop runs as an ordinary user through setpriv "
            "(util-linux), which is missing";
        return std::nullopt;
    }
    if (::getpwnam(kName) == nullptr) {
        // useradd is looked up on PATH first and otherwise assumed at /usr/sbin/useradd.
        const ProcessResult made = RunProcess(
            FindProgram("useradd").empty() ? "/usr/sbin/useradd" : FindProgram("useradd"),
            {"--system", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
             "/usr/sbin/nologin", kName},
            {}, 30s);
        // A nonzero exit still passes when the user exists afterwards; only a run that did not
        // finish, or a user still missing, fails.
        if (!made.finished || (made.exitCode != 0 && ::getpwnam(kName) == nullptr)) {
            why = std::string(
                      "running as root, the desktop needs an ordinary user, and useradd "
                      "could not make the system user ") +
                  kName + ": " + made.errors;
            return std::nullopt;
        }
    }
    const passwd* entry = ::getpwnam(kName);
    if (entry == nullptr) {
        why = std::string("the user ") + kName + " cannot be looked up";
        return std::nullopt;
    }
    user.uid = entry->pw_uid;
    user.gid = entry->pw_gid;
    user.name = kName;
    user.switchTo = true;
    return user;
}

bool DesktopUser::Own(const std::string& folder, std::string& error) const {
    if (!switchTo)
        return true;
    namespace fs = std::filesystem;
    std::error_code failed;
    auto own = [&](const fs::path& path) {
        // lchown changes symbolic links themselves, not what they point to.
        if (::lchown(path.c_str(), uid, gid) != 0) {
            error = "cannot give " + path.string() + " to " + name;
            return false;
        }
        return true;
    };
    if (!own(folder))
        return false;
    // increment(failed) reports walk errors in `failed` instead of throwing, and the loop stops at
    // the first one.
    for (auto it = fs::recursive_directory_iterator(folder, failed);
         !failed && it != fs::recursive_directory_iterator(); it.increment(failed)) {
        if (!own(it->path()))
            return false;
    }
    // Only a walk failure is reported here; an lchown failure has already returned with its own
    // message.
    if (failed)
        error = "cannot walk " + folder + ": " + failed.message();
    return !failed;
}

bool DesktopUser::Start(ChildProcess& process, const std::string& program,
                        const std::vector<std::string>& args, const ChildSetup& setup) const {
    if (!switchTo)
        return process.Start(program, args, setup);
    return process.Start(FindProgram("setpriv"), AsUser(*this, program, args), setup);
}

ProcessResult DesktopUser::Run(const std::string& program, const std::vector<std::string>& args,
                               const ChildSetup& setup, std::chrono::milliseconds limit) const {
    if (!switchTo)
        return RunProcess(program, args, setup, limit);
    return RunProcess(FindProgram("setpriv"), AsUser(*this, program, args), setup, limit);
}

bool SessionBus::Start(const std::string& folder, const Environment& env, const DesktopUser* user,
                       std::string& error) {
    folder_ = folder;
    // user_ is always set after Start, so Gdbus runs as the bus's user; a default DesktopUser
    // means the current user with no switch.
    if (user != nullptr)
        user_ = *user;
    else
        user_ = DesktopUser{};
    const std::string socket = folder + "/bus";
    address_ = "unix:path=" + socket;
    ChildSetup setup;
    setup.minimalEnvironment = true;
    setup.env = env;
    // Both streams go to bus.log so a failed start can quote it in `error`.
    setup.outputPath = setup.errorPath = folder + "/bus.log";
    if (!user_->Start(daemon_, FindProgram("dbus-daemon"),
                      {"--session", "--nofork", "--nosyslog", "--address=" + address_}, setup)) {
        error = "dbus-daemon did not start";
        return false;
    }
    // The wait also ends when the daemon exits, and the Running check after it tells a ready
    // socket apart from a daemon that died.
    if (!WaitUntil([&] { return ::access(socket.c_str(), F_OK) == 0 || !daemon_.Running(); }, 10s,
                   10ms) ||
        !daemon_.Running()) {
        error = "dbus-daemon made no bus within 10 s; its log: " + ReadFile(folder + "/bus.log");
        return false;
    }
    return true;
}

void SessionBus::Stop() {
    if (daemon_.Running()) {
        daemon_.Signal(SIGTERM);
        // The daemon gets three seconds to end on SIGTERM before it is killed.
        if (!daemon_.WaitForExit(3s))
            daemon_.Kill();
    }
}

std::optional<std::string> SessionBus::Gdbus(const std::vector<std::string>& args) const {
    ChildSetup setup;
    setup.minimalEnvironment = true;
    setup.env["DBUS_SESSION_BUS_ADDRESS"] = address_;
    // gdbus's own 5 second call timeout stays inside the 10 second limit the run is given.
    std::vector<std::string> all = {"call", "--session", "--timeout", "5"};
    all.insert(all.end(), args.begin(), args.end());
    // Before Start, user_ is empty and gdbus runs as the current user.
    const ProcessResult result =
        (user_ ? *user_ : DesktopUser{}).Run(FindProgram("gdbus"), all, setup, 10s);
    if (!result.finished || result.exitCode != 0)
        return std::nullopt;
    return result.output;
}

namespace {

std::vector<std::string> WatcherProperty(const SessionBus& bus, const std::string& property) {
    const auto out =
        bus.Gdbus({"--dest", "org.kde.StatusNotifierWatcher", "--object-path",
                   "/StatusNotifierWatcher", "--method", "org.freedesktop.DBus.Properties.Get",
                   "org.kde.StatusNotifierWatcher", property});
    if (!out)
        return {};
    // A boolean property reads as {"true"} when true; a false reply has no quoted strings, so it
    // gives an empty list.
    if (out->find("true") != std::string::npos)
        return {"true"};
    return QuotedStrings(*out);
}

}  // namespace

bool SessionBus::HostRegistered() const {
    return !WatcherProperty(*this, "IsStatusNotifierHostRegistered").empty();
}

std::vector<std::string> SessionBus::RegisteredItems() const {
    return WatcherProperty(*this, "RegisteredStatusNotifierItems");
}

std::optional<pid_t> SessionBus::PidOf(const std::string& service) const {
    const auto out =
        Gdbus({"--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
               "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", service});
    if (!out)
        return std::nullopt;
    static const std::regex number("uint32 ([0-9]+)");
    std::smatch match;
    if (!std::regex_search(*out, match, number))
        return std::nullopt;
    // For example a reply "(uint32 1234,)" gives 1234.
    return static_cast<pid_t>(std::stol(match[1]));
}

std::optional<std::string> SessionBus::ItemOf(pid_t pid) const {
    for (const auto& item : RegisteredItems()) {
        // The service is the part before the first slash; a failed PidOf gives nothing, which
        // never equals `pid`.
        if (PidOf(item.substr(0, item.find('/'))) == pid)
            return item;
    }
    return std::nullopt;
}

bool SessionBus::Activate(const std::string& item) const {
    const auto slash = item.find('/');
    const std::string service = item.substr(0, slash);
    // An item without a path uses the default object path /StatusNotifierItem.
    const std::string path =
        slash == std::string::npos ? "/StatusNotifierItem" : item.substr(slash);
    return Gdbus({"--dest", service, "--object-path", path, "--method",
                  "org.kde.StatusNotifierItem.Activate", "0", "0"})
        .has_value();
}

std::string DesktopScreenshotPath(const std::string& name) {
    const char* chosen = std::getenv("TQV_DESKTOP_SCREENSHOTS");
    // An empty variable counts as unset; TQV_TEST_BINARY_DIR is fixed when the tests are built.
    const std::string folder = chosen != nullptr && chosen[0] != '\0'
                                   ? std::string(chosen)
                                   : std::string(TQV_TEST_BINARY_DIR) + "/desktops";
    std::filesystem::create_directories(folder);
    return folder + "/" + name + ".png";
}

}  // namespace tqv::test
