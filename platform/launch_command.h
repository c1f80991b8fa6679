// The command that starts the program again later, as an autostart entry writes it: in the
// installed layout the link users type (<prefix>/bin/tarquelonvist), not the executable's real
// place in <prefix>/lib/tarquelonvist/.
#pragma once

#include <string>

namespace tqv::platform {

// `executablePath` is a running executable's real path (symbolic links resolved). When its folder
// is "<prefix>/lib/tarquelonvist/" and "<prefix>/bin/tarquelonvist" leads to the file
// "tarquelonvist" in that same folder, the result is "<prefix>/bin/tarquelonvist"; anywhere else
// (a portable folder, a missing link, a link to another copy) it is `executablePath` itself. The
// rule looks at the folder only, so every program installed in that folder names the one command.
std::string LaunchCommandFor(const std::string& executablePath);

// LaunchCommandFor(ExecutablePath()).
std::string LaunchCommand();

}  // namespace tqv::platform
