#include "tests/support/emulator_process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>

namespace tqv::test {

std::string Field(const std::string& line, const std::string& key) {
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        if (word.rfind(key + "=", 0) == 0)
            return word.substr(key.size() + 1);
    }
    return {};
}

bool EmulatorProcess::Start(const std::string& program, std::vector<std::string> args,
                            std::chrono::milliseconds timeout) {
    if (std::find(args.begin(), args.end(), "--idle-exit") == args.end())
        args.insert(args.begin(), {"--idle-exit", "60000"});
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    ChildSetup setup;
    setup.outputDescriptor = fds[1];
    const bool started = child_.Start(program, args, setup);
    ::close(fds[1]);
    if (!started) {
        ::close(fds[0]);
        return false;
    }
    reader_ = std::thread([this, fd = fds[0]] { ReadAll(fd); });
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [this] { return !lines_.empty() || eof_; }) ||
        lines_.empty()) {
        return false;
    }
    path_ = lines_.front();
    lines_.erase(lines_.begin());
    arrivals_.erase(arrivals_.begin());
    return true;
}

std::optional<std::string> EmulatorProcess::WaitForLine(
    const std::function<bool(const std::string&)>& match, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    std::optional<std::string> found;
    changed_.wait_for(lock, timeout, [&] {
        for (const auto& l : lines_) {
            if (match(l)) {
                found = l;
                return true;
            }
        }
        return eof_;
    });
    return found;
}

std::vector<std::string> EmulatorProcess::WaitForLines(const std::string& prefix, std::size_t count,
                                                       std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return eof_ || Matching(prefix).size() >= count; });
    return Matching(prefix);
}

std::vector<std::pair<std::string, EmulatorProcess::Clock::time_point>>
EmulatorProcess::TimedLines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, Clock::time_point>> timed;
    for (std::size_t i = 0; i < lines_.size(); ++i)
        timed.emplace_back(lines_[i], arrivals_[i]);
    return timed;
}

std::vector<std::string> EmulatorProcess::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> EmulatorProcess::LinesStartingWith(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    return Matching(prefix);
}

void EmulatorProcess::Drain(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, duration, [this] { return eof_; });
}

std::optional<int> EmulatorProcess::WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_until(lock, deadline, [this] { return eof_; }))
            return std::nullopt;
    }
    return child_.WaitForExit(
        std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
                 std::chrono::milliseconds(0)));
}

std::optional<int> EmulatorProcess::Stop(std::chrono::milliseconds timeout) {
    child_.Signal(SIGTERM);
    return WaitForExit(timeout);
}

void EmulatorProcess::Kill() {
    child_.Kill();
    // The output ends with the process.
    if (reader_.joinable())
        reader_.join();
}

std::vector<std::string> EmulatorProcess::Matching(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : lines_) {
        if (l.rfind(prefix, 0) == 0)
            out.push_back(l);
    }
    return out;
}

void EmulatorProcess::ReadAll(int fd) {
    std::string partial;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        partial.append(buffer, static_cast<std::size_t>(n));
        const Clock::time_point arrived = Clock::now();
        std::lock_guard lock(mutex_);
        for (auto nl = partial.find('\n'); nl != std::string::npos; nl = partial.find('\n')) {
            lines_.push_back(partial.substr(0, nl));
            arrivals_.push_back(arrived);
            partial.erase(0, nl + 1);
        }
        changed_.notify_all();
    }
    ::close(fd);
    std::lock_guard lock(mutex_);
    eof_ = true;
    changed_.notify_all();
}

}  // namespace tqv::test
