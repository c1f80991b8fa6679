// Which notification area ("tray") the desktop session offers the program's icon, asked of the
// session itself rather than of Qt, which decides only once per process whether to use the
// StatusNotifierItem protocol (so a program started before the panel would never get an icon).
#pragma once

#include <memory>

namespace tqv {

enum class TrayHost {
    None,            // no tray: GNOME without its AppIndicator extension, a bare window manager
    StatusNotifier,  // a StatusNotifierItem host on the session bus (KDE Plasma, GNOME's extension)
    XEmbed,          // an X11 system tray (_NET_SYSTEM_TRAY_S<screen> has an owner)
};

class TrayHostProbe {
  public:
    virtual ~TrayHostProbe() = default;
    // The tray present now. Bounded: every question to the session has a short time-out.
    virtual TrayHost Detect() = 0;
};

// The session's own: a registered org.kde.StatusNotifierWatcher that reports a registered host
// (what Qt needs to use the protocol) first, then, on X11, an owner of the tray selection.
std::unique_ptr<TrayHostProbe> MakeSessionTrayProbe();

}  // namespace tqv
