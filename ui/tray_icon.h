// The program's icon in the desktop's notification area ("tray"): tip "TARQUELONVIST", icon 128,
// and a menu of "Show", "Display settings" and "Quit".
//
// Activation. An X11 tray (XEmbed) tells every left press as a trigger and the second press of a
// double click as a double click too: there the double click reveals the window and a single
// click does nothing. A StatusNotifierItem host never tells a double click (GNOME's extension
// activates on a double click, Plasma on a single one, and both reach the program as one
// activation): there that activation reveals the window.
//
// No tray. A program started at login may come up before the panel, and some desktops have no
// tray at all. Without a tray the program keeps looking for one (every half second) and, when
// none has come within the waiting time (30 s), says so (trayMissing) so that the window can be
// shown instead of staying out of reach; it then keeps looking every few seconds, and the icon
// appears whenever a tray does. A tray that goes away starts the same wait. A tray that comes
// back, or another that takes its place between two looks (a panel restarting quickly), gets the
// icon shown afresh: a tray that restarts has forgotten every icon it held.
//
// An icon the tray never took. An X11 tray takes the icon in when the icon's window asks it to,
// once; a tray that is still starting can lose that request, and the icon then never appears
// although the tray is there. So after the icon is shown in an X11 tray the program looks, once
// a second, whether the tray has embedded it; a request not answered within a few seconds is
// made again (the icon hidden and shown: a new window, a new request), twice; when none is
// answered the tray counts as missing (trayMissing, and Min minimises), and the program keeps
// looking, every few seconds, whether the icon got in after all. Once the icon is in, nothing
// more is looked at until it is shown again.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <memory>
#include <string>

#include "ui/tray_host.h"

class QMenu;

namespace tqv {

// The monitor's display state ("display on PATH", "HID display", "no display found") in the
// window's language; the path stays as it is, anything else is shown as it came.
QString DisplayStateText(const QString& state);

class TrayIcon : public QObject {
    Q_OBJECT

  public:
    struct Timing {
        // How long a tray may take to appear before the program shows its window instead.
        std::chrono::milliseconds wait{30000};
        // How often the program looks for a tray while it waits.
        std::chrono::milliseconds poll{500};
        // How often it looks afterwards, and while a tray is there (to notice it going, or
        // another one taking its place, to which the icon is then shown afresh). A tray that
        // comes or takes the place of another says so (its announcement on X11, the watcher's
        // name on D-Bus) and is looked at at once; this look is the fallback for one that goes
        // without a word, and seldom, so that a program hidden in the tray stays asleep.
        std::chrono::milliseconds slowPoll{5000};
        // How often it looks whether an X11 tray has taken the icon in, how long one request
        // may go unanswered, and how often an unanswered request is made again.
        std::chrono::milliseconds dockLook{1000};
        std::chrono::milliseconds dockWait{3000};
        int dockRetries = 2;
        // The same for a tray that has just come or restarted, which may lose a request while
        // it is still starting: asked again sooner, so the icon is back within two seconds.
        std::chrono::milliseconds newTrayDockLook{250};
        std::chrono::milliseconds newTrayDockWait{500};
    };

    static constexpr const char* kTip = "TARQUELONVIST";

    // A second line of the icon's tool tip saying what the display link is doing, as the monitor
    // reports it: "display on /dev/ttyACM0", "no display found", "HID display"; empty: the tip
    // alone. Shown in the window's language (DisplayStateText).
    void SetDisplayState(const QString& state);
    // The tool tip as the icon shows it: "TARQUELONVIST", then the display state and the notice,
    // each on a line of its own when there is one.
    QString toolTip() const;

    TrayIcon(std::shared_ptr<TrayHostProbe> probe, Timing timing, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Looks for a tray: where there is one the icon is created (shown while it is wanted);
    // otherwise the waiting starts.
    void Start();

    // Whether the icon is in a tray: a tray is there, the icon exists and the tray has not
    // failed to take it in.
    bool available() const {
        return host_ != TrayHost::None && icon_ != nullptr && dock_ != Dock::Failed;
    }
    TrayHost host() const { return host_; }

    // Whether the icon should be in the tray: at start, after Min and after a wake-up it is;
    // after the icon itself revealed the window it is not.
    void SetIconWanted(bool wanted);
    bool iconWanted() const { return wanted_; }
    // Whether the icon is shown in a tray now.
    bool iconVisible() const;

    // A line under the tip (kTip) in the icon's tool tip, such as settings that are not being
    // saved; empty: the tip alone.
    void SetNotice(const QString& notice);

    QSystemTrayIcon* systemTrayIcon() const { return icon_.get(); }
    QMenu* menu() const { return menu_.get(); }

    // The activation rules (connected to the icon; callable directly).
    void OnActivated(QSystemTrayIcon::ActivationReason reason);

    // One look at the session's tray, as the timer takes it.
    void Look();

    // Whether an X11 tray has embedded the icon, as far as the program has looked.
    enum class Dock {
        Unchecked,  // no X11 tray, or the icon is not shown
        Checking,   // shown; the program looks whether the tray took it in
        Embedded,   // the tray took it in
        Failed,     // the tray took none of the requests: no icon
    };
    Dock dock() const { return dock_; }
    // How often the icon asked the tray again since it was last shown.
    int dockRetries() const { return dockRetries_; }

  signals:
    // The icon asks for the window: an activation, or "Show".
    void revealRequested();
    // "Display settings".
    void displaySettingsRequested();
    // "Quit".
    void quitRequested();
    // No tray came within the waiting time.
    void trayMissing();

  private:
    void CreateIcon();
    void Schedule(std::chrono::milliseconds interval);
    // Starts looking whether an X11 tray takes the icon in (when it is shown there).
    void WatchDock(bool newTray = false);
    void StopWatchingDock();
    // One look, as the dock timer takes it.
    void LookAtDock();
    void TakeEmbedded(QWindow* window);
    // The embedded icon's window went: Qt made a new one for a new tray.
    void OnIconWindowGone();

    // The icon shown to a tray that has just come, or taken another's place.
    void ShowToNewTray();

    std::shared_ptr<TrayHostProbe> probe_;
    Timing timing_;
    TrayHost host_ = TrayHost::None;
    std::string owner_;  // who keeps the tray (TrayHostProbe::Owner)
    bool wanted_ = true;
    bool waiting_ = false;
    std::chrono::steady_clock::time_point waitEnds_;
    QTimer timer_;
    Dock dock_ = Dock::Unchecked;
    int dockLooks_ = 0;     // looks at the current request
    int dockRetries_ = 0;   // requests made again
    bool newTray_ = false;  // the requests go to a tray that has just come
    QTimer dockTimer_;
    QPointer<QWindow> embeddedWindow_;
    QString displayState_;
    QString notice_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace tqv
