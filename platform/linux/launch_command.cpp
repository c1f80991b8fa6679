#include "platform/launch_command.h"

#include <sys/stat.h>

#include <string_view>

#include "platform/paths.h"

namespace tqv::platform {
namespace {

constexpr std::string_view kInstalledFolder = "lib/tarquelonvist/";
constexpr std::string_view kCommandLink = "bin/tarquelonvist";
constexpr std::string_view kExecutableName = "tarquelonvist";

// True when both paths lead to one file (links followed).
bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

std::string LaunchCommandFor(const std::string& executablePath) {
    const std::string folder = FolderOf(executablePath);
    if (folder.size() < kInstalledFolder.size() + 1 || folder.front() != '/' ||
        std::string_view(folder).substr(folder.size() - kInstalledFolder.size()) !=
            kInstalledFolder ||
        folder[folder.size() - kInstalledFolder.size() - 1] != '/') {
        return executablePath;
    }
    const std::string prefix = folder.substr(0, folder.size() - kInstalledFolder.size());
    const std::string link = prefix + std::string(kCommandLink);
    if (!SameFile(link, folder + std::string(kExecutableName)))
        return executablePath;
    return link;
}

std::string LaunchCommand() {
    return LaunchCommandFor(ExecutablePath());
}

}  // namespace tqv::platform
