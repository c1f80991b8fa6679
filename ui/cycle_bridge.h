// The window's view for the monitor worker: the worker hands it one cycle record per cycle on its
// own thread, and the monitor page receives the newest record on the user-interface thread.
//
// The worker never waits here. It writes the record into a triple buffer (three slots, the newest
// one published by one atomic exchange) and wakes the user-interface thread only when no wake-up
// is pending, through a descriptor the event loop watches (one non-blocking write). However
// slowly the user-interface thread runs, or while it waits for the worker to stop, the worker
// neither blocks nor piles anything up: at most one wake-up per cycle, at most one pending, and
// the record delivered is always the newest. No object of the event loop crosses the threads.
//
// While nothing is shown (the window hidden in the tray, the page behind the other page) the
// worker does not wake the user-interface thread at all; the newest record is delivered the
// moment the page is shown again, so what the page shows is never older than the last cycle.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "monitor/monitor_view.h"
#include "platform/wake_event.h"

namespace tqv {

// The newest of a stream of cycle records, passed from one writer thread to one reader thread
// without a lock: neither side ever waits for the other.
class LatestCycle {
  public:
    // Writer: makes `record` the newest.
    void Publish(const CycleRecord& record);
    // Reader: the newest record into `out` when one came since the last Take; false otherwise.
    bool Take(CycleRecord& out);

  private:
    static constexpr unsigned kIndexMask = 3u;
    static constexpr unsigned kFresh = 4u;

    std::array<CycleRecord, 3> slots_{};
    unsigned back_ = 0;                // the writer's slot
    unsigned front_ = 1;               // the reader's slot
    std::atomic<unsigned> middle_{2};  // the slot between them, with kFresh when unread
};

class CycleBridge : public QObject, public MonitorView {
  public:
    // `sink` receives each delivered record on the thread this object is made on (the
    // user-interface thread).
    explicit CycleBridge(std::function<void(const CycleRecord&)> sink, QObject* parent = nullptr);
    ~CycleBridge() override;

    // The worker's side: copies the record and wakes the user-interface thread unless a wake-up
    // is already pending.
    void ShowCycle(const CycleRecord& record) override;
    // The worker's side: posts the state to `onDisplayState` on the user-interface thread.
    void ShowDisplayState(const std::string& state) override;
    // Told of each display state on the user-interface thread.
    std::function<void(const QString& state)> onDisplayState;

    // Whether records are delivered as they come (the page is shown) or only kept until then.
    // Turning it on delivers the newest record at once. User-interface thread only.
    void SetReceiving(bool receiving);

    // Wake-ups given so far (for tests and diagnostics).
    std::uint64_t wakeUps() const { return wakeUps_.load(std::memory_order_relaxed); }

  protected:
    void customEvent(QEvent* event) override;

  private:
    void Deliver();

    std::function<void(const CycleRecord&)> sink_;
    LatestCycle latest_;
    std::atomic<bool> pending_{false};
    std::atomic<bool> receiving_{true};
    std::atomic<std::uint64_t> wakeUps_{0};
    platform::WakeEvent wake_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tqv
