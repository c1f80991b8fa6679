// Test helper: a fresh temporary folder, removed with everything in it when the helper goes.
#pragma once

#include <filesystem>
#include <string>

namespace tqv::test {

class TempDir {
  public:
    // "<temporary folder>/<prefix>-XXXXXX", its path resolved (no link in it). path() is empty
    // when the folder could not be made.
    explicit TempDir(const std::string& prefix = "tqv-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of `relative` inside the folder.
    std::string operator/(const std::string& relative) const { return (path_ / relative).string(); }

  private:
    std::filesystem::path path_;
};

}  // namespace tqv::test
