/*
 * Asks the power reader over a local stream socket. Each question opens its own nonblocking
 * connection, sends the question once, and collects the answer until the reader closes the
 * connection or a deadline passes. Reachable stores the first answer, and ZoneWatts reuses the
 * stored answer for every zone until the next question is due.
 */
#include "sdk/power_reader_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "power-reader/protocol.h"
#include "sdk/clock.h"

namespace tqv::sdk {
namespace {

// Owns one socket descriptor and closes it on destruction; fd_ stays -1 when the path does not fit
// or the connect fails.
class Connection {
  public:
    explicit Connection(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path must leave a byte for the terminating NUL, which the copy of size + 1 includes.
        if (path.empty() || path.size() >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // A local connect succeeds or fails at once (EAGAIN when the queue is full).
        if (fd_ >= 0 &&
            ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            Close();
        }
    }
    ~Connection() { Close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

  private:
    void Close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

}  // namespace

std::optional<std::vector<std::optional<double>>> PowerReaderClient::Ask(int timeoutMs) const {
    Connection connection(socketPath_);
    if (!connection.IsOpen())
        return std::nullopt;
    const auto& question = power::kQuestion;
    ssize_t sent;
    do {
        sent = ::send(connection.fd(), question.data(), question.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(question.size()))
        return std::nullopt;

    // One deadline bounds the whole wait, so repeated wakeups cannot stretch it past timeoutMs.
    const std::int64_t deadline = RealMonotonicUs() + std::int64_t{timeoutMs} * 1000;
    std::string answer;
    char buffer[power::kMaxAnswerBytes];
    for (;;) {
        const std::int64_t left = deadline - RealMonotonicUs();
        if (left <= 0)
            return std::nullopt;
        pollfd pfd{connection.fd(), POLLIN, 0};
        // Rounds up to whole milliseconds: 1500 µs left waits 2 ms, and 1 µs left waits 1 ms
        // rather than 0.
        int ready = ::poll(&pfd, 1, static_cast<int>((left + 999) / 1000));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        ssize_t got = ::recv(connection.fd(), buffer, sizeof buffer, 0);
        // A spurious wakeup goes back to the deadline check instead of failing.
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;  // the reader closes the connection after its one line
        answer.append(buffer, static_cast<std::size_t>(got));
        if (answer.size() > power::kMaxAnswerBytes)
            return std::nullopt;
    }
    return power::ParseAnswer(answer);
}

bool PowerReaderClient::Reachable() {
    // The reader answers, even if only "-" while its first window runs.
    answer_ = Ask(kFirstAnswerTimeoutMs);
    return answer_.has_value();
}

std::optional<double> PowerReaderClient::ZoneWatts(std::size_t zone, const ReadContext& context) {
    // After an answer the next question is due in 0.5 s; after a failure, in 10 s.
    const std::int64_t interval = answer_ ? kMinAskIntervalUs : kRetryAfterUs;
    // A clock reading earlier than the last question also asks anew.
    if (!asked_ || context.nowUs - askedUs_ >= interval || context.nowUs < askedUs_) {
        answer_ = Ask(kAnswerTimeoutMs);
        asked_ = true;
        askedUs_ = context.nowUs;
    }
    // A zone past the answer's fields gives nothing.
    if (!answer_ || zone >= answer_->size())
        return std::nullopt;
    return (*answer_)[zone];
}

}  // namespace tqv::sdk
