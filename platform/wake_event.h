// A wake-up that one thread gives another through a descriptor: any thread may Notify without
// ever blocking, and the owner's event loop, watching the descriptor, wakes and Takes it. Many
// notifications before a Take are one wake-up. The descriptor carries no data: whatever the
// waking thread hands over travels in memory the two threads synchronise themselves.
#pragma once

namespace tqv::platform {

class WakeEvent {
  public:
    // Opens the descriptor; IsOpen() tells whether that worked.
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Readable while a notification is pending; -1 when not open.
    int Descriptor() const { return fd_; }

    // Makes the descriptor readable. Any thread; never blocks.
    void Notify();
    // Clears the pending notifications; true when there was one.
    bool Take();

  private:
    int fd_ = -1;
};

}  // namespace tqv::platform
