#include "temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace quorvel::support {

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "quorvel-test-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    root_ = name.data();
}

TempDir::~TempDir()
{
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

std::set<std::string> TempDir::Listing() const
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
        std::string name = entry.path().lexically_relative(root_).string();
        if (entry.is_directory() && !entry.is_symlink()) name += "/";
        names.insert(name);
    }
    return names;
}

}  // namespace quorvel::support
