#include "base/write_back.h"

#include "base/progress_meter.h"
#include "os/file_system.h"

#include <algorithm>

namespace quorvel {

namespace {
// Small enough for the count to move every fraction of a second on a slow
// disk, large enough that the calls cost nothing.
constexpr std::uint64_t kStep = 32u << 20;
}  // namespace

void WaitWritebackCounted(const File& file, std::uint64_t length, ProgressMeter& meter)
{
    for (std::uint64_t at = 0; at < length;) {
        const std::uint64_t step = std::min(kStep, length - at);
        file.WaitWriteback(at, step);
        meter.Advance(step);
        at += step;
    }
}

}  // namespace quorvel
