/*
 * Makes a uniquely named folder under the system's temporary folder and deletes it with its
 * contents when the object goes. The constructor either leaves root_ naming an existing folder or
 * throws, so the other methods can rely on it.
 */
#include "temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace quorvel::support {

TempDir::TempDir()
{
#if defined(_WIN32)
    // No mkdtemp: a random name, made only if it is new. Forward slashes,
    // which Windows takes, so that tests join names with '/' alike.
    std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
        const fs::path name = fs::temp_directory_path() / ("quorvel-test-" + std::to_string(random() % 1000000000));
        // False means the name is already taken; root_ stays empty and the loop draws another.
        if (fs::create_directory(name)) root_ = name.generic_string();
    }
    if (root_.empty()) throw std::runtime_error("cannot make a test folder");
#else
    std::string pattern = (fs::temp_directory_path() / "quorvel-test-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    // mkdtemp needs a terminated, writable buffer, as it replaces the X's in place.
    name.push_back('\0');
    if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    root_ = name.data();
#endif
}

TempDir::~TempDir()
{
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

std::set<std::string> TempDir::Listing() const
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
        std::string name = entry.path().lexically_relative(root_).generic_string();
        // is_directory follows links, so a link to a folder needs the second test to be listed
        // without a slash.
        if (entry.is_directory() && !entry.is_symlink()) name += "/";
        names.insert(name);
    }
    return names;
}

}  // namespace quorvel::support
