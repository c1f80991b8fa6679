#include "app/options.h"

namespace tqv {

void PrintUsage(std::FILE* out) {
    std::fprintf(
        out,
        "Usage: tarquelonvist [MODE] [OPTIONS]\n"
        "\n"
        "Without a mode, in a graphical session (DISPLAY or WAYLAND_DISPLAY set), the window\n"
        "program runs: the window, hidden in the tray at start, and the monitor feeding the\n"
        "display. Elsewhere the monitor runs without a window, as with --headless.\n"
        "\n"
        "Modes:\n"
        "  --headless        run the monitor without a window, feeding the display\n"
        "  --settings        load the settings (creating them on a first start) and print them\n"
        "  --sensors         print the hardware inventory and the live readings\n"
        "  --help            show this help\n"
        "  --version         show the version\n"
        "\n"
        "Options:\n"
        "  --show            show the window at start instead of only the tray icon\n"
        "  --display-settings\n"
        "                    show the window with its display settings page (which values\n"
        "                    the display shows, speed, orientation); a running instance\n"
        "                    shows it\n"
        "  --json            with --sensors: print one JSON object\n"
        "  --list            with --sensors: list each value's candidate sensors, their ids\n"
        "                    and the one chosen (see [TARQUELONVIST SENSORS] in Setting.ini)\n"
        "  --port PATH       also probe this serial port (repeatable)\n"
        "  --trace-frames    print every display frame to standard error\n"
        "\n"
        "A second start wakes the running instance (which shows its window, with the display\n"
        "settings page for --display-settings) and ends.\n"
        "SIGTERM or SIGINT stops the program; SIGUSR1 rebuilds the serial display link.\n");
}

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        Mode chosen = Mode::None;
        if (arg == "--help" || arg == "-h") {
            line.help = true;
        } else if (arg == "--version") {
            line.version = true;
        } else if (arg == "--headless") {
            chosen = Mode::Headless;
        } else if (arg == "--settings") {
            chosen = Mode::Settings;
        } else if (arg == "--sensors") {
            chosen = Mode::Sensors;
        } else if (arg == "--show") {
            line.options.show = true;
        } else if (arg == "--display-settings") {
            line.options.displaySettings = true;
        } else if (arg == "--json") {
            line.options.json = true;
        } else if (arg == "--list") {
            line.options.list = true;
        } else if (arg == "--trace-frames") {
            line.options.traceFrames = true;
        } else if (arg == "--port" && i + 1 < argc) {
            line.options.ports.emplace_back(argv[++i]);
        } else if (arg.rfind("--port=", 0) == 0) {
            line.options.ports.emplace_back(arg.substr(7));
        } else {
            line.error = "unknown option '" + arg + "'";
            return line;
        }
        if (chosen != Mode::None) {
            if (line.mode != Mode::None && line.mode != chosen) {
                line.error = "choose one mode";
                return line;
            }
            line.mode = chosen;
        }
    }
    if (line.options.show && line.mode != Mode::None)
        line.error = "--show goes with the window program, not with another mode";
    else if (line.options.list && line.mode != Mode::Sensors)
        line.error = "--list goes with --sensors";
    else if (line.options.list && line.options.json)
        line.error = "--list prints text only; leave out --json";
    else if (line.options.displaySettings && line.mode != Mode::None)
        line.error = "--display-settings goes with the window program, not with another mode";
    return line;
}

}  // namespace tqv
