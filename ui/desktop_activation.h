// Bringing the revealed window to the user on X11, through the window manager's own protocol
// (the root window client messages of the Extended Window Manager Hints): Qt's raise() and
// activateWindow() alone leave a window on the virtual desktop it was last shown on, and a
// window manager with focus-stealing prevention may refuse a program's own request to activate.
// Elsewhere (Wayland, the offscreen platform) every call here does nothing.
#pragma once

class QWidget;

namespace tqv {

// For a window about to be shown: marks it for the virtual desktop the user is on now, so that
// the window manager maps it there rather than on the one it was last shown on.
void PlaceOnCurrentDesktop(QWidget& window);

// For a shown window: asks the window manager to move it to the current virtual desktop and to
// make it the active window (which also un-minimises it), as a pager would on the user's
// request.
void ActivateOnCurrentDesktop(QWidget& window);

}  // namespace tqv
