#include "settings/settings_folder.h"

#include "platform/diagnostics.h"
#include "platform/folder_access.h"

namespace tqv {

bool CheckSettingsFolder(const std::string& settingsPath) {
    const auto slash = settingsPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : settingsPath.substr(0, slash);
    std::string whyNot;
    if (platform::FolderWritable(folder, &whyNot))
        return true;
    platform::Diagnostic("settings folder " + folder + " is not writable (" + whyNot +
                         "); setting changes will not persist");
    return false;
}

}  // namespace tqv
