#include "tests/support/files.h"

#include <fstream>
#include <sstream>

namespace tqv::test {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
    std::error_code ignored;  // a folder that cannot be made makes the write fail, as it should
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

void ReplaceFile(const std::filesystem::path& path, const std::string& content) {
    const std::filesystem::path temporary = path.string() + ".new";
    WriteFile(temporary, content);
    std::filesystem::rename(temporary, path);
}

void Link(const std::filesystem::path& link, const std::string& target) {
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(target, link);
}

}  // namespace tqv::test
