// One running instance per user session, and the wake-up knock a second start sends to it.
//
// The mark is an advisory lock on a file in a folder that only the user can enter: the kernel
// drops it when the process ends in any way (including kill -9), so a start after a crash runs
// as a first instance. The wake-up channel is a Unix datagram socket beside it; a second start
// sends the wake-up text "TARQUELONVIST.exe" in one datagram and ends without waiting for an
// answer. A knock may also name the page the window should show, on a line of its own after the
// text ("TARQUELONVIST.exe\npage=display-settings\n"); an instance that knows no pages reads
// such a knock as a plain one. Datagrams need no connection, so the first instance takes knocks
// without ever waiting for a knocker: a flood of connections that send nothing cannot hold it up.
//
// The folder is the user's runtime folder ($XDG_RUNTIME_DIR). Where that is not set (su, cron,
// ssh), it is "<TMPDIR or /tmp>/tarquelonvist-<uid>", made here with mode 0700 or found owned by
// the user with mode 0700; anyone can make that name first, so when another user holds it (or
// it is open to others) the folder is "<XDG_CACHE_HOME or ~/.cache>/tarquelonvist/run-<host>" in
// the user's own home (the host's name keeps machines that share a home apart). Two starts of
// one user therefore always agree on the folder, and no other user can occupy it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tqv::platform {

class SingleInstance {
  public:
    // `folder` overrides the folder (tests); empty chooses it as above. `session` separates
    // sessions of one user; empty means $XDG_SESSION_ID, or "default".
    explicit SingleInstance(std::string folder = {}, std::string session = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Role { First, Second, Failed };

    // Takes the mark. First: this process is the instance and listens for wake-ups. Second:
    // another instance holds the mark. Failed: neither could be established (no private folder,
    // a lock file that cannot be opened); FailureReason() says why.
    Role Acquire();

    // After Acquire returned Failed: one line (no line end) that tells the user why, naming the
    // folders that were tried.
    const std::string& FailureReason() const { return failure_; }

    // For a second instance: knocks on the first instance's channel, asking for `page` when it
    // is not empty (a name of lower-case letters, digits and '-', at most kMaxPageLength
    // characters; another name is not sent). True when delivered. Never waits for the first
    // instance.
    bool WakeFirstInstance(std::string_view page = {});

    // Gives the instance up: closes and removes the wake-up socket, removes the lock file while
    // it is still held and lets the lock go. Idempotent; the destructor does it too.
    void Release();

    // For the first instance: a descriptor that becomes readable when a second start knocks.
    int WakeDescriptor() const { return listenFd_; }

    // Takes the knocks that have arrived, without ever blocking; true when at least one carried
    // the wake-up text. Anything else is dropped. Bounded: under a flood it takes a batch and
    // leaves the rest for the next call (the descriptor stays readable). With `page`, it is set
    // to the page the last knock that named one asked for, and emptied when none did; a page
    // line that is cut short or not a plain name counts as none.
    bool TakeWakeUps(std::string* page = nullptr);

    static constexpr const char* kWakeUpText = "TARQUELONVIST.exe";
    static constexpr std::size_t kMaxPageLength = 32;

  private:
    std::string lockPath_;
    std::string socketPath_;
    std::string failure_;
    int lockFd_ = -1;
    int listenFd_ = -1;
};

// A program's start: Acquire, and when this process is not to run, the status it ends with: 1
// when no instance could be established (the reason is on standard error), 0 after knocking on
// the running instance, asking for `page` when not empty. Nothing when this process is the
// instance.
std::optional<int> BecomeTheInstance(SingleInstance& instance, std::string_view page);

}  // namespace tqv::platform
