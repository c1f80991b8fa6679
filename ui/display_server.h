// Whether the session's display server can be reached. Qt ends the process when it cannot open
// any display; the window program asks first, and runs the monitor without a window instead.
#pragma once

namespace tqv {

// True when the X server named by DISPLAY accepts a connection, or the Wayland compositor named
// by WAYLAND_DISPLAY (a name in $XDG_RUNTIME_DIR or a full path) accepts one. Also true when
// QT_QPA_PLATFORM names a platform that needs neither (offscreen, for instance).
bool DisplayServerReachable();

}  // namespace tqv
