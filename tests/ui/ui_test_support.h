// Test helpers for the window and its pages under Qt's offscreen platform: the whole main window
// built in a temporary folder (settings file, configuration home, an empty sysfs tree, a tray
// that is whatever the test says), the real skin pictures, and pixel checks against them.
#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/tray_host.h"

namespace tqv::test {

// A tray that is whatever the test sets; counts how often it was asked.
class FakeTrayProbe : public TrayHostProbe {
  public:
    explicit FakeTrayProbe(TrayHost host) : host(host) {}
    TrayHost Detect() override {
        ++looks;
        return host;
    }
    std::string Owner() const override { return host == TrayHost::None ? std::string() : owner; }
    // The icon is in from the `embeddedFromLook`-th look at it on (1: at once; 0: never).
    bool IconEmbedded(QWindow*) override {
        ++dockLooks;
        return embeddedFromLook > 0 && dockLooks >= embeddedFromLook;
    }
    TrayHost host;
    // Who keeps the tray: a tray that restarts is a new owner.
    std::string owner = "tray 1";
    int looks = 0;
    int embeddedFromLook = 1;
    int dockLooks = 0;
};

// The settings file of a start: every display key 1, the given unit and autostart.
std::string SettingsText(int unit, int autoStart);

// Every key=value line of a settings file's text, by key.
std::map<std::string, std::string> SettingsValues(const std::string& text);

// The monitor service and its main window in a temporary folder of their own: the real pictures
// of the build, no sensor library, no worker cycle unless `timing` asks for one, no device
// events.
class WindowFixture {
  public:
    struct Options {
        TrayHost tray = TrayHost::XEmbed;
        // Written as the settings file before the window starts; empty: a first start.
        std::string settings = SettingsText(1, 0);
        TrayIcon::Timing trayTiming;
        // Serial ports probed after the discovered ones (none are discovered here).
        std::vector<std::string> ports;
        MonitorTiming timing{std::chrono::hours(1), std::chrono::milliseconds(1000),
                             std::chrono::milliseconds(5000)};
    };

    WindowFixture() : WindowFixture(Options{}) {}
    explicit WindowFixture(Options options);
    ~WindowFixture();

    MainWindow& window() { return *window_; }
    MonitorService& service() { return *service_; }
    FakeTrayProbe& tray() { return *probe_; }
    std::string settingsPath() const { return dir_ / "Setting.ini"; }
    std::string autostartEntry() const { return dir_ / "config/autostart/Velkran.desktop"; }
    // What the autostart entry runs.
    static constexpr const char* kLaunchCommand = "/opt/tqv/bin/tarquelonvist";

    // Reveals the window as a wake-up does and waits until it is exposed and painted.
    void RevealAndWait();

  private:
    TempDir dir_{"tqv-ui"};
    ScopedEnv sysfs_;
    ScopedEnv config_;
    std::shared_ptr<FakeTrayProbe> probe_;
    std::unique_ptr<MonitorService> service_;
    std::unique_ptr<MainWindow> window_;
};

// The build's control picture `name` (in the portable folder's Resources/).
QString SkinPath(const QString& name);
QSize PictureSize(const QString& name);

// The region of the pixels of `picture` whose alpha is 255, built row by row.
QRegion OpaquePixels(const QImage& picture);

// The share of `picture`'s fully opaque pixels that `grab` shows unchanged (within 2 per
// channel) at `topLeft` (logical coordinates of the grab, ratio 1).
double ShareShown(const QImage& grab, QPoint topLeft, const QImage& picture);

// Lets queued events run until `done` holds or `timeout` passes; the last result.
bool ProcessUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace tqv::test
