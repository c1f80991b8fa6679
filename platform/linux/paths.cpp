#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tqv::platform {
namespace {

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// This user's home as the password database has it; empty when it has none.
std::string PasswordDatabaseHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    for (;;) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        const int error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr || found->pw_dir == nullptr)
            return {};
        return found->pw_dir;
    }
}

}  // namespace

std::string ExecutablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

std::string FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExecutableFolder() {
    return FolderOf(ExecutablePath());
}

std::string ChooseUserHome(const char* homeVariable, const std::string& passwordHome,
                           const std::function<bool(const std::string&)>& isFolder) {
    // Only an absolute path of a folder is a home: a relative one would put the user's files
    // wherever the program happens to run.
    for (const std::string& given :
         {std::string(homeVariable != nullptr ? homeVariable : ""), passwordHome}) {
        const std::string candidate = WithoutTrailingSlashes(given);
        if (!candidate.empty() && candidate.front() == '/' && isFolder(candidate))
            return candidate;
    }
    return {};
}

std::string UserHome() {
    return ChooseUserHome(std::getenv("HOME"), PasswordDatabaseHome(), IsFolder);
}

std::string UserHomeProblem() {
    if (!UserHome().empty())
        return {};
    const std::string password = PasswordDatabaseHome();
    return "no home folder (HOME is unset or no folder, and the password database gives " +
           (password.empty() ? std::string("none") : password) + ")";
}

std::string UserConfigDir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return WithoutTrailingSlashes(xdg);
    const std::string home = UserHome();
    if (home.empty())
        return {};
    return (home == "/" ? std::string() : home) + "/.config";
}

bool SafeForUserFiles(const std::string& folder, std::string* whyNot) {
    auto refuse = [&](std::string reason) {
        if (whyNot != nullptr)
            *whyNot = std::move(reason);
        return false;
    };
    if (folder.empty() || folder.front() != '/')
        return refuse("is not an absolute path");

    // The folders of the path that exist, from the top down.
    struct Step {
        std::string path;
        struct stat st;
    };
    std::vector<Step> chain;
    std::size_t end = 0;
    while (end != std::string::npos) {
        end = folder.find('/', end + 1);
        // "/a", "/a/b", ... (end is never 0 here, so no prefix is empty).
        const std::string prefix = folder.substr(0, end);
        if (!chain.empty() && chain.back().path == prefix)
            continue;
        // From a missing folder down everything is made by this program, as this user's; below
        // what is no folder, or cannot be looked at, nothing can be made at all (the write then
        // fails on its own, with its own reason).
        struct stat st {};
        if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            break;
        chain.push_back({prefix, st});
    }
    if (chain.empty())
        return refuse("has no folder that exists");
    const Step& nearest = chain.back();
    if ((nearest.st.st_mode & S_IWOTH) != 0)
        return refuse("is in a folder every user may write to: " + nearest.path);
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        if ((chain[i].st.st_mode & S_IWOTH) == 0)
            continue;
        const uid_t owner = chain[i + 1].st.st_uid;
        if ((chain[i].st.st_mode & S_ISVTX) == 0 || (owner != ::geteuid() && owner != 0))
            return refuse("is in a folder every user may write to: " + chain[i].path);
    }
    return true;
}

}  // namespace tqv::platform
