#include "settings/app_settings.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/autostart.h"
#include "platform/diagnostics.h"
#include "platform/file_io.h"
#include "platform/paths.h"

namespace tqv {
namespace {

std::string DecimalText(std::uint8_t value) {
    return std::to_string(static_cast<int>(value));
}

}  // namespace

SensorChoices SensorChoicesIn(std::string_view text) {
    SensorChoices choices;
    for (std::size_t i = 0; i < kSensorKeys.size(); ++i)
        choices[i] = ini::LookupValue(text, kSensorSection, kSensorKeys[i]);
    return choices;
}

AppSettings DefaultAppSettings() {
    std::array<std::uint8_t, AppSettings::kKeyCount> bytes{};
    for (std::size_t i = 0; i < kSettingKeys.size(); ++i)
        bytes[i] = kSettingKeys[i].defaultValue;
    return AppSettings::FromBytes(bytes);
}

std::uint8_t ParseSettingValue(std::string_view text) {
    std::string copy(text);  // strtol needs a terminator; also cuts at an embedded NUL
    long number = std::strtol(copy.c_str(), nullptr, 10);
    return static_cast<std::uint8_t>(static_cast<unsigned long>(number) & 0xFFu);
}

std::string SettingsPathFor(const std::string& executableFolder, const std::string& userConfigDir) {
    std::string folder = executableFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const bool installed = folder.empty() || folder.rfind("/usr/", 0) == 0;
    if (!installed)
        return folder + std::string(kSettingsFileName);

    if (userConfigDir.empty())
        return {};
    std::string config = userConfigDir;
    while (config.size() > 1 && config.back() == '/')
        config.pop_back();
    if (config == "/")
        config.clear();
    return config + "/tarquelonvist/" + std::string(kSettingsFileName);
}

SettingsController::SettingsController(std::string settingsPath, std::string executablePath)
    : settingsPath_(std::move(settingsPath)), executablePath_(std::move(executablePath)) {
    saveState_.path = settingsPath_;
}

void SettingsController::LoadSettings() {
    // Nowhere safe to keep them: this run keeps them in memory.
    std::string whyNot;
    if (settingsPath_.empty()) {
        whyNot = platform::UserHomeProblem();
    } else if (!platform::SafeForUserFiles(platform::ParentFolder(settingsPath_), &whyNot)) {
        whyNot = platform::ParentFolder(settingsPath_) + " " + whyNot;
    }
    if (!whyNot.empty() || settingsPath_.empty()) {
        inMemoryBecause_ = whyNot.empty() ? std::string("no settings file") : whyNot;
        platform::Diagnostic("settings are kept in memory and not saved: " + inMemoryBecause_);
        settingsPath_.clear();
        file_.SetPath({});
        saveState_.path.clear();
        settings_ = DefaultAppSettings();
        return;
    }

    // Temporary files of a writer that was killed before its rename (the settings file's and
    // the autostart entry's) go first.
    platform::RemoveStaleReplacements(settingsPath_);
    platform::RemoveStaleReplacements(platform::AutostartEntryPath());

    const bool exists = platform::EntryExists(settingsPath_);
    file_.SetPath(settingsPath_);

    if (exists) {
        // Read once; every key is looked up in the same text.
        std::string text;
        if (file_.ReadText(text) == SettingsFile::TextState::TooLarge) {
            // Not a settings file of ours: this run takes the defaults, as without a file, but
            // the file is neither replaced nor is autostart touched.
            settings_ = DefaultAppSettings();
            return;
        }
        std::array<std::uint8_t, AppSettings::kKeyCount> bytes{};
        for (std::size_t i = 0; i < kSettingKeys.size(); ++i) {
            bytes[i] = ParseSettingValue(
                SettingsFile::ValueIn(text, kSettingsSection, kSettingKeys[i].name));
        }
        settings_ = AppSettings::FromBytes(bytes);
        sensorChoices_ = SensorChoicesIn(text);
        return;
    }

    // First start: the whole default file in one atomic write, keys in table order.
    std::vector<std::pair<std::string, std::string>> defaults;
    for (const SettingKey& key : kSettingKeys) {
        defaults.emplace_back(std::string(key.name), DecimalText(key.defaultValue));
    }
    file_.WriteValues(kSettingsSection, defaults);
    settings_ = DefaultAppSettings();
    SetAutoStart(1);
}

bool SettingsController::SaveTemperatureUnit(std::uint8_t unit) {
    settings_.temperatureUnit = unit;
    return WriteKey(0, unit);
}

bool SettingsController::SaveAutoStart(std::uint8_t on) {
    settings_.autoStart = on;
    const bool saved = WriteKey(1, on);
    SetAutoStart(on);
    return saved;
}

bool SettingsController::SaveDisplaySetting(DisplayKey key, std::uint8_t value) {
    settings_.display = WithDisplayKey(settings_.display, key, value);
    // The display block follows the unit and autostart in the key table.
    constexpr std::size_t kFirstDisplayKey = 2;
    return WriteKey(kFirstDisplayKey + static_cast<std::size_t>(key), value);
}

bool SettingsController::SaveSensorChoice(std::size_t value, const std::string& id) {
    if (value >= kSensorKeys.size())
        return false;
    sensorChoices_[value] = id;
    std::string whyNot;
    const bool saved =
        !settingsPath_.empty() && file_.WriteValue(kSensorSection, kSensorKeys[value], id, &whyNot);
    NoteWrite(saved, whyNot);
    return saved;
}

bool SettingsController::WriteKey(std::size_t index, std::uint8_t value) {
    std::string whyNot;
    const bool saved =
        !settingsPath_.empty() &&
        file_.WriteValue(kSettingsSection, kSettingKeys[index].name, DecimalText(value), &whyNot);
    NoteWrite(saved, whyNot);
    return saved;
}

void SettingsController::NoteWrite(bool saved, const std::string& reason) {
    // Kept in memory only: the reason is always the one found at start.
    SaveState next{saved, settingsPath_,
                   saved                   ? std::string()
                   : settingsPath_.empty() ? inMemoryBecause_
                                           : reason};
    if (next == saveState_)
        return;
    saveState_ = std::move(next);
    if (onSaveStateChanged)
        onSaveStateChanged(saveState_);
}

void SettingsController::SetAutoStart(int mode) {
    platform::SetAutostartEntry(mode, executablePath_);
}

}  // namespace tqv
