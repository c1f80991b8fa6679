// The monitor service: the one owner of everything that runs below the window. It holds the
// settings (the program's one copy of them), the sensor hub, the monitor core with its threads
// (the worker, the device-event thread, the rebuild thread) and the start-up and stop order.
// The headless program and the window program build it the same way; the window hands it to the
// main window, whose pages only show what it gives them and change settings through it.
//
// Threads: every member function is called on the owner's thread (the user-interface thread, or
// the headless program's main thread); settings listeners run there too. The cycle records reach
// the view on the worker's thread (see MonitorView).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "monitor/monitor_core.h"
#include "monitor/monitor_view.h"
#include "platform/sleep_watch.h"
#include "sensors/sensor_hub.h"
#include "settings/app_settings.h"

namespace tqv {

// Where the service finds what it needs; ForThisProgram() gives the running program's.
struct ServiceSetup {
    // The folder the sensor library and Resources/ lie in, with its trailing '/'.
    std::string executableFolder;
    // The sensor library's file name in that folder; empty binds none.
    std::string sdkFileName;
    std::string settingsPath;
    // What the autostart entry runs.
    std::string launchCommand;
    // Serial ports probed after the discovered ones (--port).
    std::vector<std::string> ports;
    MonitorTiming timing;
    // Whether the kernel's device events are followed.
    bool followDeviceChanges = true;
    // Whether the machine's sleep and wake are followed (through logind, else by the clock; see
    // platform/sleep_watch.h). ForThisProgram turns it on; tests that build a setup of their own
    // leave the system bus alone.
    bool followSleep = false;

    static ServiceSetup ForThisProgram(std::vector<std::string> ports);
};

class MonitorService {
  public:
    explicit MonitorService(ServiceSetup setup);
    // The stop sequence when the owner has not run it. A worker stuck past the stop bound may
    // still use the hub and the link, which go next: the process then ends here, at once.
    ~MonitorService();
    MonitorService(const MonitorService&) = delete;
    MonitorService& operator=(const MonitorService&) = delete;

    // Start-up, in the program's order: the settings loaded (the defaults written and autostart
    // registered on a first start) and their folder checked (a line on standard error when it
    // cannot be written), the sensor library bound, the inventory collected, the monitor core
    // made, the serial link opened, the display settings and the unit handed to the rotation, the
    // kernel's device events followed, the worker armed (its first cycle comes
    // `timing.startDelay`, two seconds, after the core was made), and the machine's sleep and
    // wake followed: before a sleep the serial displays get DisplayOff, after a wake the ports
    // are probed again, the HID display is opened afresh and the sensors are looked for again
    // (MonitorCore::PrepareForSleep, AfterWake). Called once.
    void Start();

    // The settings in force, the one copy every view shows.
    const AppSettings& settings() const { return settings_.settings(); }
    const std::string& settingsPath() const { return settings_.settingsPath(); }

    // The changes a user makes. Each is written to the settings file at once, reaches the
    // monitor from its next cycle and is told to every settings listener.
    void SetTemperatureUnit(std::uint8_t unit);
    void SetAutoStart(std::uint8_t on);
    void SetDisplaySetting(DisplayKey key, std::uint8_t value);

    // The sensor that serves value `value` (0 to 9, the readings' order): `id` names one of
    // the value's candidates (hub().Candidates()), empty goes back to the library's default.
    // Written to the settings file's own section at once and read from the monitor's next cycle
    // on. An id that is not a candidate leaves the default, with one line on standard error.
    void ChooseSensor(std::size_t value, const std::string& id);

    // Told of every hand-over of the display block to the monitor (a display setting changed),
    // after the key was written; for tests and diagnostics.
    std::function<void(std::uint8_t unit, const DisplaySettings& settings)>
        onDisplaySettingsApplied;

    // Called with the settings in force after every change, on the thread that made it.
    using SettingsListener = std::function<void(const AppSettings&)>;
    void AddSettingsListener(SettingsListener listener);

    // Called when changes stop reaching the settings file (the file and the reason), or reach it
    // again, on the thread that made the change; once per change of that state.
    using SaveStateListener = std::function<void(const SettingsController::SaveState&)>;
    void AddSaveStateListener(SaveStateListener listener);

    // Where each cycle's record goes; null: nowhere. At any time: once it returns, the previous
    // view is no longer called, so a view takes itself away before it goes.
    void SetView(MonitorView* view);

    // The inventory and the sensor library's state, collected at Start.
    const SensorHub& hub() const { return hub_; }

    // Whether a serial display answered the handshake.
    bool SerialPresent() const;
    // Rebuilds the serial link off the calling thread and returns at once (SIGUSR1, the window's
    // rebuild command); requests coalesce and a stop wins over them.
    void RequestRebuild();

    // The stop sequence, the one there is: sleep and wake are no longer followed (the inhibitor
    // lock goes), the worker is stopped (bounded at five seconds), the device-event and rebuild
    // threads end, the HID library is shut down, the serial displays get DisplayOff as their
    // last frame and the ports are closed.
    // False when the worker did not end in time. Idempotent.
    bool Stop();

    // The core, once Start has made it; for tests and diagnostics.
    MonitorCore* core() { return core_.get(); }

  private:
    void TellListeners();

    ServiceSetup setup_;
    SettingsController settings_;
    SensorHub hub_;
    // Made by Start, after the hub; goes before it.
    std::unique_ptr<MonitorCore> core_;
    // Follows sleep and wake after the core is made; ends before it goes.
    platform::SleepWatch sleepWatch_;
    MonitorView* view_ = nullptr;
    std::vector<SettingsListener> listeners_;
    std::vector<SaveStateListener> saveStateListeners_;
    bool stopped_ = false;
    bool stopResult_ = true;
};

}  // namespace tqv
