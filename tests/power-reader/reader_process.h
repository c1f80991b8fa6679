// Test helpers for the package power reader: the real executable run on a socket of its own over
// a fixture sysfs tree, and a client that asks it one question the way the sensor library does.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/local_socket.h"
#include "tests/support/child_process.h"
#include "tests/support/wait.h"

namespace tqv::test {

inline const std::string kReaderProgram = TQV_PORTABLE_DIR "/tarquelonvist-power-reader";

// What one connection to the reader gave.
struct ReaderReply {
    bool connected = false;
    std::string text;     // everything the reader sent before it closed the connection
    bool closed = false;  // it closed the connection (rather than leaving us waiting)
};

// Connects to `socketPath`, sends `question` (split at `splitAt` with a pause, when given) and
// reads until the reader closes the connection or `timeout` passes.
inline ReaderReply AskReader(const std::string& socketPath, std::string_view question,
                             std::chrono::milliseconds timeout = std::chrono::seconds(3),
                             std::size_t splitAt = std::string_view::npos) {
    ReaderReply reply;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(),
                std::min(socketPath.size() + 1, sizeof address.sun_path - 1));
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return reply;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return reply;
    }
    reply.connected = true;
    auto sendPart = [fd](std::string_view part) {
        return part.empty() || ::send(fd, part.data(), part.size(), MSG_NOSIGNAL) >= 0;
    };
    if (splitAt < question.size()) {
        sendPart(question.substr(0, splitAt));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sendPart(question.substr(splitAt));
    } else {
        sendPart(question);
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[1024];
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            reply.closed = true;
            break;
        }
        reply.text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return reply;
}

// The reader on `socketPath` over the sysfs tree `sysRoot`, ready once its socket accepts.
inline bool StartReader(ChildProcess& reader, const std::string& sysRoot,
                        const std::string& socketPath, int idleExitSeconds = 60,
                        ChildSetup setup = {}) {
    setup.env["TQV_SYSFS_ROOT"] = sysRoot;
    if (!reader.Start(kReaderProgram,
                      {"--listen", socketPath, "--idle-exit", std::to_string(idleExitSeconds)},
                      setup)) {
        return false;
    }
    return WaitUntil([&] { return platform::LocalSocketAccepts(socketPath); },
                     std::chrono::seconds(10));
}

}  // namespace tqv::test
