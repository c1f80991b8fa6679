#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/diagnostics.h"

namespace tqv::platform {
namespace {

using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Shdr = ElfW(Shdr);

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kNativeData = ELFDATA2LSB;
#else
constexpr unsigned char kNativeData = ELFDATA2MSB;
#endif
constexpr unsigned char kNativeClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

// Reads exactly `size` bytes at `offset`; false when the file ends first or the read fails.
bool ReadAt(int fd, void* into, std::size_t size, std::uint64_t offset) {
    auto* p = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// offset + length, or the largest value when that does not fit (such a part is never there).
std::uint64_t EndOf(std::uint64_t offset, std::uint64_t length) {
    return length > UINT64_MAX - offset ? UINT64_MAX : offset + length;
}

std::string Truncated(std::uint64_t size, std::uint64_t needed) {
    return "truncated: the file has " + std::to_string(size) +
           " bytes, its headers name parts up to byte " +
           (needed == UINT64_MAX ? std::string("(beyond any file)") : std::to_string(needed));
}

std::optional<std::string> CheckElf(int fd, std::uint64_t size) {
    Ehdr header{};
    if (size < EI_NIDENT || !ReadAt(fd, header.e_ident, EI_NIDENT, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return "not an ELF file";
    }
    if (header.e_ident[EI_CLASS] != kNativeClass || header.e_ident[EI_DATA] != kNativeData)
        return "not a library for this machine (ELF class or byte order)";
    if (size < sizeof header || !ReadAt(fd, &header, sizeof header, 0))
        return Truncated(size, sizeof header);
    if (header.e_type != ET_DYN)
        return "not a shared library (ELF type " + std::to_string(header.e_type) + ")";

    // The program headers: the table itself, then the bytes of every segment.
    if (header.e_phnum == 0)
        return "no program headers";
    if (header.e_phentsize != sizeof(Phdr))
        return "program header size " + std::to_string(header.e_phentsize) + " is not " +
               std::to_string(sizeof(Phdr));
    std::uint64_t needed =
        EndOf(header.e_phoff, static_cast<std::uint64_t>(header.e_phnum) * sizeof(Phdr));
    if (needed > size)
        return Truncated(size, needed);
    std::vector<Phdr> segments(header.e_phnum);
    if (!ReadAt(fd, segments.data(), segments.size() * sizeof(Phdr), header.e_phoff))
        return Truncated(size, needed);
    for (const Phdr& segment : segments) {
        if (segment.p_filesz > 0 && segment.p_type != PT_NULL)
            needed = std::max(needed, EndOf(segment.p_offset, segment.p_filesz));
    }

    // The section headers, when the file has them: the table, then every section that holds
    // bytes of the file. With more sections than e_shnum can count, section 0 holds the count.
    if (header.e_shoff != 0) {
        if (header.e_shentsize != sizeof(Shdr))
            return "section header size " + std::to_string(header.e_shentsize) + " is not " +
                   std::to_string(sizeof(Shdr));
        std::uint64_t count = header.e_shnum;
        if (count == 0) {
            Shdr first{};
            if (EndOf(header.e_shoff, sizeof first) > size ||
                !ReadAt(fd, &first, sizeof first, header.e_shoff)) {
                return Truncated(size, std::max(needed, EndOf(header.e_shoff, sizeof first)));
            }
            count = first.sh_size;
        }
        // No library has nearly this many; the bound keeps a forged count from costing memory.
        constexpr std::uint64_t kMostSections = 1u << 20;
        if (count > kMostSections)
            return "too many sections (" + std::to_string(count) + ")";
        needed = std::max(needed, EndOf(header.e_shoff, count * sizeof(Shdr)));
        if (needed > size)
            return Truncated(size, needed);
        std::vector<Shdr> sections(count);
        if (!ReadAt(fd, sections.data(), sections.size() * sizeof(Shdr), header.e_shoff))
            return Truncated(size, needed);
        for (const Shdr& section : sections) {
            if (section.sh_type != SHT_NOBITS && section.sh_type != SHT_NULL && section.sh_size > 0)
                needed = std::max(needed, EndOf(section.sh_offset, section.sh_size));
        }
    }
    if (needed > size)
        return Truncated(size, needed);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> CheckLibraryFile(const std::string& path) {
    // Not blocking: a FIFO in the library's place must not hold the start-up up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return ErrorText(errno);
    struct stat st {};
    std::optional<std::string> problem;
    if (::fstat(fd, &st) != 0) {
        problem = ErrorText(errno);
    } else if (!S_ISREG(st.st_mode)) {
        problem = "not a regular file";
    } else {
        problem = CheckElf(fd, static_cast<std::uint64_t>(st.st_size));
    }
    ::close(fd);
    return problem;
}

DynamicLibrary::~DynamicLibrary() {
    Unload();
}

bool DynamicLibrary::Load(const std::string& path) {
    Unload();
    missing_ = false;
    error_.clear();
    if (path.empty()) {
        missing_ = true;
        error_ = "no path";
        return false;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        missing_ = true;
        error_ = ErrorText(errno);
        return false;
    }
    if (auto problem = CheckLibraryFile(path)) {
        error_ = std::move(*problem);
        return false;
    }
    // RTLD_LOCAL keeps the library's symbols out of the global namespace, so two libraries
    // with the same entry point never resolve to one another.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = ::dlerror();
        error_ = why != nullptr ? why : "the loader refused it";
    }
    return handle_ != nullptr;
}

void DynamicLibrary::Unload() {
    if (handle_) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
}

void* DynamicLibrary::Symbol(const char* name) const {
    if (!handle_ || !name)
        return nullptr;
    return ::dlsym(handle_, name);
}

}  // namespace tqv::platform
