// The monitor page's view for the monitor worker: the worker hands it one frame per cycle on its
// own thread, and the page's controls receive the newest frame on the user-interface thread.
//
// The worker never waits here. It writes the frame into a triple buffer (three slots, the newest
// one published by one atomic exchange) and posts an event only when none is pending, so however
// slowly the user-interface thread runs (or while it waits for the worker to stop), the worker
// neither blocks nor piles up events: at most one event per cycle, at most one waiting, and the
// frame delivered is always the newest.
#pragma once

#include <QObject>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "monitor/monitor_frame.h"
#include "monitor/monitor_view.h"

namespace tqv {

// The newest of a stream of frames, passed from one writer thread to one reader thread without a
// lock: neither side ever waits for the other.
class LatestFrame {
  public:
    // Writer: makes `frame` the newest.
    void Publish(const MonitorFrame& frame);
    // Reader: the newest frame into `out` when one came since the last Take; false otherwise.
    bool Take(MonitorFrame& out);

  private:
    static constexpr unsigned kIndexMask = 3u;
    static constexpr unsigned kFresh = 4u;

    std::array<MonitorFrame, 3> slots_{};
    unsigned back_ = 0;                // the writer's slot
    unsigned front_ = 1;               // the reader's slot
    std::atomic<unsigned> middle_{2};  // the slot between them, with kFresh when unread
};

class FrameBridge : public QObject, public MonitorView {
  public:
    // `sink` receives each delivered frame on the thread this object lives on (the
    // user-interface thread).
    explicit FrameBridge(std::function<void(const MonitorFrame&)> sink, QObject* parent = nullptr);
    ~FrameBridge() override;

    // The worker's side: copies the frame and posts one event unless one is already pending.
    void ShowFrame(const MonitorFrame& frame) override;

    // Events posted so far (for tests and diagnostics).
    std::uint64_t postedEvents() const { return posted_.load(std::memory_order_relaxed); }

  protected:
    void customEvent(QEvent* event) override;

  private:
    std::function<void(const MonitorFrame&)> sink_;
    LatestFrame latest_;
    std::atomic<bool> pending_{false};
    std::atomic<std::uint64_t> posted_{0};
};

}  // namespace tqv
