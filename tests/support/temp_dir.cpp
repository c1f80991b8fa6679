#include "tests/support/temp_dir.h"

#include <stdlib.h>

namespace tqv::test {

TempDir::TempDir(const std::string& prefix) {
    std::error_code ec;
    std::string pattern =
        (std::filesystem::temp_directory_path(ec) / (prefix + "-XXXXXX")).string();
    if (ec || ::mkdtemp(pattern.data()) == nullptr)
        return;
    path_ = std::filesystem::canonical(pattern, ec);
    if (ec)
        path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ignored);
}

}  // namespace tqv::test
