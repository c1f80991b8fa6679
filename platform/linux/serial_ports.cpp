#include "platform/serial_ports.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/diagnostics.h"
#include "platform/file_io.h"
#include "platform/fs_roots.h"
#include "platform/hex.h"

namespace tqv::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Contents of a small sysfs attribute without its trailing newline and blanks; empty when it
// cannot be read.
std::string ReadAttribute(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text))
        return {};
    if (text.size() > 4096)
        text.resize(4096);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t' ||
                             text.back() == '\r' || text.back() == '\0')) {
        text.pop_back();
    }
    return text;
}

// The serial core writes the detected UART model into "type"; 0 means nothing was found there.
bool IsPlaceholderUart(const std::string& entry) {
    const std::string typePath = entry + "/type";
    if (!EntryExists(typePath))
        return false;
    const std::string type = ReadAttribute(typePath);
    char* end = nullptr;
    const long value = std::strtol(type.c_str(), &end, 10);
    return type.empty() || *end != '\0' || value == 0;
}

// A device's own text, made safe for the human-readable name: no parentheses, no control
// characters, no surrounding blanks.
std::string CleanLabel(std::string text) {
    for (char& c : text) {
        if (c == '(')
            c = '[';
        if (c == ')')
            c = ']';
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    }
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Walks up from the tty's own folder to the USB device it belongs to (the first ancestor with
// idVendor and idProduct), staying below the sysfs root.
void FindUsbParent(const std::string& resolvedRoot, const std::string& ttyFolder,
                   SerialPortInfo& info) {
    std::string folder = ttyFolder;
    while (folder.size() > resolvedRoot.size() + 1 &&
           folder.compare(0, resolvedRoot.size(), resolvedRoot) == 0) {
        std::uint16_t vendor = 0;
        std::uint16_t product = 0;
        if (EntryExists(folder + "/idVendor") && EntryExists(folder + "/idProduct") &&
            ParseHex16(ReadAttribute(folder + "/idVendor"), vendor) &&
            ParseHex16(ReadAttribute(folder + "/idProduct"), product)) {
            info.usb = true;
            info.vendorId = vendor;
            info.productId = product;
            info.usbSerial = ReadAttribute(folder + "/serial");
            info.devicePath = folder.substr(resolvedRoot.size());
            const std::string label = CleanLabel(ReadAttribute(folder + "/product"));
            info.friendlyName =
                (label.empty() ? std::string("USB Serial Device") : label) + " (" + info.name + ")";
            return;
        }
        const auto slash = folder.rfind('/');
        if (slash == std::string::npos)
            break;
        folder.resize(slash);
    }
}

// Natural order: the name's text part, then its trailing number as a number.
bool NaturalLess(const std::string& a, const std::string& b) {
    auto split = [](const std::string& s) {
        std::size_t digits = s.size();
        while (digits > 0 && s[digits - 1] >= '0' && s[digits - 1] <= '9')
            --digits;
        return digits;
    };
    const std::size_t da = split(a);
    const std::size_t db = split(b);
    const int head = a.compare(0, da, b, 0, db);
    if (head != 0)
        return head < 0;
    // Same text part: the shorter number (after leading zeros) is the smaller one.
    auto number = [](const std::string& s, std::size_t from) {
        while (from + 1 < s.size() && s[from] == '0')
            ++from;
        return s.substr(from);
    };
    const std::string na = number(a, da);
    const std::string nb = number(b, db);
    if (na.size() != nb.size())
        return na.size() < nb.size();
    if (na != nb)
        return na < nb;
    return a < b;
}

std::string RealPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    std::string out = resolved;
    std::free(resolved);
    return out;
}

class TtyPort final : public SerialPort {
  public:
    TtyPort(int fd, const StopFlag* stop, std::optional<termios> original)
        : fd_(fd), stop_(stop), original_(original) {}
    ~TtyPort() override {
        // Output still queued for a stalled device would make close() wait for the driver's
        // closing time (30 s by default); it is meant for a port that is going away anyway. Only
        // then: a line whose queue is empty keeps what it took (a pseudo-terminal's queue lies
        // on its other side, where a flush would take the last frame from its reader).
        int queued = 0;
        if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued > 0)
            ::tcflush(fd_, TCOFLUSH);
        // The line as it was found: a port that was not the display (a modem, a console on a
        // USB adapter, another device's own serial line) keeps its speed and modes.
        if (original_)
            ::tcsetattr(fd_, TCSANOW, &*original_);
        // The exclusive flag belongs to the tty, not to this descriptor: clear it so that the
        // next opener (our own next rebuild included) is not refused.
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }
    TtyPort(const TtyPort&) = delete;
    TtyPort& operator=(const TtyPort&) = delete;

    // A Linux tty keeps no latched error state that a writer must clear first.
    void ClearErrors() override {}

    bool Write(const std::uint8_t* data, std::size_t size) override {
        const std::size_t boundedSize = std::min<std::size_t>(size, INT_MAX / kWriteMsPerByte);
        const auto deadline =
            Clock::now() +
            std::chrono::milliseconds(static_cast<long long>(boundedSize) * kWriteMsPerByte +
                                      kWriteConstantMs);
        std::size_t done = 0;
        while (done < size) {
            if (stop_ != nullptr && stop_->Requested())
                return false;
            const ssize_t n = ::write(fd_, data + done, size - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // EIO, ENXIO and the like: the device is gone or broken; no point in waiting.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            // The wait for room on the line also watches the stop request, so a device that
            // stopped reading never holds up the program's stop.
            pollfd p[2] = {{fd_, POLLOUT, 0},
                           {stop_ != nullptr ? stop_->Descriptor() : -1, POLLIN, 0}};
            const int r =
                ::poll(p, 2, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
            if (r < 0 && errno != EINTR)
                return false;
            if (r > 0 && (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                return false;
            if (r > 0 && (p[1].revents & POLLIN) != 0)
                return false;
        }
        return true;
    }

    bool WriteWithoutWaiting(const std::uint8_t* data, std::size_t size) override {
        // The descriptor is non-blocking: a line with no room takes part of the frame or none.
        ssize_t n = -1;
        do {
            n = ::write(fd_, data, size);
        } while (n < 0 && errno == EINTR);
        if (n < 0 || static_cast<std::size_t>(n) != size)
            return false;
        // A moment for the bytes to leave the driver's queue, so that closing the port does not
        // throw them away; a device that does not take them within it loses them.
        const auto deadline = Clock::now() + std::chrono::milliseconds(kLastFrameDrainMs);
        int queued = 0;
        while (::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return true;
    }

    int Read(std::uint8_t* buffer, std::size_t capacity) override {
        const std::size_t bounded = std::min<std::size_t>(capacity, INT_MAX);
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, bounded);
            if (n >= 0)
                return static_cast<int>(n);
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return 0;
            return -1;
        }
    }

  private:
    int fd_;
    const StopFlag* stop_;
    std::optional<termios> original_;
};

void Configure(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        ::cfsetispeed(&tio, B115200);
        ::cfsetospeed(&tio, B115200);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    ::tcflush(fd, TCIOFLUSH);
}

// The device number a tty's "dev" attribute names ("4:64"); nothing when it cannot be read.
std::optional<dev_t> TtyDeviceNumber(const std::string& name) {
    const std::string text = ReadAttribute(SysfsRoot() + "/class/tty/" + name + "/dev");
    unsigned major = 0;
    unsigned minor = 0;
    char extra = 0;
    if (std::sscanf(text.c_str(), "%u:%u%c", &major, &minor, &extra) != 2)
        return std::nullopt;
    return makedev(major, minor);
}

// Whether the open descriptor's device is the kernel's console.
bool IsConsoleDescriptor(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    // /dev/console itself.
    if (st.st_rdev == makedev(5, 1))
        return true;
    for (const std::string& name : ActiveConsoleNames()) {
        const auto number = TtyDeviceNumber(name);
        if (number && *number == st.st_rdev)
            return true;
    }
    return false;
}

}  // namespace

std::string DevfsRoot() {
    const char* value = std::getenv("TQV_DEVFS_ROOT");
    std::string root = (value && value[0]) ? value : "/dev";
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

std::string SerialPortPath(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return name;
    return DevfsRoot() + "/" + name;
}

bool SerialPortAccessible(const std::string& path) {
    return ::access(path.c_str(), R_OK | W_OK) == 0;
}

bool ListSerialPorts(std::vector<SerialPortInfo>& out) {
    const std::string root = SysfsRoot();
    const std::string classFolder = root + "/class/tty";
    DIR* dir = ::opendir(classFolder.c_str());
    if (dir == nullptr)
        return errno == ENOENT;
    const std::string resolvedRoot = RealPath(root);
    const std::vector<std::string> consoles = ActiveConsoleNames();

    std::vector<SerialPortInfo> found;
    bool complete = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            complete = errno == 0;
            break;
        }
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        const std::string entryPath = classFolder + "/" + name;
        if (!EntryExists(entryPath + "/device"))
            continue;
        if (IsPlaceholderUart(entryPath))
            continue;

        SerialPortInfo info;
        info.name = name;
        const std::string ttyFolder = RealPath(entryPath);
        if (!resolvedRoot.empty() && !ttyFolder.empty())
            FindUsbParent(resolvedRoot, ttyFolder, info);
        if (info.friendlyName.empty())
            info.friendlyName = "Communications Port (" + name + ")";
        info.console = std::find(consoles.begin(), consoles.end(), name) != consoles.end();
        found.push_back(std::move(info));
    }
    ::closedir(dir);

    std::sort(found.begin(), found.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
        return NaturalLess(a.name, b.name);
    });
    for (auto& info : found)
        out.push_back(std::move(info));
    return complete;
}

std::vector<std::string> ActiveConsoleNames() {
    const std::string classFolder = SysfsRoot() + "/class/tty";
    std::vector<std::string> names;
    auto add = [&names](const std::string& list) {
        std::size_t at = 0;
        while (at < list.size()) {
            const auto end = std::min(list.find_first_of(" \t\n", at), list.size());
            if (end > at) {
                std::string name = list.substr(at, end - at);
                // A name names a folder of the tty class; nothing else is looked up with it.
                if (name.find('/') == std::string::npos && name != "." && name != ".." &&
                    std::find(names.begin(), names.end(), name) == names.end()) {
                    names.push_back(std::move(name));
                }
            }
            at = end + 1;
        }
    };
    add(ReadAttribute(classFolder + "/console/active"));
    // "tty0" is whichever virtual console is in front; its own "active" names that one.
    if (std::find(names.begin(), names.end(), "tty0") != names.end())
        add(ReadAttribute(classFolder + "/tty0/active"));
    return names;
}

bool IsActiveConsole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool console = IsConsoleDescriptor(fd);
    ::close(fd);
    return console;
}

std::unique_ptr<SerialPort> OpenSerialPort(const std::string& path, const StopFlag* stop,
                                           std::string* whyNot) {
    auto refuse = [whyNot](std::string reason) -> std::unique_ptr<SerialPort> {
        if (whyNot)
            *whyNot = std::move(reason);
        return nullptr;
    };
    // Before anything is opened: opening the console's tty is harmless, configuring it is not,
    // and a path that cannot be looked at is refused below by the open itself.
    if (IsActiveConsole(path))
        return refuse("it is the kernel's console");
    // O_NONBLOCK: the open must not wait for a carrier, and reads return at once.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(ErrorText(errno));
    struct stat st {};
    // Only character devices: a mistyped path to an ordinary file must never be written to.
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        ::close(fd);
        return refuse("not a character device");
    }
    // Checked again on the open descriptor: the path may have been swapped since.
    if (IsConsoleDescriptor(fd)) {
        ::close(fd);
        return refuse("it is the kernel's console");
    }
    // The advisory lock is what keeps a second opener out even when it runs as root, for which
    // TIOCEXCL does not count.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return refuse("in use by another program");
    }
    ::ioctl(fd, TIOCEXCL);
    std::optional<termios> original;
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0)
        original = tio;
    Configure(fd);
    return std::make_unique<TtyPort>(fd, stop, original);
}

}  // namespace tqv::platform
