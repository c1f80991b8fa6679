// The command line both executables take: tarquelonvist (every mode) and tarquelonvist-window
// (which tarquelonvist starts with the same options).
#pragma once

#include <cstdio>
#include <string>

#include "app/commands.h"

namespace tqv {

enum class Mode { None, Headless, Settings, Sensors };

struct CommandLine {
    Mode mode = Mode::None;
    CommandOptions options;
    bool help = false;
    bool version = false;
    // Why the command line was refused; empty when it was taken.
    std::string error;
};

CommandLine ParseCommandLine(int argc, char** argv);

// The usage text of `tarquelonvist`.
void PrintUsage(std::FILE* out);

}  // namespace tqv
