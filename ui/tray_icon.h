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
// appears whenever a tray does. A tray that goes away starts the same wait.
#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>
#include <memory>

#include "ui/tray_host.h"

class QMenu;

namespace tqv {

class TrayIcon : public QObject {
    Q_OBJECT

  public:
    struct Timing {
        // How long a tray may take to appear before the program shows its window instead.
        std::chrono::milliseconds wait{30000};
        // How often the program looks for a tray while it waits.
        std::chrono::milliseconds poll{500};
        // How often it looks afterwards, and while a tray is there (to notice it going).
        std::chrono::milliseconds slowPoll{5000};
    };

    static constexpr const char* kTip = "TARQUELONVIST";

    TrayIcon(std::shared_ptr<TrayHostProbe> probe, Timing timing, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Looks for a tray: where there is one the icon is created (shown while it is wanted);
    // otherwise the waiting starts.
    void Start();

    // Whether the icon is in a tray: a tray is there and the icon exists.
    bool available() const { return host_ != TrayHost::None && icon_ != nullptr; }
    TrayHost host() const { return host_; }

    // Whether the icon should be in the tray: at start, after Min and after a wake-up it is;
    // after the icon itself revealed the window it is not.
    void SetIconWanted(bool wanted);
    bool iconWanted() const { return wanted_; }
    // Whether the icon is shown in a tray now.
    bool iconVisible() const;

    QSystemTrayIcon* systemTrayIcon() const { return icon_.get(); }
    QMenu* menu() const { return menu_.get(); }

    // The activation rules (connected to the icon; callable directly).
    void OnActivated(QSystemTrayIcon::ActivationReason reason);

    // One look at the session's tray, as the timer takes it.
    void Look();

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

    std::shared_ptr<TrayHostProbe> probe_;
    Timing timing_;
    TrayHost host_ = TrayHost::None;
    bool wanted_ = true;
    bool waiting_ = false;
    std::chrono::steady_clock::time_point waitEnds_;
    QTimer timer_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace tqv
