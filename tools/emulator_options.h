// The display emulator's settings from its command line, and the frame constants it checks.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace emulator {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kFrameSize = 18;
constexpr std::uint8_t kHeader = 0xC5;
constexpr std::uint8_t kTrailer = 0x01;
constexpr std::size_t kHidSize = 65;

struct Options {
    Bytes answer{0x5C};
    bool silent = false;
    int answerDelayMs = 0;
    long long hangupAfter = -1;
    bool busy = false;
    std::string link;
    int idleExitMs = -1;
    int frameGapMs = 200;
    bool decodeHid = false;
    std::vector<std::string> hidReports;
};

}  // namespace emulator
