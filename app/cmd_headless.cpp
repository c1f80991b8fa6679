// --headless: the monitor without a window. The monitor service starts in the program's order
// (settings, sensor library, inventory, display link, hotplug, worker); then the main thread waits
// for a signal or a second start's wake-up knock, while the service's device-event thread turns the
// kernel's USB events into rebuilds of the serial link and removals of the HID display.
//
// Signals: SIGTERM, SIGINT and SIGHUP stop the monitor (within about a second; nothing is
// written at exit). SIGUSR1 rebuilds the serial link, as the window's rebuild command does: for
// a display behind a port named with --port that appeared after the start. The rebuild runs on
// the service's own thread, so the main thread only ever waits here: a stop is taken at
// once whatever else comes, and a stream of SIGUSR1 collapses into paced rebuilds.
#include <cstdio>

#include "app/commands.h"
#include "app/console_view.h"
#include "monitor/monitor_service.h"
#include "platform/signal_wait.h"
#include "platform/single_instance.h"
#include "platform/terminal.h"
#include "ui/page_names.h"

namespace tqv {

int RunHeadlessCommand(const CommandOptions& options) {
    // The signals are taken through a descriptor, so the main thread sleeps in one wait and
    // wakes only for a signal or a wake-up knock. Blocked before any thread starts, so every
    // thread inherits the mask and none of them is interrupted by the signals.
    platform::SignalWait signals;

    // A running window program shows the page asked for; a running monitor without a window
    // has none to show.
    platform::SingleInstance instance;
    if (const auto end = platform::BecomeTheInstance(
            instance, options.displaySettings ? kDisplaySettingsPageName : ""))
        return *end;

    // From a terminal, the values show on one status line; a service prints nothing. Made
    // before the service, so it outlives the worker that prints on it.
    ConsoleView console(stdout);
    MonitorService service(ServiceSetup::ForThisProgram(options.ports));
    service.Start();

    const bool onTerminal = platform::StandardOutputIsTerminal();
    if (onTerminal)
        service.SetView(&console);

    for (bool running = true; running;) {
        switch (signals.Wait(instance.WakeDescriptor())) {
            case platform::SignalWait::Event::RebuildRequested:
                service.RequestRebuild();
                break;
            case platform::SignalWait::Event::Readable:
                if (instance.TakeWakeUps()) {
                    // Without a window there is nothing to show; the message tells whoever
                    // watches the service's output that a second start found it running.
                    std::fprintf(stderr,
                                 "tarquelonvist: already running (woken by a second start)\n");
                }
                break;
            case platform::SignalWait::Event::Timeout:
                break;
            case platform::SignalWait::Event::StopRequested:
            case platform::SignalWait::Event::Failed:
                running = false;
                break;
        }
    }
    service.Stop();
    if (onTerminal)
        std::printf("\n");
    return 0;
}

}  // namespace tqv
