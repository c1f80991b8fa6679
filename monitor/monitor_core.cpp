#include "monitor/monitor_core.h"

#include <system_error>

#include "device/serial_frame.h"
#include "device/serial_link.h"
#include "sdk/sdk_interface.h"
#include "sensors/sensor_hub.h"

namespace tqv {

MonitorCore::MonitorCore(MonitorTiming timing) : timing_(timing), created_(Clock::now()) {}

bool MonitorCore::WorkerFinished() {
    std::lock_guard lock(stateMutex_);
    return workerDone_;
}

MonitorCore::~MonitorCore() {
    Stop();
}

void MonitorCore::InitMonitorPage(SensorHub* hub, std::vector<std::string> extraPorts) {
    hub_ = hub;
    extraPorts_ = std::move(extraPorts);
    watcher_ = std::make_unique<DeviceWatcher>(
        DeviceTargets{link_, serialPresent_, hid_, extraPorts_,
                      [this](bool removal) { OnSensorDevicesChanged(removal); }});
    RebuildSerialLink();
}

bool MonitorCore::StartHotplug() {
    return watcher_ && watcher_->Start();
}

void MonitorCore::ApplyDisplaySettings(const DisplaySettings& settings) {
    rotation_.ApplyDisplaySettings(settings);
}

void MonitorCore::SetView(MonitorView* view) {
    std::lock_guard lock(viewMutex_);
    view_ = view;
}

void MonitorCore::SetTemperatureUnit(std::uint8_t unit) {
    unit_.store(unit);
    rotation_.SetTemperatureUnit(unit);
}

bool MonitorCore::RebuildSerialLink() {
    return tqv::RebuildSerialLink(link_, serialPresent_, extraPorts_);
}

void MonitorCore::RequestRebuild() {
    std::lock_guard lock(rebuildMutex_);
    if (rebuildsEnded_)
        return;
    rebuildPending_ = true;
    if (!rebuilder_.joinable()) {
        try {
            rebuilder_ = std::thread([this] { RebuildThreadProc(); });
        } catch (const std::system_error&) {
            // No thread to be had now: the request stays pending for the next one to start it.
            return;
        }
    }
    rebuildWake_.notify_all();
}

void MonitorCore::RebuildThreadProc() {
    std::unique_lock lock(rebuildMutex_);
    Clock::time_point notBefore = Clock::now();
    for (;;) {
        rebuildWake_.wait(lock, [this] { return rebuildsEnded_ || rebuildPending_; });
        // The pause after the previous rebuild; a stop ends it at once.
        if (rebuildWake_.wait_until(lock, notBefore, [this] { return rebuildsEnded_; }))
            return;
        // Every request made until now is served by this one rebuild.
        rebuildPending_ = false;
        lock.unlock();
        RebuildSerialLink();
        lock.lock();
        requestedRebuilds_.fetch_add(1);
        notBefore = Clock::now() + timing_.rebuildGap;
    }
}

void MonitorCore::StopRebuilds() {
    {
        std::lock_guard lock(rebuildMutex_);
        rebuildsEnded_ = true;
        rebuildPending_ = false;
    }
    rebuildWake_.notify_all();
    // RequestRebuild no longer starts the thread, so it can be joined without the lock.
    if (rebuilder_.joinable())
        rebuilder_.join();
}

bool MonitorCore::OnDeviceChange(const DeviceChange& change) {
    return watcher_ && watcher_->Handle(change);
}

void MonitorCore::OnUevent(const platform::Uevent& event) {
    if (watcher_)
        watcher_->HandleUevent(event);
}

void MonitorCore::OnSensorDevicesChanged(bool removal) {
    (removal ? sensorsWent_ : sensorsCame_).store(true);
}

void MonitorCore::PrepareForSleep() {
    std::lock_guard feed(feedMutex_);
    asleep_ = true;
    const auto lock = link_.Lock();
    SendFrame(static_cast<std::uint8_t>(FrameCommand::DisplayOff), 0, link_, 0, false, 0, true);
}

void MonitorCore::AfterWake() {
    wakePending_.store(true);
    pause_.Nudge();
}

void MonitorCore::Start() {
    std::lock_guard lock(stateMutex_);
    if (workerStarted_ || stopped_ || !hub_)
        return;
    workerStarted_ = true;
    worker_ = std::thread([this] { MonitorThreadProc(); });
}

bool MonitorCore::SleepUntil(Clock::time_point deadline) {
    return run_.load() && pause_.SleepUntil(deadline);
}

void MonitorCore::MonitorThreadProc() {
    clockGap_.Reset(timing_.timeAsleep());
    // The first cycle begins two seconds after the core was created.
    if (SleepUntil(created_ + timing_.startDelay)) {
        while (run_.load() && hub_) {
            BeforeCycle();
            RunCycle();
            AfterCycle();
            cycles_.fetch_add(1);
            if (!SleepUntil(Clock::now() + timing_.cycleSleep))
                break;
        }
    }
    std::lock_guard lock(stateMutex_);
    workerDone_ = true;
    wake_.notify_all();
}

void MonitorCore::BeforeCycle() {
    bool woke = wakePending_.exchange(false);
    // Checked every cycle, so that the starting point stays fresh while logind is followed.
    if (clockGap_.Check(timing_.timeAsleep()) && wakeByClock_.load())
        woke = true;
    const Clock::time_point now = Clock::now();
    bool search = false;
    if (woke) {
        // The displays may have lost power while the machine slept: handshake again, open the
        // HID display afresh, and show a value at once.
        RebuildSerialLink();
        if (hid_.hasDevice())
            hid_.ForgetDevice();
        rotation_.StartOver();
        {
            std::lock_guard feed(feedMutex_);
            asleep_ = false;
        }
        wakes_.fetch_add(1);
        search = true;
    } else if (!searched_ || now - lastSearch_ >= timing_.sensorSearchGap) {
        const bool missing = cycles_.load() > 0 && hub_->MissingFields() != 0;
        if (sensorsWent_.exchange(false))
            search = true;
        if (sensorsCame_.exchange(false) && missing)
            search = true;
        if (missing && searchBackoff_.count() > 0 && now >= nextSearch_) {
            search = true;
            searchBackoff_ = std::min(searchBackoff_ * 2, timing_.sensorSearchMax);
            nextSearch_ = now + searchBackoff_;
        }
    }
    if (search) {
        hub_->Rescan();
        searched_ = true;
        lastSearch_ = now;
    }
}

void MonitorCore::AfterCycle() {
    if (hub_->MissingFields() == 0) {
        searchBackoff_ = std::chrono::milliseconds(0);
    } else if (searchBackoff_.count() == 0) {
        searchBackoff_ = timing_.sensorSearchFirst;
        nextSearch_ = Clock::now() + searchBackoff_;
    }
}

void MonitorCore::RunCycle() {
    SensorHub& hub = *hub_;
    const SensorReadings& r = hub.readings;

    // Each refresh reads one sensor kind and leaves the other readings as they are.
    hub.RefreshReadings(SDK_SENSOR_LOAD);
    hub.RefreshReadings(SDK_SENSOR_CLOCK);
    hub.RefreshReadings(SDK_SENSOR_FAN);
    hub.RefreshReadings(SDK_SENSOR_POWER);
    hub.RefreshReadings(SDK_SENSOR_TEMPERATURE);

    const CycleRecord record{r, unit_.load()};
    {
        std::lock_guard lock(viewMutex_);
        if (view_)
            view_->ShowCycle(record);
    }

    // Exactly one display is fed per cycle: the serial display when one answered the
    // handshake, the HID display otherwise. None while the machine goes to sleep.
    std::lock_guard feed(feedMutex_);
    if (asleep_)
        return;
    if (serialPresent_.load())
        rotation_.RotateItem(link_, record.readings);
    else
        hid_.SendHidReport(record.readings);
    ReportDisplayState();
}

void MonitorCore::ReportDisplayState() {
    int kind = 1;
    std::string_view port;
    std::unique_lock<std::mutex> link;
    if (serialPresent_.load()) {
        // Never waits for a rebuild: its display is told of at the next cycle.
        link = link_.TryLock();
        if (!link.owns_lock() || link_.report.displays.empty())
            return;
        kind = 3;
        port = link_.report.displays.front();
    } else if (hid_.hasDevice()) {
        kind = 2;
    }
    if (kind == displayKind_ && port == displayPort_)
        return;
    displayKind_ = kind;
    displayPort_ = port;
    link = {};
    const std::string state = kind == 3   ? "display on " + displayPort_
                              : kind == 2 ? std::string("HID display")
                                          : std::string("no display found");
    std::lock_guard lock(viewMutex_);
    if (view_)
        view_->ShowDisplayState(state);
}

bool MonitorCore::Stop() {
    // First of all, wake any frame write or rebuild that waits for a display that stopped
    // reading: the worker and the device-event thread end within moments instead of after the
    // write's whole bound.
    link_.stop.Request();
    // No rebuild or removal may start while the core shuts down.
    if (watcher_)
        watcher_->Stop();
    StopRebuilds();
    std::unique_lock lock(stateMutex_);
    if (stopped_)
        return !abandoned_;
    stopped_ = true;
    run_.store(false);
    pause_.Wake();
    if (workerStarted_) {
        bool ended = wake_.wait_for(lock, timing_.stopWait, [this] { return workerDone_; });
        if (!ended) {
            // The worker is stuck inside a cycle (a sensor read that never returns). It cannot
            // be ended safely from here; leave it, and the link and HID library it may be
            // using, to the end of the process.
            worker_.detach();
            abandoned_ = true;
            return false;
        }
        lock.unlock();
        worker_.join();
    } else {
        lock.unlock();
    }
    hid_.Shutdown();
    {
        auto linkLock = link_.Lock();
        SendLastDisplayOff(link_);
    }
    link_.Close();
    return true;
}

}  // namespace tqv
