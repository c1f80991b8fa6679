// Test helper: a monitor view that records every cycle the worker shows it, as the record and as
// the monitor page's frame of it, with the moment it came, and that can hold the worker inside
// its cycle.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "monitor/monitor_frame.h"
#include "monitor/monitor_view.h"

namespace tqv::test {

class RecordingView : public MonitorView {
  public:
    using Clock = std::chrono::steady_clock;

    void ShowCycle(const CycleRecord& record) override {
        std::unique_lock lock(mutex_);
        shownAt.push_back(Clock::now());
        records.push_back(record);
        frames.push_back(ComputeMonitorFrame(record.readings, record.unit));
        released_.wait(lock, [&] { return !holding; });
    }

    void ShowDisplayState(const std::string& state) override {
        std::lock_guard lock(mutex_);
        states.push_back(state);
    }

    // Makes the next ShowCycle wait (on the worker's thread) until Release.
    void Hold() {
        std::lock_guard lock(mutex_);
        holding = true;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            holding = false;
        }
        released_.notify_all();
    }

    // Runs `f` on the recording with the view's lock held.
    template <typename F>
    auto With(F f) {
        std::lock_guard lock(mutex_);
        return f(*this);
    }

    std::vector<Clock::time_point> shownAt;
    std::vector<CycleRecord> records;
    std::vector<MonitorFrame> frames;
    std::vector<std::string> states;
    bool holding = false;

  private:
    std::mutex mutex_;
    std::condition_variable released_;
};

}  // namespace tqv::test
