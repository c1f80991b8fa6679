#include "settings/settings_folder.h"

#include "platform/diagnostics.h"
#include "platform/file_io.h"
#include "platform/folder_access.h"

namespace tqv {

bool CheckSettingsFolder(const std::string& settingsPath) {
    // Settings kept in memory: the controller has said so already.
    if (settingsPath.empty())
        return false;
    const std::string folder = platform::ParentFolder(settingsPath);
    std::string whyNot;
    if (platform::FolderWritable(folder, &whyNot))
        return true;
    platform::Diagnostic("settings folder " + folder + " is not writable (" + whyNot +
                         "); setting changes will not persist");
    return false;
}

}  // namespace tqv
