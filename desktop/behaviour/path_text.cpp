/*
 * Goes through char8_t strings on Windows, which the standard library takes as UTF-8 whatever the
 * code page; elsewhere the string is used directly.
 */
#include "path_text.h"

namespace quorvel::desktop {

#if defined(_WIN32)
std::filesystem::path PathOf(const std::string& path)
{
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string TextOf(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
#else
std::filesystem::path PathOf(const std::string& path) { return path; }

std::string TextOf(const std::filesystem::path& path) { return path.string(); }
#endif

}  // namespace quorvel::desktop
