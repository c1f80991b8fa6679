// Test helpers: whole files read and written, and the links of fixture trees.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tqv::test {

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// The file's lines without their line ends; none when it cannot be read.
std::vector<std::string> ReadLines(const std::filesystem::path& path);

// Writes `content` to `path` (created or truncated), creating the folders above it when they
// are missing.
void WriteFile(const std::filesystem::path& path, const std::string& content);

// Replaces `path` whole, so a reader never sees half a file.
void ReplaceFile(const std::filesystem::path& path, const std::string& content);

// A symbolic link at `link` to `target`, taken as written (like sysfs's relative links); the
// folders above `link` are created.
void Link(const std::filesystem::path& link, const std::string& target);

}  // namespace tqv::test
