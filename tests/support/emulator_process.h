// Test helper: the display emulator as a child process, its standard output read line by line
// by a thread of its own. Every wait is bounded; the destructor kills a child that is still there.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"

namespace tqv::test {

#ifdef TQV_DISPLAY_EMULATOR
inline constexpr const char* kEmulatorPath = TQV_DISPLAY_EMULATOR;
#endif

// The value of `key=` in an emulator line, or empty.
std::string Field(const std::string& line, const std::string& key);

class EmulatorProcess {
  public:
    using Clock = std::chrono::steady_clock;

    EmulatorProcess() = default;
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;
    ~EmulatorProcess() { Kill(); }

    // Starts `program` with `args` and waits for the first line, the pseudo-terminal's path. A
    // safety --idle-exit is put first unless the arguments name one, so that no emulator
    // outlives a test that died. A thread reads the output all the time, so an emulator that
    // prints a lot never stalls on a full pipe. False when it did not start or printed no line
    // within `timeout`.
    bool Start(const std::string& program, std::vector<std::string> args,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

    const std::string& path() const { return path_; }
    pid_t pid() const { return child_.pid(); }

    // Waits for a line that satisfies `match`.
    std::optional<std::string> WaitForLine(const std::function<bool(const std::string&)>& match,
                                           std::chrono::milliseconds timeout);

    // Waits until `count` lines starting with `prefix` have arrived; returns them (fewer when
    // the time ran out or the emulator ended).
    std::vector<std::string> WaitForLines(const std::string& prefix, std::size_t count,
                                          std::chrono::milliseconds timeout);

    // Every line so far after the path.
    std::vector<std::string> Lines() const;

    std::vector<std::string> LinesStartingWith(const std::string& prefix) const;
    // Every line so far after the path, with the moment its output was read.
    std::vector<std::pair<std::string, Clock::time_point>> TimedLines() const;

    // Lets the emulator print for `duration` (to check that nothing more comes).
    void Drain(std::chrono::milliseconds duration);

    // Waits for the emulator to end by itself (hang-up, idle exit): its output to the end, then
    // its exit status; nothing when it is still running at the deadline.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

    // SIGTERM, then waits for the exit as above.
    std::optional<int> Stop(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    void Kill();

  private:
    std::vector<std::string> Matching(const std::string& prefix) const;
    // The reader thread: lines until the end of the output.
    void ReadAll(int fd);

    ChildProcess child_;
    std::string path_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::vector<Clock::time_point> arrivals_;  // one per line
    bool eof_ = false;
};

}  // namespace tqv::test
