// The plain command's choice between the window program and the headless monitor.
//
// The window lives in a second executable, tarquelonvist-window, beside this one: the headless
// monitor never loads Qt, and the plain command in a graphical session replaces itself with the
// window program (same options, same process).
#pragma once

#include <string>

namespace tqv {

inline constexpr const char* kWindowProgramName = "tarquelonvist-window";

// Whether this process runs in a graphical session: DISPLAY or WAYLAND_DISPLAY is set and not
// empty.
bool InGraphicalSession();

// Replaces this process with `folder` + kWindowProgramName, handing it argv[1..argc-1]. Returns
// only when that could not be done, with the reason.
std::string ExecWindowProgram(const std::string& folder, int argc, char** argv);

// The window program's way back when it finds no display to open: replaces this process with
// `folder` + "tarquelonvist --headless", handing it argv[1..argc-1] without --show and
// --display-settings. Returns only when that could not be done, with the reason.
std::string ExecHeadlessProgram(const std::string& folder, int argc, char** argv);

}  // namespace tqv
