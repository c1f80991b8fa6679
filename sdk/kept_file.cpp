/*
 * Reads small text files such as sensor attributes and parses the numbers they hold. KeptFile owns
 * one descriptor and rereads it from offset zero with pread into a buffer it reuses, so the view
 * one Read returns is overwritten by the next. The free functions open, read and close a file in
 * one call, trim blanks, parse whole-text integers and doubles with from_chars, and test, resolve
 * or list paths. Trim is the common step: ReadTrimmedLine, ParseInteger and ParseDouble all pass
 * their text through it.
 */
#include "sdk/kept_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>

namespace tqv::sdk {

KeptFile::~KeptFile() {
    Close();
}

// The moved-from object is left with fd -1, so its destructor cannot close the descriptor this
// object now owns.
KeptFile::KeptFile(KeptFile&& other) noexcept
    : fd_(other.fd_), openError_(other.openError_), buffer_(std::move(other.buffer_)) {
    other.fd_ = -1;
}

KeptFile& KeptFile::operator=(KeptFile&& other) noexcept {
    // Without this guard, a self-move would close the descriptor it is about to keep.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        openError_ = other.openError_;
        buffer_ = std::move(other.buffer_);
        other.fd_ = -1;
    }
    return *this;
}

bool KeptFile::Open(const std::string& path) {
    Close();
    // Preset so that an empty path reports ENOENT without calling open at all.
    openError_ = ENOENT;
    if (path.empty())
        return false;
    // O_NONBLOCK: a fifo or other odd node in place of an attribute must never block a read.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // errno is taken at once, before any other call can overwrite it.
    openError_ = fd_ < 0 ? errno : 0;
    return fd_ >= 0;
}

void KeptFile::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

std::optional<std::string_view> KeptFile::Read(std::size_t limit) {
    if (fd_ < 0 || limit == 0)
        return std::nullopt;
    // The buffer only grows, so repeated reads with the same limit allocate once.
    if (buffer_.size() < limit)
        buffer_.resize(limit);
    ssize_t got;
    do {
        // Reading at offset zero on each call returns the current value without a seek; text past
        // `limit` is not read, and zero bytes gives an empty view rather than none.
        got = ::pread(fd_, buffer_.data(), limit, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return std::nullopt;
    return std::string_view(buffer_.data(), static_cast<std::size_t>(got));
}

std::optional<std::int64_t> KeptFile::ReadInteger() {
    auto text = Read(64);
    std::int64_t value = 0;
    if (!text || !ParseInteger(*text, value))
        return std::nullopt;
    return value;
}

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit) {
    // Read to the end (or the limit) in page-sized pieces: the limit may be generous (a whole
    // sensors.conf), and a buffer of that size would cost more to clear than the file to read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char chunk[4096];
    // Stops at `limit` even if the file is longer, and the result gives no sign that it was cut.
    while (text.size() < limit) {
        // The last read asks only for what is left: with a limit of 5000, the second read asks for
        // 904 bytes.
        const ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, limit - text.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

std::string ReadTrimmedLine(const std::string& path) {
    auto text = ReadSmallFile(path, 4096);
    if (!text)
        return {};
    std::string_view view = *text;
    // With no newline, find returns npos and substr keeps the whole text.
    view = view.substr(0, view.find('\n'));
    return std::string(Trim(view));
}

std::string_view Trim(std::string_view text) {
    // A plain scan: every value read goes through here, and a generic character-set search
    // costs several times as much.
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    std::size_t first = 0;
    std::size_t end = text.size();
    while (first < end && blank(text[first]))
        ++first;
    // This loop stops at `first`, so text that is all blanks gives an empty view.
    while (end > first && blank(text[end - 1]))
        --end;
    return text.substr(first, end - first);
}

bool ParseInteger(std::string_view text, std::int64_t& value) {
    text = Trim(text);
    if (text.empty())
        return false;
    // from_chars does not accept a leading '+', so one is removed here.
    if (text.front() == '+')
        text.remove_prefix(1);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing text fails the end check ("12abc" gives false), and a value too large for 64 bits
    // fails through `ec`.
    return ec == std::errc() && end == text.data() + text.size();
}

bool ParseDouble(std::string_view text, double& value) {
    text = Trim(text);
    if (text.empty())
        return false;
    // No '+' is stripped here, so "+1.5" fails; from_chars does accept exponents such as "1e3".
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool PathExists(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link whose target is gone counts as absent.
    return ::stat(path.c_str(), &st) == 0;
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return {};
    return resolved;
}

std::vector<std::string> ListFolder(const std::string& path, const std::string& prefix) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // An empty prefix matches every name; a name shorter than the prefix never matches.
        if (name.compare(0, prefix.size(), prefix) == 0)
            names.push_back(std::move(name));
    }
    ::closedir(dir);
    // readdir returns entries in no set order; sorting gives callers a stable order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tqv::sdk
