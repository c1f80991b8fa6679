/*
 * Builds the running program's setup and carries out the service's start-up, settings changes and
 * stop around one MonitorCore. Start loads the settings and prepares the hub, then makes the core
 * and hands it the view, ports, display settings and unit before arming the worker and following
 * sleep. Each setter writes the settings file first, passes the change to the core only once it
 * exists, then tells listeners. Stop runs its sequence once and returns that first result on every
 * later call.
 */
#include "monitor/monitor_service.h"

#include <cstdlib>

#include "platform/launch_command.h"
#include "platform/paths.h"
#include "settings/settings_folder.h"

namespace tqv {

ServiceSetup ServiceSetup::ForThisProgram(std::vector<std::string> ports) {
    ServiceSetup setup;
    setup.executableFolder = platform::ExecutableFolder();
    setup.sdkFileName = kSdkFileName;
    setup.settingsPath = SettingsPathFor(setup.executableFolder, platform::UserConfigDir());
    // The entry starts the program through the command users type, never the window program
    // directly: in the installed layout that is <prefix>/bin/tarquelonvist.
    setup.launchCommand = platform::LaunchCommandFor(setup.executableFolder + "tarquelonvist");
    setup.ports = std::move(ports);
    // Only this setup follows sleep; a setup built elsewhere keeps the default of false.
    setup.followSleep = true;
    return setup;
}

MonitorService::MonitorService(ServiceSetup setup)
    : setup_(std::move(setup)), settings_(setup_.settingsPath, setup_.launchCommand) {
    // The lambda reads the member list at each call, so listeners added after construction still
    // hear later changes, in the order they were added.
    settings_.onSaveStateChanged = [this](const SettingsController::SaveState& state) {
        for (const SaveStateListener& listener : saveStateListeners_)
            listener(state);
    };
}

MonitorService::~MonitorService() {
    // _Exit ends the process without running the remaining member destructors, so the hub and link
    // that a stuck worker may still use are never torn down under it.
    if (!Stop())
        std::_Exit(0);
}

void MonitorService::Start() {
    settings_.LoadSettings();
    CheckSettingsFolder(settings_.settingsPath());

    hub_.SetWantedSensors(settings_.sensorChoices());
    hub_.BindSdk(setup_.executableFolder, setup_.sdkFileName);
    hub_.CollectInventory();

    // The core comes only after the hub is bound and its inventory collected, since
    // InitMonitorPage hands it the hub.
    core_ = std::make_unique<MonitorCore>(setup_.timing);
    core_->SetView(view_);
    core_->InitMonitorPage(&hub_, setup_.ports);
    core_->ApplyDisplaySettings(settings().display);
    core_->SetTemperatureUnit(settings().temperatureUnit);
    if (setup_.followDeviceChanges)
        core_->StartHotplug();
    // Armed last among the core calls, so the settings, view and link the worker reads are already
    // in place.
    core_->Start();
    if (setup_.followSleep) {
        MonitorCore* core = core_.get();
        sleepWatch_.Start({
            .beforeSleep = [core] { core->PrepareForSleep(); },
            .afterWake = [core] { core->AfterWake(); },
            .modeChosen = [core](bool throughLogind) { core->SetWakeByClock(!throughLogind); },
        });
    }
}

void MonitorService::SetTemperatureUnit(std::uint8_t unit) {
    settings_.SaveTemperatureUnit(unit);
    // Before Start there is no core; the saved unit reaches it later through Start's read of
    // settings().
    if (core_)
        core_->SetTemperatureUnit(unit);
    TellListeners();
}

void MonitorService::SetAutoStart(std::uint8_t on) {
    settings_.SaveAutoStart(on);
    TellListeners();
}

void MonitorService::SetDisplaySetting(DisplayKey key, std::uint8_t value) {
    settings_.SaveDisplaySetting(key, value);
    if (core_)
        core_->ApplyDisplaySettings(settings().display);
    if (onDisplaySettingsApplied)
        onDisplaySettingsApplied(settings().temperatureUnit, settings().display);
    TellListeners();
}

void MonitorService::ChooseSensor(std::size_t value, const std::string& id) {
    // An index past the ten values is dropped silently: nothing is saved or wanted.
    if (value >= kSensorKeys.size())
        return;
    settings_.SaveSensorChoice(value, id);
    hub_.WantSensor(value, id);
}

void MonitorService::AddSaveStateListener(SaveStateListener listener) {
    saveStateListeners_.push_back(std::move(listener));
}

void MonitorService::AddSettingsListener(SettingsListener listener) {
    listeners_.push_back(std::move(listener));
}

void MonitorService::TellListeners() {
    for (const SettingsListener& listener : listeners_)
        listener(settings());
}

void MonitorService::SetView(MonitorView* view) {
    view_ = view;
    if (core_)
        core_->SetView(view);
}

bool MonitorService::SerialPresent() const {
    return core_ && core_->SerialPresent();
}

void MonitorService::RequestRebuild() {
    if (core_)
        core_->RequestRebuild();
}

bool MonitorService::Stop() {
    if (!stopped_) {
        stopped_ = true;
        // No handler starts from now on; one under way (a DisplayOff before sleep) ends at once
        // when the core's stop wakes its write.
        sleepWatch_.RequestStop();
        // With no core (Start never ran) the stop counts as on time.
        stopResult_ = core_ ? core_->Stop() : true;
        // Ended only after the core's stop, which is what lets a DisplayOff handler under way
        // finish at once.
        sleepWatch_.Stop();
    }
    return stopResult_;
}

}  // namespace tqv
