#include "ui/window_program.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QThread>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "controls/skin_image.h"
#include "monitor/monitor_service.h"
#include "platform/signal_wait.h"
#include "platform/single_instance.h"
#include "ui/display_server.h"
#include "ui/main_window.h"
#include "ui/page_names.h"
#include "ui/ui_language.h"
#include "ui/ui_translators.h"

namespace tqv {
namespace {

// The monitor and the instance of a running program, for the end that does not come through the
// event loop.
MonitorService* g_service = nullptr;
platform::SingleInstance* g_instance = nullptr;
std::atomic<bool> g_orderlyExit{false};

// Qt's connection to the display server ends the process with exit() when the server goes
// away. exit() runs the destructors of static objects (Qt's own, the sensor library's) while the
// monitor worker still runs and uses them. Registered once everything is up, this handler runs
// before any of them: it runs the monitor's stop sequence (bounded; the display gets its last
// frame), gives up the instance so that the next start finds no leftovers, and ends the process
// there and then.
void OnExitOutsideTheStopSequence() {
    if (g_orderlyExit.load())
        return;
    if (QThread::currentThread() == qApp->thread()) {
        std::fprintf(stderr,
                     "tarquelonvist: the connection to the display server was lost; stopping\n");
        if (g_service && !g_service->Stop())
            std::_Exit(kDisplayServerLost);
        if (g_instance)
            g_instance->Release();
    }
    std::_Exit(kDisplayServerLost);
}

}  // namespace

int RunWindowProgram(int& argc, char** argv, const WindowOptions& options) {
    // The signals are taken through a descriptor the event loop watches. Blocked before any
    // thread starts (Qt starts some of its own), so that no thread is interrupted by them.
    platform::SignalWait stopSignals;

    platform::SingleInstance instance;
    if (const auto end = platform::BecomeTheInstance(
            instance, options.displaySettings ? kDisplaySettingsPageName : ""))
        return *end;

    // Qt would end the process when it can open no display; the monitor runs without a window
    // instead (the instance is given up first, so that it can take it).
    if (!DisplayServerReachable())
        return kNoDisplayServer;

    QGuiApplication::setApplicationName(QStringLiteral("TARQUELONVIST"));
    // Wayland matches the window with the menu entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tarquelonvist.Tarquelonvist"));
    QApplication app(argc, argv);
    // The window speaks the locale's language (Qt reads it from the environment); standard error
    // stays English, the system's own reasons in it too (QApplication took the C library's
    // messages from the locale).
    std::setlocale(LC_MESSAGES, "C");
    const UiLanguage language = CurrentUiLanguage();
    const UiTranslators translators(language);
    // Hiding into the tray closes no window; the program ends only by its stop sequence.
    QApplication::setQuitOnLastWindowClosed(false);

    // The monitor first: the window is its view and goes before it.
    MonitorService service(ServiceSetup::ForThisProgram(options.ports));
    service.Start();
    // The pictures with words in them speak the window's language.
    SetSkinLanguage(UiLanguageFolder(language));
    auto window = std::make_unique<MainWindow>(service, WindowSetup::ForThisProgram());
    QObject::connect(window.get(), &MainWindow::stopRequested, &app, &QCoreApplication::quit);

    std::optional<QSocketNotifier> signalNotifier;
    if (stopSignals.IsOpen()) {
        signalNotifier.emplace(stopSignals.Descriptor(), QSocketNotifier::Read);
        QObject::connect(&*signalNotifier, &QSocketNotifier::activated, window.get(), [&] {
            while (const auto event = stopSignals.TakeSignal()) {
                if (*event == platform::SignalWait::Event::RebuildRequested) {
                    service.RequestRebuild();
                    continue;
                }
                // A stop, or a signal descriptor that cannot be read: the same end as Close.
                window->close();
                break;
            }
        });
    }

    std::optional<QSocketNotifier> wakeNotifier;
    if (instance.WakeDescriptor() >= 0) {
        wakeNotifier.emplace(instance.WakeDescriptor(), QSocketNotifier::Read);
        QObject::connect(&*wakeNotifier, &QSocketNotifier::activated, window.get(), [&] {
            std::string page;
            if (instance.TakeWakeUps(&page))
                window->WakeUp(page);
        });
    }

    g_service = &service;
    g_instance = &instance;
    std::atexit(OnExitOutsideTheStopSequence);

    window->Start(options.show);
    if (options.displaySettings)
        window->ShowDisplaySettings(MainWindow::RevealedBy::WakeUp);
    QApplication::exec();

    // The stop sequence: the window leaves the screen, the monitor stops, then the rest goes.
    window->hide();
    service.Stop();
    g_service = nullptr;
    g_instance = nullptr;
    signalNotifier.reset();
    wakeNotifier.reset();
    window.reset();
    g_orderlyExit.store(true);
    return 0;
}

}  // namespace tqv
