// The main window: a borderless 1049 x 600 window shaped by background 333, with the page
// buttons down its left side, Set, Min and Close at its top right, and one page at a time in its
// panel (the hardware monitor page at start, the hardware information page, the display settings
// page, whose button stays hidden). It owns its pages and the tray icon; the monitor service it is
// given owns everything below (settings, sensors, the monitor and its threads, the devices), and
// outlives it. The pages show what the service gives them and change settings through it.
//
// It starts hidden with its tray icon. A double click on the icon (a single activation where the
// tray cannot tell a double click), a second start of the program, --show and the icon's "Show"
// reveal it centred on the screen with a taskbar entry; Min hides it into the tray again, or
// minimises it while there is no tray. The top 36 pixels drag it. Close, Alt+F4, the icon's
// "Quit" and the stop signals all end the program the same way: stopRequested, after which the
// owner destroys the window and stops the service.
//
// Its size is fixed. Tab and Shift+Tab move the focus through its buttons in reading order (Set,
// Min, Close, the page buttons, then the shown page's buttons) and Space presses the focused one;
// Enter and Escape are swallowed, in the settings popup too.
#pragma once

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controls/image_button.h"
#include "controls/skin_layout.h"
#include "monitor/monitor_service.h"
#include "settings/app_settings.h"
#include "ui/settings_popup.h"
#include "ui/tray_icon.h"
#include "ui/window_shape.h"

namespace tqv {

class MonitorPage;
class InfoPage;
class DisplaySettingsPage;
class SettingsNotice;

// The environment variable that shortens (or lengthens) the wait for a tray: milliseconds, 0 to
// 3600000. For tests and for sessions known to have no tray.
inline constexpr const char* kTrayWaitVariable = "TARQUELONVIST_TRAY_WAIT_MS";

// The wait for a tray that TARQUELONVIST_TRAY_WAIT_MS asks for; `fallback` when it is unset, or,
// with a line on standard error, when it is not a whole number of milliseconds in range.
std::chrono::milliseconds TrayWaitFromEnvironment(std::chrono::milliseconds fallback);

// Where the window finds what it needs; ForThisProgram() gives the running program's.
struct WindowSetup {
    // The folder Resources/ lies in, with its trailing '/'.
    std::string executableFolder;
    // Which tray the session offers; null: none.
    std::shared_ptr<TrayHostProbe> trayProbe;
    TrayIcon::Timing trayTiming;

    static WindowSetup ForThisProgram();
};

class MainWindow : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kWidth = layout::kMainWindow.width;
    static constexpr int kHeight = layout::kMainWindow.height;
    // The drag band: the top rows of the window.
    static constexpr int kDragBand = 36;
    // The page panel.
    static constexpr QRect kPagePanel{layout::kPagePanel.x, layout::kPagePanel.y,
                                      layout::kPagePanel.width, layout::kPagePanel.height};

    // Builds the whole window, hidden: shape, buttons, the monitor page (made the service's
    // view), the information page, the display settings page, the tray icon. `service` has
    // been started and outlives the window.
    MainWindow(MonitorService& service, WindowSetup setup);
    ~MainWindow() override;

    // Puts up the tray icon (or starts waiting for a tray); `show` then reveals the window as a
    // second start does.
    void Start(bool show);

    // The window's commands by button id: 1000 Close, 1001 Min, 1002 Set, 1003 monitor page,
    // 1004 information page, 1013 display settings page, 1030 rebuild of the serial link.
    void OnCommand(int id);

    enum class RevealedBy { TrayIcon, WakeUp };
    // Centres the window in the available area of its screen (on X11 the screen that holds the
    // pointer), keeping Set, Min and Close on it where the area is smaller than the window
    // (window_placement.h), and shows it with a taskbar entry on the current virtual desktop,
    // un-minimised, raised and active. From the tray icon the icon is taken away; after a
    // wake-up it stays.
    void Reveal(RevealedBy by);
    // The display settings page, whose own button stays hidden: its page switch (command 1013),
    // then the window revealed. The icon's "Display settings" and --display-settings come here.
    void ShowDisplaySettings(RevealedBy by);
    // A second start's knock: the window revealed as a wake-up does, on the page the knock asks
    // for ("display-settings"; any other or none keeps the page shown).
    void WakeUp(std::string_view page);

    // The settings in force and where changes go: the service's, the one copy there is.
    MonitorService& service() const { return service_; }
    const AppSettings& settings() const { return service_.settings(); }
    const SettingsNotice& notice() const { return *notice_; }

    ImageButton* Button(int id) const;
    MonitorPage& monitorPage() const { return *monitorPage_; }
    InfoPage& infoPage() const { return *infoPage_; }
    DisplaySettingsPage& displayPage() const { return *displayPage_; }
    TrayIcon& tray() const { return *tray_; }
    // The settings popup while it is open.
    SettingsPopup* settingsPopup() const { return popup_.data(); }
    QString skinFolder() const { return skinFolder_; }

  signals:
    // Close, Alt+F4, the icon's "Quit": the program should stop.
    void stopRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The context-menu key or Shift+F10 on the monitor page opens its menu of values' sensors.
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SkinButtons();
    void TakeFirstFocus();
    void ShowPage(int id);
    void OpenSettingsPopup();
    void HideToTray();
    void OnTrayMissing();
    // Every view follows the settings in force.
    void ShowSettings(const AppSettings& settings);
    void ShowSaveState(const SettingsController::SaveState& state);
    // The available area a reveal places the window in.
    QRect RevealArea() const;
    // Follows the screens: a change of their areas, a screen added or removed re-clamps the
    // shown window (KeepOnScreen).
    void WatchScreens();
    // A shown window that no longer lies inside one screen's available area is moved into the
    // one it overlaps most, by the reveal's rules.
    void KeepOnScreen();
    // After a move (the window manager's drag ends with one): the drag band back on a screen.
    void KeepDragBandOnScreen();

    MonitorService& service_;
    WindowSetup setup_;
    WindowShape shape_;
    QString skinFolder_;
    std::array<std::unique_ptr<ImageButton>, 7> buttons_;
    // The monitor page goes first when the window goes (the service no longer shows records on
    // it by then), then the information page, then the display settings page.
    std::unique_ptr<DisplaySettingsPage> displayPage_;
    std::unique_ptr<InfoPage> infoPage_;
    std::unique_ptr<MonitorPage> monitorPage_;
    std::unique_ptr<TrayIcon> tray_;
    QPointer<SettingsPopup> popup_;
    std::unique_ptr<SettingsNotice> notice_;
    // Settles the window's place once the moves of a drag have stopped.
    QTimer placementTimer_;
    bool dragging_ = false;
    QPointF dragOffset_;
};

}  // namespace tqv
