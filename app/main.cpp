// tarquelonvist: the hardware monitor for USB TFT displays. Without a mode, in a graphical
// session, it becomes the window program beside it; otherwise it runs the chosen mode itself,
// never loading Qt.
#include <cstdio>
#include <string>

#include "app/commands.h"
#include "app/options.h"
#include "app/version.h"
#include "app/window_launch.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/signal_wait.h"

int main(int argc, char** argv) {
    // Every mode writes to standard output or error, which may be a pipe whose reader has gone
    // (a closed terminal, a restarted journal, `| head`): such a write fails, quietly.
    tqv::platform::IgnoreBrokenPipes();

    const tqv::CommandLine line = tqv::ParseCommandLine(argc, argv);
    if (!line.error.empty()) {
        std::fprintf(stderr, "tarquelonvist: %s\n\n", line.error.c_str());
        tqv::PrintUsage(stderr);
        return 2;
    }
    if (line.help) {
        tqv::PrintUsage(stdout);
        return 0;
    }
    if (line.version) {
        std::printf("tarquelonvist %s\n", tqv::kVersion);
        return 0;
    }

    if (line.mode == tqv::Mode::None) {
        // The window program when there is a screen to show it on; the headless monitor, with
        // one line saying why, when there is not or it cannot be started.
        if (tqv::InGraphicalSession()) {
            const std::string failure =
                tqv::ExecWindowProgram(tqv::platform::ExecutableFolder(), argc, argv);
            std::fprintf(stderr,
                         "tarquelonvist: cannot start the window program (%s); running the "
                         "monitor without a window\n",
                         failure.c_str());
        } else {
            std::fprintf(stderr,
                         "tarquelonvist: no graphical session (DISPLAY and WAYLAND_DISPLAY are "
                         "not set); running the monitor without a window\n");
        }
    }

    tqv::platform::SetDebugOutputEnabled(line.options.traceFrames);

    switch (line.mode) {
        case tqv::Mode::Settings:
            return tqv::RunSettingsCommand(line.options);
        case tqv::Mode::Sensors:
            return tqv::RunSensorsCommand(line.options);
        case tqv::Mode::Headless:
        case tqv::Mode::None:
            return tqv::RunHeadlessCommand(line.options);
    }
    return 0;
}
