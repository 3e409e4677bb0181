#pragma once
// The wait for written data to reach the device, counted as it goes, so that
// the flushing phase of a split or a glue shows how far it is instead of
// standing still until one flush returns.

#include <cstdint>

namespace quorvel {

class File;
class ProgressMeter;

// Waits, a step at a time, until the first `length` bytes of `file` have
// been written to the device (File::WaitWriteback), advancing `meter` by
// each step; a stop is heard between steps. The device is not asked to
// store its cache: a flush still has to follow.
void WaitWritebackCounted(const File& file, std::uint64_t length, ProgressMeter& meter);

}  // namespace quorvel
