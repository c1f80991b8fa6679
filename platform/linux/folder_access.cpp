#include "platform/folder_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/diagnostics.h"

namespace tqv::platform {

bool FolderWritable(const std::string& folder, std::string* whyNot) {
    struct stat st {};
    int error = 0;
    if (::stat(folder.c_str(), &st) != 0) {
        error = errno;
    } else if (!S_ISDIR(st.st_mode)) {
        error = ENOTDIR;
    } else if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        error = errno;
    }
    if (error != 0 && whyNot != nullptr)
        *whyNot = ErrorText(error);
    return error == 0;
}

}  // namespace tqv::platform
