// tarquelonvist-window: the window program. The plain `tarquelonvist` command starts it in a
// graphical session with its own options; it takes the same ones, without the modes.
#include <cstdio>
#include <string>

#include "app/options.h"
#include "app/version.h"
#include "app/window_launch.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/signal_wait.h"
#include "ui/window_program.h"

int main(int argc, char** argv) {
    // A write to a pipe or a display connection whose other end has gone fails instead of
    // ending the program with SIGPIPE.
    tqv::platform::IgnoreBrokenPipes();

    const tqv::CommandLine line = tqv::ParseCommandLine(argc, argv);
    if (!line.error.empty() || line.mode != tqv::Mode::None) {
        std::fprintf(
            stderr, "tarquelonvist-window: %s\n\n",
            line.error.empty() ? "the modes are the tarquelonvist command's" : line.error.c_str());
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

    tqv::platform::SetDebugOutputEnabled(line.options.traceFrames);
    tqv::WindowOptions options;
    options.show = line.options.show;
    options.displaySettings = line.options.displaySettings;
    options.ports = line.options.ports;
    const int status = tqv::RunWindowProgram(argc, argv, options);
    if (status != tqv::kNoDisplayServer)
        return status;

    std::fprintf(stderr,
                 "tarquelonvist-window: cannot open the display (no display server answers); "
                 "running the monitor without a window\n");
    const std::string failure =
        tqv::ExecHeadlessProgram(tqv::platform::ExecutableFolder(), argc, argv);
    std::fprintf(stderr, "tarquelonvist-window: cannot start the monitor (%s)\n", failure.c_str());
    return 1;
}
