#include "os/folder_entries.h"

#include <dirent.h>

#include <cerrno>

namespace quorvel {

FolderEntries::FolderEntries(const std::string& folder)
{
    folder_ = ::opendir(folder.c_str());
    if (!folder_) error_ = errno;
}

FolderEntries::~FolderEntries()
{
    if (folder_) ::closedir(static_cast<DIR*>(folder_));
}

const char* FolderEntries::Next()
{
    if (!folder_) return nullptr;
    // readdir() tells its end from a failure only by errno.
    errno = 0;
    const dirent* entry = ::readdir(static_cast<DIR*>(folder_));
    if (!entry) {
        error_ = errno;
        return nullptr;
    }
    return entry->d_name;
}

}  // namespace quorvel
