#include "ui/frame_bridge.h"

#include <QCoreApplication>
#include <QEvent>

namespace tqv {
namespace {

QEvent::Type FrameEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace

void LatestFrame::Publish(const MonitorFrame& frame) {
    slots_[back_] = frame;
    const unsigned previous = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel);
    back_ = previous & kIndexMask;
}

bool LatestFrame::Take(MonitorFrame& out) {
    if ((middle_.load(std::memory_order_acquire) & kFresh) == 0)
        return false;
    const unsigned previous = middle_.exchange(front_, std::memory_order_acq_rel);
    front_ = previous & kIndexMask;
    out = slots_[front_];
    return true;
}

FrameBridge::FrameBridge(std::function<void(const MonitorFrame&)> sink, QObject* parent)
    : QObject(parent), sink_(std::move(sink)) {
    FrameEventType();  // registered here, on the user-interface thread, before any worker runs
}

FrameBridge::~FrameBridge() = default;

void FrameBridge::ShowFrame(const MonitorFrame& frame) {
    latest_.Publish(frame);
    if (!pending_.exchange(true, std::memory_order_acq_rel)) {
        posted_.fetch_add(1, std::memory_order_relaxed);
        QCoreApplication::postEvent(this, new QEvent(FrameEventType()));
    }
}

void FrameBridge::customEvent(QEvent* event) {
    if (event->type() != FrameEventType()) {
        QObject::customEvent(event);
        return;
    }
    // Cleared before the frame is taken: a frame published after this point posts a new event.
    pending_.store(false, std::memory_order_release);
    MonitorFrame frame;
    if (latest_.Take(frame) && sink_)
        sink_(frame);
}

}  // namespace tqv
