// What both backends of folders.h share: the calls made of other calls.

#include "os/errors.h"
#include "os/file_system.h"
#include "os/folder_entries.h"
#include "os/folders.h"

#include <utility>

namespace quorvel {

std::vector<std::string> ListFolder(const std::string& folder)
{
    const std::string path = folder.empty() ? std::string(".") : folder;
    FolderEntries entries(path);
    if (!entries.Opened()) throw SystemError("list", path, entries.error());
    std::vector<std::string> names;
    while (const char* entry = entries.Next()) {
        const std::string name = entry;
        if (name != "." && name != "..") names.push_back(name);
    }
    // Next() returns null both at the end and on a failure; without this check a listing cut short
    // would pass for a whole one.
    if (entries.error() != 0) throw SystemError("list", path, entries.error());
    return names;
}

FolderClaim& FolderClaim::operator=(FolderClaim&& other) noexcept
{
    if (this != &other) {
        Release();
        lock_ = std::move(other.lock_);
        // The source is left with no file name and no claim, so its destructor cannot remove a
        // file that this claim now relies on.
        claimFile_ = std::exchange(other.claimFile_, std::string());
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

bool IsFolder(const std::string& path)
{
    // A link to a folder has the kind Link and so gives false, as does a path with no status to
    // report.
    const auto status = LinkStatus(path);
    return status && status->kind == FileKind::Folder;
}

}  // namespace quorvel
