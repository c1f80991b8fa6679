// Test helper: a serial display that stopped reading, as a pseudo-terminal shows it. Open it on
// the terminal side of the display's pseudo-terminal before the program opens the port (the
// program's exclusive open keeps later openers out), stop the display's process (SIGSTOP), then
// Fill(): the line's buffer is then full and every write of the program waits.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

namespace tqv::test {

class StalledLine {
  public:
    explicit StalledLine(const std::string& terminalPath)
        : fd_(::open(terminalPath.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
    ~StalledLine() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    StalledLine(const StalledLine&) = delete;
    StalledLine& operator=(const StalledLine&) = delete;

    bool ok() const { return fd_ >= 0; }

    // Writes filler until the line takes no more; the bytes it took (at most 4 MB). The kernel
    // keeps a line's bytes in buffers of several sizes, so one that refuses a large write may
    // still take a small one, and it moves bytes on to the reader's side a moment after they
    // were written, which makes room again: the line counts as full once it has taken not even
    // a single byte for 100 ms.
    std::size_t Fill() {
        const std::vector<char> chunk(4096, 0);
        std::size_t total = 0;
        int idle = 0;
        while (fd_ >= 0 && total < (std::size_t{4} << 20) && idle < 5) {
            std::size_t round = 0;
            for (std::size_t size :
                 {std::size_t{4096}, std::size_t{256}, std::size_t{16}, std::size_t{1}}) {
                for (;;) {
                    const ssize_t n = ::write(fd_, chunk.data(), size);
                    if (n > 0) {
                        round += static_cast<std::size_t>(n);
                        continue;
                    }
                    if (n < 0 && errno == EINTR)
                        continue;
                    break;
                }
            }
            total += round;
            idle = round == 0 ? idle + 1 : 0;
            ::usleep(20000);
        }
        return total;
    }

  private:
    int fd_;
};

}  // namespace tqv::test
