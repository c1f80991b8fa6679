// Whether the settings will last: the settings file is replaced whole on every change, so its
// folder must take new files.
#pragma once

#include <string>

namespace tqv {

// Checks once, after the settings are loaded, whether the folder of `settingsPath` can be
// written, and when it cannot says so on standard error with the folder and the reason: changes
// made now are lost at exit. True when it can.
bool CheckSettingsFolder(const std::string& settingsPath);

}  // namespace tqv
