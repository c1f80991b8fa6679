#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/diagnostics.h"

namespace tqv::platform {
namespace {

// Why `folder` cannot hold the mark (a real folder of ours, closed to others), or empty when it
// can.
std::string WhyUnusable(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return folder + ": " + ErrorText(errno);
    if (!S_ISDIR(st.st_mode))
        return folder + " is not a folder";
    if (st.st_uid != ::getuid())
        return folder + " belongs to another user";
    if ((st.st_mode & 077) != 0)
        return folder + " is open to other users";
    return {};
}

// Makes `folder` with mode 0700 when it is missing; then why it cannot be used, or empty.
std::string MakePrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return folder + " cannot be made: " + ErrorText(errno);
    return WhyUnusable(folder);
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string TemporaryRoot() {
    const char* tmp = std::getenv("TMPDIR");
    return WithoutTrailingSlashes((tmp && tmp[0] == '/') ? tmp : "/tmp");
}

// "<XDG_CACHE_HOME or ~/.cache>", or empty when the user has no home to speak of.
std::string CacheHome() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return WithoutTrailingSlashes(cache);
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return WithoutTrailingSlashes(home) + "/.cache";
    return {};
}

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    std::string host = name;
    for (char& c : host) {
        if (c == '/')
            c = '_';
    }
    return host;
}

// The folder of the mark, chosen as the header describes; empty with `why` filled when none
// will do.
std::string ChooseFolder(std::string& why) {
    std::vector<std::string> refused;
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/') {
        const std::string reason = WhyUnusable(xdg);
        if (reason.empty())
            return xdg;
        refused.push_back("XDG_RUNTIME_DIR: " + reason);
    } else {
        refused.push_back("XDG_RUNTIME_DIR is not set");
    }

    const std::string shared = TemporaryRoot() + "/tarquelonvist-" + std::to_string(::getuid());
    std::string reason = MakePrivateFolder(shared);
    if (reason.empty())
        return shared;
    refused.push_back(reason);

    const std::string cache = CacheHome();
    if (cache.empty()) {
        refused.push_back("HOME is not set");
    } else {
        // The folders above ours may be missing in a fresh home; they are the user's own.
        ::mkdir(cache.c_str(), 0700);
        ::mkdir((cache + "/tarquelonvist").c_str(), 0700);
        const std::string own = cache + "/tarquelonvist/run-" + HostName();
        reason = MakePrivateFolder(own);
        if (reason.empty())
            return own;
        refused.push_back(reason);
    }

    why = "no private folder for the instance lock";
    for (std::size_t i = 0; i < refused.size(); ++i)
        why += (i == 0 ? " (" : "; ") + refused[i];
    why += ")";
    return {};
}

std::string SessionKey(const std::string& requested) {
    std::string key = requested;
    if (key.empty()) {
        const char* id = std::getenv("XDG_SESSION_ID");
        key = (id && id[0]) ? id : "default";
    }
    for (char& c : key) {
        if (c == '/' || c == '\0')
            c = '_';
    }
    return key;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The line of a knock that names a page, before the name.
constexpr std::string_view kPageLine = "page=";

bool IsPageName(std::string_view name) {
    if (name.empty() || name.size() > SingleInstance::kMaxPageLength)
        return false;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    }
    return true;
}

// The page a knock asks for, from what follows its wake-up text: the name on its "page=" line
// when that line ends with a line end and holds a plain name; empty otherwise.
std::string_view RequestedPage(std::string_view rest) {
    if (rest.empty() || rest.front() != '\n')
        return {};
    rest.remove_prefix(1);
    for (;;) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos)
            return {};
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (line.substr(0, kPageLine.size()) == kPageLine) {
            const std::string_view name = line.substr(kPageLine.size());
            return IsPageName(name) ? name : std::string_view();
        }
    }
}

}  // namespace

SingleInstance::SingleInstance(std::string folder, std::string session) {
    if (folder.empty())
        folder = ChooseFolder(failure_);
    if (folder.empty())
        return;
    std::string base = folder + "/tarquelonvist." + SessionKey(session);
    lockPath_ = base + ".lock";
    socketPath_ = base + ".sock";
}

SingleInstance::~SingleInstance() {
    Release();
}

void SingleInstance::Release() {
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(socketPath_.c_str());
        listenFd_ = -1;
    }
    if (lockFd_ >= 0) {
        // Removed while held: a start that opens the old file now finds it locked and knocks;
        // one that comes after makes a new file and takes it.
        ::unlink(lockPath_.c_str());
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

SingleInstance::Role SingleInstance::Acquire() {
    if (lockPath_.empty())
        return Role::Failed;
    lockFd_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        failure_ = "cannot open the instance lock " + lockPath_ + ": " + ErrorText(errno);
        return Role::Failed;
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(lockFd_);
        lockFd_ = -1;
        if (error == EWOULDBLOCK)
            return Role::Second;
        failure_ = "cannot lock the instance lock " + lockPath_ + ": " + ErrorText(error);
        return Role::Failed;
    }

    // We hold the mark, so any socket file left here belongs to an instance that has ended.
    sockaddr_un address{};
    if (!FillAddress(socketPath_, address))
        return Role::First;
    ::unlink(socketPath_.c_str());
    listenFd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ >= 0 &&
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
    // Without a channel the instance still runs; it just cannot be woken.
    return Role::First;
}

bool SingleInstance::WakeFirstInstance(std::string_view page) {
    sockaddr_un address{};
    if (socketPath_.empty() || !FillAddress(socketPath_, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // One datagram, never waited for: when the first instance's queue is full it has knocks
    // enough to wake it already.
    std::string message = std::string(kWakeUpText) + "\n";
    if (IsPageName(page))
        message += std::string(kPageLine) + std::string(page) + "\n";
    const bool ok = ::sendto(fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                             reinterpret_cast<sockaddr*>(&address),
                             sizeof address) == static_cast<ssize_t>(message.size());
    ::close(fd);
    return ok;
}

bool SingleInstance::TakeWakeUps(std::string* page) {
    if (page)
        page->clear();
    if (listenFd_ < 0)
        return false;
    const std::size_t textLength = std::strlen(kWakeUpText);
    bool woken = false;
    for (int taken = 0; taken < 64; ++taken) {
        // A longer datagram is cut to the buffer; the rest of it is dropped by the kernel.
        // MSG_TRUNC makes recv tell the datagram's whole length, so a cut one is known as such.
        char buffer[64];
        const ssize_t n = ::recv(listenFd_, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;  // nothing more has arrived
        }
        const std::size_t length = std::min(static_cast<std::size_t>(n), sizeof buffer);
        if (length < textLength || std::memcmp(buffer, kWakeUpText, textLength) != 0)
            continue;
        woken = true;
        if (page && static_cast<std::size_t>(n) <= sizeof buffer) {
            const std::string_view asked =
                RequestedPage(std::string_view(buffer, length).substr(textLength));
            if (!asked.empty())
                page->assign(asked);
        }
    }
    return woken;
}

std::optional<int> BecomeTheInstance(SingleInstance& instance, std::string_view page) {
    switch (instance.Acquire()) {
        case SingleInstance::Role::Failed:
            std::fprintf(stderr, "tarquelonvist: not started: %s\n",
                         instance.FailureReason().c_str());
            return 1;
        case SingleInstance::Role::Second:
            instance.WakeFirstInstance(page);
            return 0;
        case SingleInstance::Role::First:
            break;
    }
    return std::nullopt;
}

}  // namespace tqv::platform
