#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/diagnostics.h"

namespace tqv::platform {
namespace {

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string NamePart(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The letters mkostemp puts in place of "XXXXXX".
constexpr std::size_t kTemporarySuffixLength = 6;

bool IsTemporarySuffixCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether `name` (in the folder `dirfd`) still names the file open as `fd`.
bool StillNamed(int dirfd, const char* name, int fd) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::fstatat(dirfd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// A fresh temporary file from `tmpl` ("...XXXXXX"), open and locked, its name in `name`; -1 when
// none can be made. RemoveStaleReplacements may take a file in the moment between its making
// and its locking; such a file is given up and another made.
int MakeLockedTemporary(const std::string& tmpl, std::vector<char>& name) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        name.assign(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        // Blocking, but only ever for a moment: the remover holds its lock just long enough to
        // look at the name. A file system without locks still gets its write.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        if (StillNamed(AT_FDCWD, name.data(), fd))
            return fd;
        ::close(fd);
    }
    return -1;
}

// An unnamed file in `folder` (O_TMPFILE), open for writing and locked: it gets a name only once
// it is complete and while it is locked, so RemoveStaleReplacements can never take it. -1 where
// the file system has no unnamed files.
int MakeUnnamedLocked(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    return fd;
}

// Links the unnamed file `fd` into the folder under `tmpl` with its trailing X's replaced by
// random letters, the name in `name`. False when it cannot be linked (no /proc, for one).
bool NameUnnamedFile(int fd, const std::string& tmpl, std::vector<char>& name) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string source = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        name.assign(tmpl.begin(), tmpl.end());
        unsigned char random[kTemporarySuffixLength] = {};
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return false;
        for (std::size_t i = 0; i < kTemporarySuffixLength; ++i)
            name[name.size() - kTemporarySuffixLength + i] = kLetters[random[i] % 62];
        name.push_back('\0');
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.data(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

}  // namespace

std::string ParentFolder(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool EntryExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

FileKind KindOfFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? FileKind::Missing : FileKind::Inaccessible;
    if (S_ISREG(st.st_mode))
        return FileKind::Regular;
    if (S_ISDIR(st.st_mode))
        return FileKind::Folder;
    return FileKind::Other;
}

LimitedRead ReadFileUpTo(const std::string& path, std::size_t limit, std::string& out) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return LimitedRead::Failed;
    // A regular file's size sizes the buffer at once, or refuses the file unread; files of /proc
    // and /sys report 0 or a page and simply grow it, up to the limit.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        if (static_cast<unsigned long long>(st.st_size) > limit) {
            ::close(fd);
            return LimitedRead::TooLarge;
        }
        out.reserve(static_cast<std::size_t>(st.st_size) + 1);
    }
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            out.clear();
            return LimitedRead::Failed;
        }
        if (n == 0)
            break;
        if (static_cast<std::size_t>(n) > limit - out.size()) {
            // It grew while being read.
            ::close(fd);
            std::string().swap(out);
            return LimitedRead::TooLarge;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return LimitedRead::Read;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    return ReadFileUpTo(path, out.max_size(), out) == LimitedRead::Read;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view content, std::string* whyNot) {
    // The first failing call's error is the reason; errno is taken at once, before any clean-up.
    int error = 0;
    auto fail = [&](int e) {
        if (error == 0)
            error = e != 0 ? e : EIO;
        return false;
    };
    auto report = [&](bool ok) {
        if (!ok && whyNot != nullptr)
            *whyNot = ErrorText(error != 0 ? error : EIO);
        return ok;
    };

    std::string folder = ParentFolder(path);
    std::string tmpl = (folder == "/" ? std::string("/") : folder + "/") + "." + NamePart(path) +
                       "." + std::string(kTemporarySuffixLength, 'X');
    std::vector<char> name;
    // The file is written unnamed where the file system allows it and named when complete; else
    // it is made under its temporary name and locked at once.
    int fd = MakeUnnamedLocked(folder);
    const bool unnamed = fd >= 0;
    if (!unnamed)
        fd = MakeLockedTemporary(tmpl, name);
    if (fd < 0)
        return report(fail(errno));

    struct stat st {};
    mode_t mode;
    if (::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0644 & ~mask;
    }

    auto writeContent = [&](int to) {
        return (::fchmod(to, mode) == 0 || fail(errno)) &&
               (WriteAll(to, content.data(), content.size()) || fail(errno)) &&
               (::fsync(to) == 0 || fail(errno));
    };
    bool ok = writeContent(fd);
    if (unnamed && ok && !NameUnnamedFile(fd, tmpl, name)) {
        // No way to name it: write the ordinary way instead.
        ::close(fd);
        fd = MakeLockedTemporary(tmpl, name);
        if (fd < 0)
            return report(fail(errno));
        ok = writeContent(fd);
    } else if (unnamed && !ok) {
        ::close(fd);
        return report(false);
    }
    // The lock is held through the rename by a second descriptor of the same open file, so that
    // the file's own close (which reports a failed write on some file systems) comes first.
    const int lockHolder = ok ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    ok = (::close(fd) == 0 || fail(errno)) && ok;
    if (!ok || (::rename(name.data(), path.c_str()) != 0 && !fail(errno))) {
        ::unlink(name.data());
        if (lockHolder >= 0)
            ::close(lockHolder);
        return report(false);
    }
    if (lockHolder >= 0)
        ::close(lockHolder);
    int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd >= 0) {
        ::fsync(dirfd);
        ::close(dirfd);
    }
    return true;
}

bool FileReplaceable(const std::string& path, std::string* whyNot) {
    auto refuse = [&](std::string reason) {
        if (whyNot != nullptr)
            *whyNot = std::move(reason);
        return false;
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? true : refuse(ErrorText(errno));
    if (!S_ISREG(st.st_mode))
        return refuse("not a regular file");
    if (st.st_uid != ::geteuid())
        return refuse("owned by another user");
    if ((st.st_mode & S_IWUSR) == 0)
        return refuse("read-only file (mode 0" + std::to_string((st.st_mode >> 6) & 7) +
                      std::to_string((st.st_mode >> 3) & 7) + std::to_string(st.st_mode & 7) + ")");
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        int flags = 0;
        const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        ::close(fd);
        if (known && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0)
            return refuse(ErrorText(EPERM) + " (the file is marked immutable)");
    }
    return true;
}

void RemoveStaleReplacements(const std::string& path) {
    // Built by appending: GCC 12 warns falsely (-Wrestrict) about "." + std::string at -O3.
    std::string prefix(1, '.');
    prefix.append(NamePart(path)).push_back('.');
    if (prefix.size() <= 2)
        return;
    const int dirfd = ::open(ParentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0)
        return;
    // The listing owns its own descriptor (closedir closes it); `dirfd` stays for the removals.
    std::vector<std::string> candidates;
    const int listingFd = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
    if (dir == nullptr) {
        if (listingFd >= 0)
            ::close(listingFd);
        ::close(dirfd);
        return;
    }
    // Bounded: a folder stuffed with such names is cleaned over several starts.
    while (candidates.size() < 256) {
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr)
            break;
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + kTemporarySuffixLength ||
            name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        bool suffixOk = true;
        for (std::size_t i = prefix.size(); i < name.size(); ++i)
            suffixOk = suffixOk && IsTemporarySuffixCharacter(name[i]);
        if (suffixOk)
            candidates.push_back(name);
    }
    ::closedir(dir);

    for (const std::string& name : candidates) {
        const int fd =
            ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // A writer at work holds the lock until its rename; a killed one holds nothing. The name
        // is checked again under the lock: the file may have been renamed into place meanwhile.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(dirfd, name.c_str(), fd)) {
            ::unlinkat(dirfd, name.c_str(), 0);
        }
        ::close(fd);
    }
    ::close(dirfd);
}

bool MakeDirectories(const std::string& path) {
    if (path.empty())
        return false;
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty())
            continue;
        if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

}  // namespace tqv::platform
