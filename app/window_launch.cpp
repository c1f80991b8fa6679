#include "app/window_launch.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/diagnostics.h"

namespace tqv {
namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] != '\0';
}

}  // namespace

bool InGraphicalSession() {
    return Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

std::string ExecWindowProgram(const std::string& folder, int argc, char** argv) {
    if (folder.empty())
        return "the executable's folder is unknown";
    std::string program = folder + kWindowProgramName;
    std::vector<char*> args;
    args.push_back(program.data());
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv(program.c_str(), args.data());
    return program + ": " + platform::ErrorText(errno);
}

std::string ExecHeadlessProgram(const std::string& folder, int argc, char** argv) {
    if (folder.empty())
        return "the executable's folder is unknown";
    std::string program = folder + "tarquelonvist";
    std::string headless = "--headless";
    std::vector<char*> args{program.data(), headless.data()};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--show") != 0 && std::strcmp(argv[i], "--display-settings") != 0)
            args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    ::execv(program.c_str(), args.data());
    return program + ": " + platform::ErrorText(errno);
}

}  // namespace tqv
