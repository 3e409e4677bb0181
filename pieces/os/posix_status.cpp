/*
 * Turns the result of a stat() call into a FileStatus, with the kind and the times converted by
 * small helpers.
 */
#include "os/posix_status.h"

namespace quorvel {

namespace {

FileKind KindOf(mode_t mode)
{
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Folder;
    if (S_ISLNK(mode)) return FileKind::Link;
    if (S_ISFIFO(mode)) return FileKind::Pipe;
    // Sockets and devices end up here.
    return FileKind::Other;
}

FileTime TimeOf(const timespec& time) { return FileTime{time.tv_sec, time.tv_nsec}; }

}  // namespace

FileStatus StatusFrom(const struct stat& status)
{
    FileStatus result;
    // An inode number is unique only within its device, so the two together identify a file.
    result.identity =
        FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    result.kind = KindOf(status.st_mode);
    result.size = static_cast<std::uint64_t>(status.st_size);
    // st_blocks counts 512-byte units whatever the file system's block size.
    result.allocated = static_cast<std::uint64_t>(status.st_blocks) * 512;
    result.modified = TimeOf(status.st_mtim);
    result.changed = TimeOf(status.st_ctim);
    // Drops the file type bits and keeps set-user-ID, set-group-ID and sticky: 0100644 becomes
    // 0644.
    result.permissions = static_cast<FilePermissions>(status.st_mode & 07777);
    result.links = static_cast<std::uint64_t>(status.st_nlink);
    return result;
}

}  // namespace quorvel
