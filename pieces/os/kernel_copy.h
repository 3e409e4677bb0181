#pragma once
// Copying between two files inside the kernel (copy_file_range), which
// never passes the bytes through this process and lets a file system that
// can share blocks (Btrfs, XFS) or copy on the server (NFS) do so.

#include <cstdint>

namespace quorvel {

class File;

struct KernelCopy {
    std::uint64_t moved = 0;
    // The kernel or the file systems cannot copy between these files (or
    // not this way): the caller copies the rest through a buffer.
    bool refused = false;
};

// Copies up to `count` bytes from `fromOffset` of `from` to `toOffset` of
// `to`. Fewer come back at the end of `from`, when refused, or when the
// file system copies none this way (0: a buffered copy tells which). Any
// other failure is a SystemError: a full device names `to`.
KernelCopy CopyInKernel(const File& from, std::uint64_t fromOffset, const File& to, std::uint64_t toOffset,
                        std::uint64_t count);

}  // namespace quorvel
