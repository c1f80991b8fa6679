#include "platform/stop_flag.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace tqv::platform {

StopFlag::StopFlag() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopFlag::~StopFlag() {
    if (fd_ >= 0)
        ::close(fd_);
}

void StopFlag::Request() {
    if (requested_.exchange(true))
        return;
    if (fd_ >= 0) {
        // Never read back: the counter stays above zero, so the descriptor stays readable.
        const std::uint64_t one = 1;
        (void)!::write(fd_, &one, sizeof one);
    }
}

}  // namespace tqv::platform
