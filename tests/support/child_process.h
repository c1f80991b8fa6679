// Test helper: a real program run as a child process. Every wait is bounded; the destructor
// kills a child that is still there.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tqv::test {

// How a child starts. Standard input always reads /dev/null.
struct ChildSetup {
    // Changes to the environment: a value sets the variable, nothing removes it.
    std::map<std::string, std::optional<std::string>> env;
    // Start from a minimal environment (PATH and the sanitizers' options) instead of this
    // process's own.
    bool minimalEnvironment = false;
    // Standard output to this file, created or truncated; empty keeps this process's.
    std::string outputPath;
    // Standard error to this file; empty keeps this process's. The same path as outputPath
    // makes both share the one file.
    std::string errorPath;
    // Standard output to this descriptor (a pipe's writing end) instead of a file; -1: none.
    int outputDescriptor = -1;
    // Standard error to this descriptor instead of a file; -1: none.
    int errorDescriptor = -1;
};

class ChildProcess {
  public:
    using Clock = std::chrono::steady_clock;

    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Kill(); }

    // Starts `program` with `args`. False when it cannot be started.
    bool Start(const std::string& program, const std::vector<std::string>& args,
               const ChildSetup& setup = {});

    pid_t pid() const { return pid_; }
    Clock::time_point started() const { return started_; }
    bool Running();

    void Signal(int signal);

    // Waits for the exit: its status (the exit code, or 128 + the signal that ended it), or
    // nothing when it is still running at the timeout.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

    // Ends it at once and reaps it.
    void Kill();

  private:
    std::optional<int> Reap();

    pid_t pid_ = -1;
    Clock::time_point started_;
    std::optional<int> exitStatus_;
};

struct ProcessResult {
    bool finished = false;  // false: it ran past the time limit and was killed
    int exitCode = -1;      // the exit status as ChildProcess::WaitForExit gives it
    std::string output;     // what it wrote to standard output
    std::string errors;     // what it wrote to standard error
};

// Runs `program` with `args` and waits at most `limit` for it to end; what it writes is
// collected. A child left behind by it cannot hold the run up.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         ChildSetup setup, std::chrono::milliseconds limit);

}  // namespace tqv::test
