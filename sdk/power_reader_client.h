// Package power from the power reader (power-reader/), for users who may not read the energy
// counters themselves. One question per connection, answered at once; the library asks at most
// twice a second, and each wait is bounded, so a reader that is gone or stuck costs a monitor
// cycle no more than kAnswerTimeoutMs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/machine.h"

namespace tqv::sdk {

// The reader's answers, shared by the package power sources of one machine.
class PowerReaderClient {
  public:
    static constexpr int kAnswerTimeoutMs = 200;
    // The first question also starts the reader (socket activation), which may take longer.
    static constexpr int kFirstAnswerTimeoutMs = 1000;
    static constexpr std::int64_t kMinAskIntervalUs = 500000;
    // After a question that got no answer, the next waits this long: a reader that is stuck or
    // gone costs one bounded wait, not one every monitor cycle.
    static constexpr std::int64_t kRetryAfterUs = 10000000;

    explicit PowerReaderClient(std::string socketPath) : socketPath_(std::move(socketPath)) {}

    // Asks once, waiting at most `timeoutMs`: the answer's fields, or nothing (no reader, a
    // refusal, "busy", a malformed or late answer).
    std::optional<std::vector<std::optional<double>>> Ask(int timeoutMs) const;

    // Whether the reader listens at all: the first question, asked at discovery.
    bool Reachable();

    // Zone `zone`'s power for the sample `context`: asked anew at most every kMinAskIntervalUs
    // (the reader's value changes once a second), the last answer otherwise; nothing while the
    // reader does not answer.
    std::optional<double> ZoneWatts(std::size_t zone, const ReadContext& context);

  private:
    std::string socketPath_;
    std::optional<std::vector<std::optional<double>>> answer_;
    bool asked_ = false;
    std::int64_t askedUs_ = 0;
};

// One package's power, as the reader answers it.
class ReaderPowerSource : public Source {
  public:
    ReaderPowerSource(std::shared_ptr<PowerReaderClient> client, std::size_t zone)
        : client_(std::move(client)), zone_(zone) {}
    std::optional<double> Read(const ReadContext& context) override {
        return client_->ZoneWatts(zone_, context);
    }

  private:
    std::shared_ptr<PowerReaderClient> client_;
    std::size_t zone_;
};

}  // namespace tqv::sdk
