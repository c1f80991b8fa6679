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
    // Sequentially consistent, like the reader's first look: a reader that starts taking after
    // announcing it (FrameBridge::SetReceiving) either finds this frame or is seen by the writer.
    const unsigned previous = middle_.exchange(back_ | kFresh, std::memory_order_seq_cst);
    back_ = previous & kIndexMask;
}

bool LatestFrame::Take(MonitorFrame& out) {
    if ((middle_.load(std::memory_order_seq_cst) & kFresh) == 0)
        return false;
    const unsigned previous = middle_.exchange(front_, std::memory_order_acq_rel);
    front_ = previous & kIndexMask;
    out = slots_[front_];
    return true;
}

FrameBridge::FrameBridge(std::function<void(const MonitorFrame&)> sink, QObject* parent)
    : QObject(parent), sink_(std::move(sink)) {
    if (wake_.IsOpen()) {
        notifier_ = std::make_unique<QSocketNotifier>(wake_.Descriptor(), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
            wake_.Take();
            Deliver();
        });
    } else {
        // Without a descriptor (none left to open), a posted event does the waking.
        FrameEventType();
    }
}

FrameBridge::~FrameBridge() = default;

void FrameBridge::ShowFrame(const MonitorFrame& frame) {
    latest_.Publish(frame);
    if (!receiving_.load(std::memory_order_seq_cst))
        return;  // kept for the moment the page is shown
    if (pending_.exchange(true, std::memory_order_acq_rel))
        return;
    wakeUps_.fetch_add(1, std::memory_order_relaxed);
    if (wake_.IsOpen())
        wake_.Notify();
    else
        QCoreApplication::postEvent(this, new QEvent(FrameEventType()));
}

void FrameBridge::SetReceiving(bool receiving) {
    receiving_.store(receiving, std::memory_order_seq_cst);
    if (receiving)
        Deliver();
}

void FrameBridge::customEvent(QEvent* event) {
    if (event->type() == FrameEventType())
        Deliver();
    else
        QObject::customEvent(event);
}

void FrameBridge::Deliver() {
    // Cleared before the frame is taken: a frame published after this point wakes again.
    pending_.store(false, std::memory_order_release);
    MonitorFrame frame;
    if (latest_.Take(frame) && sink_)
        sink_(frame);
}

}  // namespace tqv
