#include "os/folders.h"

#include "os/errors.h"
#include "os/file_system.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quorvel {

std::string CreateFolderIn(const std::string& folder, const std::string& prefix)
{
    std::string name = folder + prefix + std::string(kTemporaryRandomLetters, 'X');
    if (!::mkdtemp(name.data())) throw SystemError("create a folder in", folder.empty() ? "." : folder, errno);
    return name;
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    const std::string path = folder.empty() ? std::string(".") : folder;
    DIR* entries = ::opendir(path.c_str());
    if (!entries) throw SystemError("list", path, errno);
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(entries);
    if (error != 0) throw SystemError("list", path, error);
    return names;
}

void RemoveEmptyFolder(const std::string& folder)
{
    if (::rmdir(folder.c_str()) != 0 && errno != ENOENT) throw SystemError("remove", folder, errno);
}

std::optional<std::uint64_t> FreeBytes(const std::string& folder)
{
    struct statvfs status {};
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &status) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
}

bool NameInUse(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

bool IsFolder(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace quorvel
