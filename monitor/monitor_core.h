// The monitor core: everything the hardware monitor page owns besides drawing. The serial
// display link and its `serialPresent` flag, the rotation settings, the HID display handle, the
// start of the monitor worker two seconds after creation, and the stop sequence.
//
// Threads: the owner's thread (the user-interface thread, or the headless service's main
// thread) creates the core, hands it settings, asks for rebuilds of the link and forgets the HID
// display on device changes; the monitor worker reads the sensors and feeds the display once a
// second; the device-event thread rebuilds the link when a display arrives; the rebuild thread
// runs the rebuilds the owner asks for with RequestRebuild, so that the owner never waits for
// port probing. The link is guarded by its own mutex, the HID handle and the rotation settings
// by theirs, so the threads never overlap on any of them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/device_events.h"
#include "device/device_link.h"
#include "device/hid_display.h"
#include "device/rotation.h"
#include "monitor/monitor_view.h"
#include "platform/hotplug.h"
#include "platform/sleep_watch.h"
#include "platform/wakeable_sleep.h"
#include "settings/display_settings.h"

namespace tqv {

class SensorHub;

// The worker's pace. The defaults are the program's; tests may shorten them.
struct MonitorTiming {
    // The worker's first cycle begins this long after the core is created.
    std::chrono::milliseconds startDelay{2000};
    // The pause after each cycle.
    std::chrono::milliseconds cycleSleep{1000};
    // How long the stop sequence waits for the worker.
    std::chrono::milliseconds stopWait{5000};
    // The least time from the end of one requested rebuild to the start of the next, so that a
    // stream of requests leaves the worker's frames their turn on the link.
    std::chrono::milliseconds rebuildGap{1000};
    // While one of the ten values has no sensor, the sensors are looked for again this long
    // after the first cycle that missed it, then after twice that, and so on up to
    // sensorSearchMax, for as long as a value is missing.
    std::chrono::milliseconds sensorSearchFirst{2000};
    std::chrono::milliseconds sensorSearchMax{60000};
    // The least time between two looks, whatever asks for them (the timer, device events).
    std::chrono::milliseconds sensorSearchGap{2000};
    // The time the machine has spent asleep, as the worker's clock check reads it.
    std::chrono::nanoseconds (*timeAsleep)() = platform::TimeAsleepSinceBoot;
};

class MonitorCore {
  public:
    using Clock = std::chrono::steady_clock;

    explicit MonitorCore(MonitorTiming timing = {});
    ~MonitorCore();
    MonitorCore(const MonitorCore&) = delete;
    MonitorCore& operator=(const MonitorCore&) = delete;

    // Stores the readings source and opens the serial link (`serialPresent` cleared, then set to
    // the result). `extraPorts` are probed after the discovered ports on every rebuild.
    void InitMonitorPage(SensorHub* hub, std::vector<std::string> extraPorts = {});

    // Starts following the kernel's device events on a thread of their own (after
    // InitMonitorPage). False when they cannot be followed; the link is then rebuilt only at
    // start-up and by RebuildSerialLink.
    bool StartHotplug();

    // The rotation's settings (the unit is set through SetTemperatureUnit).
    void ApplyDisplaySettings(const DisplaySettings& settings);
    void SetTemperatureUnit(std::uint8_t unit);

    // Where the worker shows each cycle's record; null shows nothing. May be changed at any time
    // from any thread: once it returns, the previous view is no longer called, so a view may
    // take itself away before it goes.
    void SetView(MonitorView* view);

    // Arms the start: the worker's first cycle begins two seconds after the core was created,
    // or at once when that moment has already passed. Called once the owner has finished its
    // initialisation, so that everything the worker reads is in place.
    void Start();

    // The rebuild of the serial link, on the calling thread: it lists, opens and probes the
    // ports (about 100 ms per port that does not answer) while the worker's frames wait. For
    // start-up; a thread that must not wait uses RequestRebuild.
    bool RebuildSerialLink();

    // Asks for a rebuild of the serial link (after InitMonitorPage) and returns at once; it never
    // waits for port probing or for the link. The rebuild runs on the core's rebuild thread
    // (started by the first request):
    //  - requests coalesce: any number of them made before a rebuild starts give that one
    //    rebuild; those made while it runs give one more after it;
    //  - rebuilds are paced: the next starts at least MonitorTiming::rebuildGap after the end
    //    of the previous one, so an endless stream of requests still leaves the worker its
    //    frames;
    //  - a stop wins: Stop() drops a pending rebuild, and requests made once Stop() has begun
    //    are ignored; only a rebuild already under way is finished.
    // Safe to call from any thread, as often as wanted (the headless main loop on each SIGUSR1,
    // the window's rebuild command on the user-interface thread).
    void RequestRebuild();

    // Rebuilds run by the rebuild thread so far; for tests and diagnostics.
    std::uint64_t RequestedRebuildCount() const { return requestedRebuilds_.load(); }

    // One device-interface notification (after InitMonitorPage): the serial display's arrival
    // rebuilds the link; the HID display's removal forgets its handle so the next cycle opens it
    // afresh; nothing else acts. True when it acted.
    bool OnDeviceChange(const DeviceChange& change);

    // Sleep and wake (driven by platform::SleepWatch, or by the clock; see SetWakeByClock).
    // PrepareForSleep, on any thread: the serial displays get DisplayOff (bounded by one frame
    // write's bound), and the worker feeds no display until the wake. AfterWake, on any thread,
    // returns at once: the worker wakes early and, before its next cycle, probes the ports again
    // (the handshake), forgets the HID display so that it is opened afresh, starts the rotation
    // over and looks for the sensors again; that cycle's value goes out at once.
    void PrepareForSleep();
    void AfterWake();
    // Whether the worker also notices a wake by the clock: the time the machine spent asleep
    // (platform::TimeAsleepSinceBoot) grew by more than two seconds across a cycle. On until the
    // owner follows logind.
    void SetWakeByClock(bool on) { wakeByClock_.store(on); }
    // Wakes handled so far; for tests and diagnostics.
    std::uint64_t WakeCount() const { return wakes_.load(); }

    // Sensors that may have come (removal false) or gone (true): the worker looks for the
    // sensors again before its next cycle (a coming one only while a value is missing), at most
    // once per MonitorTiming::sensorSearchGap. Any thread; returns at once. The device-event
    // thread calls it for the kernel's events of sensor devices.
    void OnSensorDevicesChanged(bool removal);
    // One kernel event, as the device-event thread handles it; for tests (not while that thread
    // runs).
    void OnUevent(const platform::Uevent& event);

    // The stop sequence: wakes a frame write or rebuild that waits for a stalled display (it
    // fails at once), ends the device-event thread and the rebuild thread (dropping a pending
    // rebuild), clears the run flag, wakes the worker from its sleep and waits up to five seconds
    // for it; then shuts the HID library down and closes the serial ports. Returns false when the
    // worker did not end in time; it is then left behind (detached) together with the link and the
    // HID library it may still be using, and the caller should end the process. A worker that ended
    // leaves DisplayOff as the serial displays' last frame, sent only to those that take it at
    // once (a display that stopped reading is not waited for). Idempotent.
    bool Stop();

    bool SerialPresent() const { return serialPresent_.load(); }
    // True once a started worker has returned.
    bool WorkerFinished();
    // Completed worker cycles; for tests and diagnostics.
    std::uint64_t CycleCount() const { return cycles_.load(); }

  private:
    void MonitorThreadProc();
    void RebuildThreadProc();
    // Ends the rebuild thread: drops a pending request, refuses new ones, waits for a rebuild
    // under way to finish.
    void StopRebuilds();
    void RunCycle();
    // Tells the view what the cycle fed when that changed (worker only).
    void ReportDisplayState();
    // Before a cycle: the steps after a wake, and the look for sensors when one is due.
    void BeforeCycle();
    // After a cycle: the schedule of looks for missing sensors.
    void AfterCycle();
    // Sleeps until `deadline` or until the run flag is cleared. False when it was cleared.
    bool SleepUntil(Clock::time_point deadline);

    const MonitorTiming timing_;
    const Clock::time_point created_;
    SensorHub* hub_ = nullptr;
    // Held while the worker calls the view (which never waits) and while it is changed.
    std::mutex viewMutex_;
    MonitorView* view_ = nullptr;
    std::vector<std::string> extraPorts_;

    DeviceLink link_;
    std::atomic<bool> serialPresent_{false};
    std::atomic<std::uint8_t> unit_{0};
    DisplayRotation rotation_;
    HidDisplay hid_;
    std::unique_ptr<DeviceWatcher> watcher_;

    std::atomic<bool> run_{true};
    // The worker's pause between cycles, cut short by the stop sequence.
    platform::WakeableSleep pause_;
    std::mutex stateMutex_;
    std::condition_variable wake_;
    bool workerDone_ = false;
    std::thread worker_;
    bool workerStarted_ = false;
    bool stopped_ = false;
    bool abandoned_ = false;
    std::atomic<std::uint64_t> cycles_{0};
    // What the view was last told the monitor feeds (worker only): 0 nothing yet, 1 no display,
    // 2 the HID display, 3 the serial display on displayPort_.
    int displayKind_ = 0;
    std::string displayPort_;

    std::mutex rebuildMutex_;
    std::condition_variable rebuildWake_;
    bool rebuildPending_ = false;
    bool rebuildsEnded_ = false;
    std::thread rebuilder_;
    std::atomic<std::uint64_t> requestedRebuilds_{0};

    // Sleep and wake. The worker feeds a display only with feedMutex_ held and asleep_ clear.
    std::mutex feedMutex_;
    bool asleep_ = false;
    std::atomic<bool> wakePending_{false};
    std::atomic<bool> wakeByClock_{true};
    std::atomic<std::uint64_t> wakes_{0};
    platform::ClockGapWatch clockGap_;  // the worker's

    // The look for sensors: asked for by device events; scheduled by the worker.
    std::atomic<bool> sensorsCame_{false};
    std::atomic<bool> sensorsWent_{false};
    std::chrono::milliseconds searchBackoff_{0};  // 0: no value missing
    Clock::time_point nextSearch_{};
    Clock::time_point lastSearch_{};
    bool searched_ = false;
};

}  // namespace tqv
