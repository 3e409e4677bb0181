#include "os/paths.h"

namespace quorvel {

namespace {

// Where the folder part of a path ends: after its last separator, or on
// Windows after a drive ("C:name" is "name" in drive C's working folder).
std::size_t NameStart(const std::string& path)
{
#if defined(_WIN32)
    const auto separator = path.find_last_of("\\/");
    if (separator != std::string::npos) return separator + 1;
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return drive ? 2 : 0;
#else
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
#endif
}

}  // namespace

std::string FolderOf(const std::string& path) { return path.substr(0, NameStart(path)); }

std::string FileNameOf(const std::string& path) { return path.substr(NameStart(path)); }

}  // namespace quorvel
