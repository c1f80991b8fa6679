#include "tests/ui/ui_test_support.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QtTest/QTest>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "tests/controls/controls_test_support.h"
#include "tests/support/files.h"

namespace tqv::test {

std::string SettingsText(int unit, int autoStart) {
    std::string text = "[VELKRAN SETTINGS]\nTEMPERATURE=" + std::to_string(unit) +
                       "\nATUO START=" + std::to_string(autoStart) + "\n";
    for (const char* key :
         {"TFT_CTEMP", "TFT_CFREQ", "TFT_CTRPM", "TFT_CPOWER", "TFT_CLOAD", "TFT_GTEMP",
          "TFT_GFREQ", "TFT_GTRPM", "TFT_GPOWER", "TFT_GLOAD", "TFT_OPEN"})
        text += std::string(key) + "=1\n";
    return text + "TFT_SPEED=0\nTFT_ANIMATION=1\nTFT_TURN=0\n";
}

std::map<std::string, std::string> SettingsValues(const std::string& text) {
    std::map<std::string, std::string> values;
    std::size_t line = 0;
    while (line < text.size()) {
        std::size_t end = text.find('\n', line);
        if (end == std::string::npos)
            end = text.size();
        const std::string row = text.substr(line, end - line);
        if (const std::size_t equals = row.find('='); equals != std::string::npos)
            values[row.substr(0, equals)] = row.substr(equals + 1);
        line = end + 1;
    }
    return values;
}

WindowFixture::WindowFixture(Options options)
    : sysfs_("TQV_SYSFS_ROOT", dir_ / "sys"),
      config_("XDG_CONFIG_HOME", dir_ / "config"),
      probe_(std::make_shared<FakeTrayProbe>(options.tray)) {
    if (!options.settings.empty())
        WriteFile(settingsPath(), options.settings);
    ServiceSetup service;
    service.executableFolder = std::string(TQV_PORTABLE_DIR) + "/";
    service.settingsPath = settingsPath();
    service.launchCommand = kLaunchCommand;
    service.timing = options.timing;
    service.ports = options.ports;
    service.followDeviceChanges = false;
    service_ = std::make_unique<MonitorService>(service);
    service_->Start();
    WindowSetup setup;
    setup.executableFolder = service.executableFolder;
    setup.trayProbe = probe_;
    setup.trayTiming = options.trayTiming;
    window_ = std::make_unique<MainWindow>(*service_, setup);
}

WindowFixture::~WindowFixture() {
    window_.reset();
    service_.reset();
    ProcessPaints();
}

void WindowFixture::RevealAndWait() {
    window_->Reveal(MainWindow::RevealedBy::WakeUp);
    (void)QTest::qWaitForWindowExposed(window_.get());
    ProcessPaints();
}

QString SkinPath(const QString& name) {
    return QStringLiteral(TQV_PORTABLE_DIR "/Resources/") + name;
}

QSize PictureSize(const QString& name) {
    return QImageReader(SkinPath(name)).size();
}

QRegion OpaquePixels(const QImage& picture) {
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QRegion region;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width();) {
            if (qAlpha(argb.pixel(x, y)) != 255) {
                ++x;
                continue;
            }
            const int left = x;
            while (x < argb.width() && qAlpha(argb.pixel(x, y)) == 255)
                ++x;
            region += QRect(left, y, x - left, 1);
        }
    }
    return region;
}

double ShareShown(const QImage& grab, QPoint topLeft, const QImage& picture) {
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    int shown = 0;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = argb.pixel(x, y);
            if (qAlpha(p) != 255)
                continue;
            ++opaque;
            if (Near(At(grab, topLeft.x() + x, topLeft.y() + y), QColor::fromRgba(p)))
                ++shown;
        }
    }
    return opaque == 0 ? 0.0 : static_cast<double>(shown) / opaque;
}

bool ProcessUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace tqv::test
