#pragma once
// Moves byte ranges between files. The kernel copies them itself with
// copy_file_range where it can; where it refuses (another file system, an
// old kernel), a plain read/write loop through one buffer takes over for the
// rest of the operation. Memory stays bounded whatever the size moved.

#include <cstdint>
#include <mutex>
#include <vector>

namespace quorvel {

class File;
class ProgressMeter;

class DataMover {
public:
    // Taken around each call that writes, when several movers write to one
    // file: the kernel lets one writer into a file at a time anyway, and
    // threads queued inside it burn processor time the others need. Such
    // movers copy through their buffers: a copy in the kernel would hold
    // the lock while it reads too, and the others would wait instead of
    // reading (a glue of 1 GiB from the cache took 0.58 s so against
    // 0.42 s, and cat 0.54 s).
    std::mutex* writeLock = nullptr;

    // Copies exactly `count` bytes; a source that ends sooner is a failure.
    void Copy(const File& from, std::uint64_t fromOffset, const File& to, std::uint64_t toOffset, std::uint64_t count,
              ProgressMeter& meter);
    // The same, leaving holes where `from` has them, as cp --sparse=auto
    // does: only its data is copied, into a destination that is empty there.
    void CopyKeepingHoles(const File& from, std::uint64_t fromOffset, const File& to, std::uint64_t toOffset,
                          std::uint64_t count, ProgressMeter& meter);

private:
    std::uint64_t CopyThroughBuffer(const File& from, std::uint64_t fromOffset, const File& to, std::uint64_t toOffset,
                                    std::uint64_t count);

    // Until the kernel refuses a copy between these files (see CopyInKernel).
    bool kernelCopyWorks_ = true;
    std::vector<unsigned char> buffer_;
};

}  // namespace quorvel
