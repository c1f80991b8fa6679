// The program's one copy of its settings: loads "Setting.ini" into AppSettings once at start
// (writing the defaults on a first start), saves each change the user makes at once, and keeps
// the autostart entry.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "settings/display_settings.h"
#include "settings/settings_file.h"

namespace tqv {

inline constexpr std::string_view kSettingsSection = "VELKRAN SETTINGS";
inline constexpr std::string_view kSettingsFileName = "Setting.ini";

struct SettingKey {
    std::string_view name;
    std::uint8_t defaultValue;
};

// The keys in file order, which is also the byte order of AppSettings.
inline constexpr std::array<SettingKey, AppSettings::kKeyCount> kSettingKeys = {{
    {"TEMPERATURE", 1},
    {"ATUO START", 1},
    {"TFT_CTEMP", 1},
    {"TFT_CFREQ", 1},
    {"TFT_CTRPM", 1},
    {"TFT_CPOWER", 1},
    {"TFT_CLOAD", 1},
    {"TFT_GTEMP", 1},
    {"TFT_GFREQ", 1},
    {"TFT_GTRPM", 1},
    {"TFT_GPOWER", 1},
    {"TFT_GLOAD", 1},
    {"TFT_OPEN", 1},
    {"TFT_SPEED", 0},
    {"TFT_ANIMATION", 1},
    {"TFT_TURN", 0},
}};

// The program's own section: which sensor serves each of the ten values, one key per value in
// the values' order, each naming a sensor id of the sensor library ("k10temp/0000:00:18.3/Tdie").
// A missing or empty key leaves the library's default. The seed's section is never touched by it.
inline constexpr std::string_view kSensorSection = "TARQUELONVIST SENSORS";
inline constexpr std::array<std::string_view, 10> kSensorKeys = {
    "CpuTemperature", "CpuClock", "CpuFan", "CpuPower", "CpuLoad",
    "GpuTemperature", "GpuClock", "GpuFan", "GpuPower", "GpuLoad",
};
using SensorChoices = std::array<std::string, 10>;

// The sensor ids of the program's section in a settings file's text (empty: the default).
SensorChoices SensorChoicesIn(std::string_view text);

// What a first start writes and sets.
AppSettings DefaultAppSettings();

// A value read from the file as a setting byte: a decimal number as strtol reads it (leading
// white space and a sign allowed, stopping at the first non-digit), low 8 bits kept; anything
// without a number gives 0.
std::uint8_t ParseSettingValue(std::string_view text);

// Where "Setting.ini" lives. `executableFolder` is the executable's real folder (symbolic links
// resolved). Outside "/usr/" (a build tree, an unpacked archive) the file sits beside the
// executable; under "/usr/" (an installed program) it is
// "<userConfigDir>/tarquelonvist/Setting.ini", since a system folder is not the user's to write.
// An unknown (empty) executable folder is treated as installed. Installed without a user
// configuration folder (`userConfigDir` empty: no home) there is no file: empty.
std::string SettingsPathFor(const std::string& executableFolder, const std::string& userConfigDir);

class SettingsController {
  public:
    explicit SettingsController(std::string settingsPath, std::string executablePath);

    // Removes temporary files left by a killed writer of the settings file or the autostart
    // entry, then reads the file once and takes its 16 keys; when the file does not exist,
    // writes the defaults, takes them and registers autostart. A file over
    // SettingsFile::kMaxFileSize gives the defaults and is left as it is, autostart too.
    // Without a settings path (no home), or with one whose folder is open to every user
    // (platform::SafeForUserFiles), the settings are the defaults kept in memory only, nothing
    // is written, and one line on standard error says so.
    void LoadSettings();

    // The named changes. Each takes the new value in memory and writes its one key to the file at
    // once; the in-memory value changes even when the file cannot be written. How the write went
    // is noted (NoteWrite); false when it was not written.
    // The unit: 1 Celsius, 0 Fahrenheit.
    bool SaveTemperatureUnit(std::uint8_t unit);
    // Autostart, and the autostart entry brought in line with it (1 registers, 0 unregisters,
    // any other value leaves the entry as it is).
    bool SaveAutoStart(std::uint8_t on);
    // One key of the display block, written even when its value is the one in force.
    bool SaveDisplaySetting(DisplayKey key, std::uint8_t value);

    // The sensor chosen for value `value` (0 to 9), an id; empty goes back to the default.
    // Written to the program's own section; the seed's section stays as it is.
    bool SaveSensorChoice(std::size_t value, const std::string& id);
    const SensorChoices& sensorChoices() const { return sensorChoices_; }

    // Whether the last change reached the settings file, and if not, why.
    struct SaveState {
        bool saved = true;
        std::string path;    // the settings file (empty: none, the settings live in memory)
        std::string reason;  // why the last change was not saved
        bool operator==(const SaveState&) const = default;
    };
    const SaveState& saveState() const { return saveState_; }
    // Notes how a write of a change went; tells onSaveStateChanged when the state changes: the
    // first failure, a different reason, and the first success after a failure.
    void NoteWrite(bool saved, const std::string& reason);
    std::function<void(const SaveState&)> onSaveStateChanged;

    // 1 registers autostart for the executable path, 0 unregisters, anything else does nothing.
    void SetAutoStart(int mode);

    const AppSettings& settings() const { return settings_; }
    const std::string& settingsPath() const { return settingsPath_; }

  private:
    // Writes key `index` of the key table and notes how it went.
    bool WriteKey(std::size_t index, std::uint8_t value);

    std::string settingsPath_;
    std::string executablePath_;
    SettingsFile file_;
    AppSettings settings_;
    SensorChoices sensorChoices_;
    SaveState saveState_;
    // Why the settings live in memory only (empty: they have a file).
    std::string inMemoryBecause_;
};

}  // namespace tqv
