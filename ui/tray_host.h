// Which notification area ("tray") the desktop session offers the program's icon, asked of the
// session itself rather than of Qt, which decides only once per process whether to use the
// StatusNotifierItem protocol (so a program started before the panel would never get an icon);
// and whether an X11 tray has taken the icon in.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QWindow;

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

    // Who keeps the tray the last Detect found: the X11 tray's selection owner window, the
    // StatusNotifierWatcher's bus name. A tray that restarts is a new owner even when it comes
    // back under the same name, so a change tells that the icon must be shown to it afresh.
    virtual std::string Owner() const { return {}; }

    // Calls `changed` whenever the session's tray may have changed between two looks (a
    // StatusNotifierWatcher appearing, going or changing hands on the session bus); the caller
    // then looks again. Where nothing can be watched, looking on a timer is all there is.
    virtual void WatchChanges(std::function<void()> changed) { (void)changed; }

    // Whether an X11 tray has embedded the icon whose window is `iconWindow` (null: the icon
    // has no window): the tray has made the window its child and it is mapped. One round trip
    // to the display server.
    virtual bool IconEmbedded(QWindow* iconWindow) = 0;
};

// The session's own: a registered org.kde.StatusNotifierWatcher that reports a registered host
// (what Qt needs to use the protocol) first, then, on X11, an owner of the tray selection.
std::unique_ptr<TrayHostProbe> MakeSessionTrayProbe();

// The window Qt shows the icon in on an X11 tray, or null (another tray, or no icon shown).
// Qt's X11 tray icon is a window of its own, which Qt names "QSystemTrayIconSysWindow" (the name
// its X11 platform plugin knows the icon by); it makes a new one each time the icon is shown,
// and each new window asks the tray to take it in.
QWindow* FindTrayIconWindow();

}  // namespace tqv
