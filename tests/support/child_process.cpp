#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace tqv::test {
namespace {

std::map<std::string, std::string> StartingEnvironment(bool minimal) {
    std::map<std::string, std::string> env;
    if (minimal) {
        env["PATH"] = "/usr/bin:/bin";
        for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"}) {
            if (const char* value = std::getenv(keep))
                env[keep] = value;
        }
        return env;
    }
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals != nullptr)
            env[std::string(*entry, static_cast<std::size_t>(equals - *entry))] = equals + 1;
    }
    return env;
}

}  // namespace

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         const ChildSetup& setup) {
    Kill();
    exitStatus_.reset();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (setup.outputDescriptor >= 0) {
        posix_spawn_file_actions_adddup2(&actions, setup.outputDescriptor, STDOUT_FILENO);
    } else if (!setup.outputPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, setup.outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (setup.errorDescriptor >= 0) {
        posix_spawn_file_actions_adddup2(&actions, setup.errorDescriptor, STDERR_FILENO);
    } else if (!setup.errorPath.empty() && setup.errorPath == setup.outputPath) {
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    } else if (!setup.errorPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, setup.errorPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }

    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::map<std::string, std::string> env = StartingEnvironment(setup.minimalEnvironment);
    for (const auto& [name, value] : setup.env) {
        if (value) {
            env[name] = *value;
        } else {
            env.erase(name);
        }
    }
    std::vector<std::string> envStore;
    for (const auto& [name, value] : env)
        envStore.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    started_ = Clock::now();
    const int rc =
        ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        pid_ = -1;
    return rc == 0;
}

bool ChildProcess::Running() {
    Reap();
    return pid_ > 0;
}

void ChildProcess::Signal(int signal) {
    if (pid_ > 0)
        ::kill(pid_, signal);
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (auto status = Reap())
            return status;
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ChildProcess::Kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

std::optional<int> ChildProcess::Reap() {
    if (pid_ <= 0)
        return exitStatus_;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_)
        return std::nullopt;
    pid_ = -1;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exitStatus_;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         ChildSetup setup, std::chrono::milliseconds limit) {
    // The output goes to files rather than pipes: a process the child leaves behind may keep
    // its output open, which would hold up a reader of a pipe but not this.
    TempDir folder("tqv-run");
    setup.outputPath = folder / "output";
    setup.errorPath = folder / "errors";
    setup.outputDescriptor = -1;
    setup.errorDescriptor = -1;
    ProcessResult result;
    ChildProcess child;
    if (!child.Start(program, args, setup))
        return result;
    if (auto status = child.WaitForExit(limit)) {
        result.finished = true;
        result.exitCode = *status;
    } else {
        child.Kill();
    }
    result.output = ReadFile(setup.outputPath);
    result.errors = ReadFile(setup.errorPath);
    return result;
}

}  // namespace tqv::test
