// The names a second start may ask the running program to show (the knock's page), shared by the
// window program, which shows them, and the headless program, which passes them on. Plain
// constants: including this pulls in no Qt.
#pragma once

namespace tqv {

inline constexpr const char* kDisplaySettingsPageName = "display-settings";

}  // namespace tqv
