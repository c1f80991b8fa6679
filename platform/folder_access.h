// Whether this process may create and replace files in a folder.
#pragma once

#include <string>

namespace tqv::platform {

// True when `folder` exists and this process (by its effective ids) may create, rename and
// remove entries in it. False with the reason in `whyNot`: missing, a read-only file system,
// no permission.
bool FolderWritable(const std::string& folder, std::string* whyNot = nullptr);

}  // namespace tqv::platform
