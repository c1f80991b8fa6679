// Small file helpers with the guarantees the settings and autostart files need.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tqv::platform {

// Whether an entry named `path` exists, links not followed: a symbolic link counts even when
// what it points to is missing.
bool EntryExists(const std::string& path);

// What `path` names, links followed.
enum class FileKind {
    Missing,       // nothing there (a dangling link included)
    Regular,       // a regular file
    Folder,        // a directory
    Other,         // a FIFO, a device, a socket
    Inaccessible,  // cannot be examined: a folder on the way is closed to us, a loop of links
};
FileKind KindOfFile(const std::string& path);

// Reads the whole file into `out`. False (and `out` emptied) when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& out);

// Reads the whole file into `out` when it holds at most `limit` bytes. TooLarge (a file over the
// limit, found by its size or while reading) and Failed leave `out` empty; nothing beyond the
// limit is ever read or kept.
enum class LimitedRead { Read, TooLarge, Failed };
LimitedRead ReadFileUpTo(const std::string& path, std::size_t limit, std::string& out);

// Replaces `path` with `content` so that a reader, a crash or a power loss sees either the old
// file or the new one, never a torn or empty one: a temporary file in the same folder is written,
// flushed to disk and renamed over the target, then the folder is flushed. An existing file's
// permission bits are kept; a new one gets 0644 less the umask. The temporary file is
// ".<name>.XXXXXX" beside the target, and its writer holds an advisory lock on it until the
// rename, so that RemoveStaleReplacements can tell a live write from one whose writer was killed.
// False with the reason (the C library's words for the failing call's error) in `whyNot`.
bool ReplaceFileAtomically(const std::string& path, std::string_view content,
                           std::string* whyNot = nullptr);

// Whether an existing file may be replaced on this user's behalf: it is a regular file of this
// user with its owner's write bit set and not marked immutable or append-only. A file the user
// made read-only (mode 0444) or that belongs to someone else is theirs to keep: a rename over it
// would succeed in a writable folder, but must not happen. False with the reason in `whyNot`.
// A missing file may be made: true.
bool FileReplaceable(const std::string& path, std::string* whyNot = nullptr);

// Removes the temporary files of ReplaceFileAtomically(`path`) that a killed writer left behind:
// regular files of this user beside `path`, named "." + its name + "." and six letters or digits,
// that no live writer holds. Nothing else is touched. Failures are silent.
void RemoveStaleReplacements(const std::string& path);

// The folder that holds `path`: "." when the path names no folder, "/" for an entry of the root.
std::string ParentFolder(const std::string& path);

// Creates `path` and its missing parents (mode 0755 less the umask).
bool MakeDirectories(const std::string& path);

bool RemoveFile(const std::string& path);

}  // namespace tqv::platform
