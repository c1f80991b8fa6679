// Run-time loading of shared libraries.
#pragma once

#include <optional>
#include <string>

namespace tqv::platform {

class DynamicLibrary {
  public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads the library at `path` (a path, never a search by name). False when it cannot be
    // loaded; the object then stays unloaded and missing() and error() say why. A file that is
    // not a complete shared library of this machine (CheckLibraryFile) is refused before the
    // loader maps it.
    bool Load(const std::string& path);
    void Unload();

    // The address of an exported symbol, or null.
    void* Symbol(const char* name) const;

    // After a failed Load: whether there was no file at the path at all, and the reason in
    // words ("no such file", "truncated: ...", the loader's own message). Empty after a
    // successful Load.
    bool missing() const { return missing_; }
    const std::string& error() const { return error_; }

  private:
    void* handle_ = nullptr;
    bool missing_ = false;
    std::string error_;
};

// Whether the file at `path` can be handed to the loader: a regular file, an ELF shared object of
// this machine's class and byte order, and long enough to hold every part its own headers name
// (the program headers and every segment's bytes, the section header table and every section
// with contents). A shorter file (a half-copied archive, a truncated download) would be mapped
// all the same and crash the process with SIGBUS on the first touch of a missing page. The
// reason in words when it cannot; nothing when it can.
std::optional<std::string> CheckLibraryFile(const std::string& path);

}  // namespace tqv::platform
