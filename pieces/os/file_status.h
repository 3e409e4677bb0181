#pragma once
// What the core may know of a file, in types of its own: its status and its
// identity. Only os/ fills them in, from whatever the system reports (stat
// on POSIX; on Windows, GetFileInformationByHandle would give the same), so
// nothing outside os/ depends on one system's structures.

#include <cstdint>

namespace quorvel {

// A link is only ever reported by LinkStatus; a pipe (a FIFO) is told apart
// because a stream read from one may ask for a larger buffer. Devices and
// sockets are Other.
enum class FileKind { Regular, Folder, Link, Pipe, Other };

// Permission bits, laid out as POSIX lays them out whatever the system:
// 0400 the owner may read, 0200 write, 0100 search, then the same for the
// group and for others, and above them set-user-id, set-group-id and
// sticky (07000).
using FilePermissions = std::uint32_t;
inline constexpr FilePermissions kOwnerMayRead = 0400;
// What a new file is created with, before the umask.
inline constexpr FilePermissions kNewFilePermissions = 0666;

// A moment, as the file system records it.
struct FileTime {
    std::int64_t seconds = 0;  // since 1970-01-01 UTC
    std::int64_t nanoseconds = 0;

    friend bool operator==(const FileTime&, const FileTime&) = default;
};

// Which file a name leads to, whatever the name: two names (a hard or a
// symbolic link) of one file have one identity. On POSIX the device and
// the inode; on Windows, the volume serial number and the file index.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
};

struct FileStatus {
    FileIdentity identity;
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;
    // The room it takes on the device: less than `size` when it has holes.
    std::uint64_t allocated = 0;
    FileTime modified;  // its content
    FileTime changed;   // its content or anything recorded about it
    FilePermissions permissions = 0;
    std::uint64_t links = 0;  // names it has; 0 once removed while open
};

bool SameFile(const FileIdentity& a, const FileIdentity& b);
inline bool SameFile(const FileStatus& a, const FileStatus& b) { return SameFile(a.identity, b.identity); }

// What changes when a file is replaced or written to: its identity, size
// and modification and change times, folded into 64 bits. Writes within
// one tick of the file system's clock may leave it the same.
std::uint64_t FileFingerprint(const FileStatus& status);

}  // namespace quorvel
