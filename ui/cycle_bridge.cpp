#include "ui/cycle_bridge.h"

#include <QCoreApplication>
#include <QEvent>

namespace tqv {
namespace {

QEvent::Type CycleEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace

void LatestCycle::Publish(const CycleRecord& record) {
    slots_[back_] = record;
    // Sequentially consistent, like the reader's first look: a reader that starts taking after
    // announcing it (CycleBridge::SetReceiving) either finds this record or is seen by the writer.
    const unsigned previous = middle_.exchange(back_ | kFresh, std::memory_order_seq_cst);
    back_ = previous & kIndexMask;
}

bool LatestCycle::Take(CycleRecord& out) {
    if ((middle_.load(std::memory_order_seq_cst) & kFresh) == 0)
        return false;
    const unsigned previous = middle_.exchange(front_, std::memory_order_acq_rel);
    front_ = previous & kIndexMask;
    out = slots_[front_];
    return true;
}

CycleBridge::CycleBridge(std::function<void(const CycleRecord&)> sink, QObject* parent)
    : QObject(parent), sink_(std::move(sink)) {
    if (wake_.IsOpen()) {
        notifier_ = std::make_unique<QSocketNotifier>(wake_.Descriptor(), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
            wake_.Take();
            Deliver();
        });
    } else {
        // Without a descriptor (none left to open), a posted event does the waking.
        CycleEventType();
    }
}

CycleBridge::~CycleBridge() = default;

void CycleBridge::ShowCycle(const CycleRecord& record) {
    latest_.Publish(record);
    if (!receiving_.load(std::memory_order_seq_cst))
        return;  // kept for the moment the page is shown
    if (pending_.exchange(true, std::memory_order_acq_rel))
        return;
    wakeUps_.fetch_add(1, std::memory_order_relaxed);
    if (wake_.IsOpen())
        wake_.Notify();
    else
        QCoreApplication::postEvent(this, new QEvent(CycleEventType()));
}

void CycleBridge::ShowDisplayState(const std::string& state) {
    QMetaObject::invokeMethod(
        this,
        [this, text = QString::fromStdString(state)] {
            if (onDisplayState)
                onDisplayState(text);
        },
        Qt::QueuedConnection);
}

void CycleBridge::SetReceiving(bool receiving) {
    receiving_.store(receiving, std::memory_order_seq_cst);
    if (receiving)
        Deliver();
}

void CycleBridge::customEvent(QEvent* event) {
    if (event->type() == CycleEventType())
        Deliver();
    else
        QObject::customEvent(event);
}

void CycleBridge::Deliver() {
    // Cleared before the record is taken: a record published after this point wakes again.
    pending_.store(false, std::memory_order_release);
    CycleRecord record;
    if (latest_.Take(record) && sink_)
        sink_(record);
}

}  // namespace tqv
