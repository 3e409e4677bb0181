#include "os/folders.h"

#include "os/errors.h"
#include "os/file_system.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace quorvel {

std::string CreateFolderIn(const std::string& folder, const std::string& prefix)
{
    std::string name = folder + prefix + std::string(kTemporaryRandomLetters, 'X');
    if (!::mkdtemp(name.data())) throw SystemError("create a folder in", folder.empty() ? "." : folder, errno);
    return name;
}

bool IsOwnFolder(const std::string& path)
{
    struct stat status {};
    int rc;
    do {
        rc = ::lstat(path.c_str(), &status);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) throw SystemError("examine", path, errno);
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
}

void RemoveEmptyFolder(const std::string& folder)
{
    if (::rmdir(folder.c_str()) != 0 && errno != ENOENT) throw SystemError("remove", folder, errno);
}

FolderClaim::FolderClaim(const std::string& folder) : lock_(File::OpenFolder(folder))
{
    bool supported = true;
    held_ = lock_.TryLockExclusive(&supported) && supported;
}

bool FolderClaim::IsClaimFile(const std::string&) { return false; }

// Where the file system keeps no locks there is no telling, and no
// waiting.
CommitLock::CommitLock(const std::string& folder, Mode mode) : folder_(File::OpenFolder(folder.empty() ? "." : folder))
{
    if (mode == Mode::ExclusiveIfFree) {
        held_ = folder_.TryLockExclusive();
        return;
    }
    if (mode == Mode::Exclusive) {
        while (!folder_.TryLockExclusive()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return;
    }
    for (;;) {
        if (::flock(folder_.handle(), LOCK_SH | LOCK_NB) == 0) return;
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return;
        if (errno != EWOULDBLOCK && errno != EINTR) throw SystemError("lock", folder_.path(), errno);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

CommitLock::~CommitLock() = default;

void FolderClaim::Release() noexcept
{
    lock_ = File();
    held_ = false;
}

std::optional<std::uint64_t> FreeBytes(const std::string& folder)
{
    struct statvfs status {};
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &status) != 0) return std::nullopt;
    // A file system that keeps no count of its blocks (FAT through FUSE,
    // some network ones) reports a size of 0: its room is unknown, not
    // used up, and `cp` writes there all the same.
    if (status.f_blocks == 0 || status.f_frsize == 0) return std::nullopt;
    return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
}

}  // namespace quorvel
