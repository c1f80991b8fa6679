#include "tests/support/portable_folder.h"

#include <filesystem>

namespace tqv::test {

PortableFolder::PortableFolder(const std::string& executable, const std::string& sensorLibrary) {
    namespace fs = std::filesystem;
    fs::create_directories(App());
    fs::create_directories(Home());
    fs::create_directories(Sysfs());
    fs::create_directories(Runtime());
    fs::permissions(Runtime(), fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(executable, Executable());
    if (!sensorLibrary.empty())
        fs::copy_file(sensorLibrary, App() + "/cpuidsdk.so");
}

std::map<std::string, std::optional<std::string>> PortableFolder::UserEnvironment() const {
    return {
        {"HOME", Home()},
        {"XDG_CONFIG_HOME", Home() + "/.config"},
        {"XDG_RUNTIME_DIR", Runtime()},
        {"XDG_SESSION_ID", "test"},
        {"TQV_SYSFS_ROOT", Sysfs()},
        {"TQV_SCRIPTED_SDK_SCENARIO", ScenarioFile()},
    };
}

}  // namespace tqv::test
