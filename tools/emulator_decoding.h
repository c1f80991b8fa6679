// The display emulator's decoding: serial frames checked and printed one line each, HID reports
// given as hex decoded. Nothing here touches a terminal or a process.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/emulator_options.h"

namespace emulator {

// One line to standard output, flushed at once.
void PrintLine(const std::string& line);

std::string Hex(const std::uint8_t* data, std::size_t size);
std::string Hex(const Bytes& bytes);

// Hex text to bytes; blanks, ':' and a "0x" before a byte are allowed. Nothing on a stray
// character or an odd digit count.
std::optional<Bytes> ParseHex(std::string_view text);

enum class Verdict { Handshake, Ok, Bad };

struct Decoded {
    Verdict verdict;
    std::string line;
};

// Checks one complete 18-byte frame that starts with the header byte.
Decoded DecodeFrame(const std::uint8_t* b);

// Splits the received byte stream into frames. A frame starts at a header byte and is 18 bytes
// long; bytes before a header are reported as one BAD line, a frame that fails its checks is
// reported and the search for the next header resumes inside it, and a frame whose remaining
// bytes do not come within the frame gap is reported as short.
class FrameReader {
  public:
    explicit FrameReader(const Options& options) : options_(options) {}

    // Returns true for each handshake seen, so the caller can answer it.
    void Feed(std::uint8_t byte, Clock::time_point now, std::vector<std::string>& handshakes) {
        lastByte_ = now;
        if (pending_.empty() && byte != kHeader) {
            garbage_.push_back(byte);
            return;
        }
        FlushGarbage();
        pending_.push_back(byte);
        if (pending_.size() == kFrameSize)
            Check(handshakes);
    }

    // Reports a partial frame (or stray bytes) that the gap has made stale.
    void Expire(Clock::time_point now) {
        if (!HasPartial() || now < lastByte_ + std::chrono::milliseconds(options_.frameGapMs)) {
            return;
        }
        FlushGarbage();
        if (!pending_.empty()) {
            PrintLine("BAD reason=short raw=" + Hex(pending_));
            pending_.clear();
        }
    }

    // Reports whatever is left, at exit.
    void Finish() {
        FlushGarbage();
        if (!pending_.empty())
            PrintLine("BAD reason=short raw=" + Hex(pending_));
        pending_.clear();
    }

    bool HasPartial() const { return !pending_.empty() || !garbage_.empty(); }
    Clock::time_point GapDeadline() const {
        return lastByte_ + std::chrono::milliseconds(options_.frameGapMs);
    }

  private:
    void FlushGarbage() {
        if (garbage_.empty())
            return;
        PrintLine("BAD reason=header raw=" + Hex(garbage_));
        garbage_.clear();
    }

    void Check(std::vector<std::string>& handshakes) {
        Decoded d = DecodeFrame(pending_.data());
        if (d.verdict == Verdict::Bad) {
            PrintLine(d.line);
            // Resume at the next header byte inside the rejected frame, if any.
            const auto next = std::find(pending_.begin() + 1, pending_.end(), kHeader);
            pending_.erase(pending_.begin(), next);
            if (pending_.size() == kFrameSize)
                Check(handshakes);
            return;
        }
        const std::string raw = " raw=" + Hex(pending_);
        pending_.clear();
        if (d.verdict == Verdict::Handshake) {
            std::string answer = options_.silent || options_.answer.empty() ? std::string("none")
                                                                            : Hex(options_.answer);
            PrintLine(d.line + " answer=" + answer + raw);
            handshakes.push_back(answer);
            return;
        }
        PrintLine(d.line);
    }

    const Options& options_;
    Bytes pending_;
    Bytes garbage_;
    Clock::time_point lastByte_{};
};

// Decodes one HID report given as hex and prints its line; false (after a BAD line) when it is
// not a valid report.
bool DecodeHid(std::string_view text);

// --decode-hid: the reports on the command line, else one per line of standard input. The exit
// status: 0 when every report was valid.
int RunHidDecoder(const Options& options);

}  // namespace emulator
