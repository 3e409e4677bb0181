/*
 * Sums the sizes of a split's files, waits for each one's writeback, then flushes their file
 * system through the folder handle opened at construction.
 */
#include "operations/pieces_flush.h"

#include "base/progress_meter.h"
#include "base/write_back.h"
#include "os/errors.h"

namespace quorvel {

PiecesFlush::PiecesFlush(const std::string& folder, bool sync)
{
    if (!sync) return;
    sync_ = true;
    folder_ = File::OpenFolder(folder);
}

void PiecesFlush::Finish(const std::vector<std::string>& files, ProgressMeter& meter)
{
    if (!sync_) return;
    std::uint64_t total = 0;
    // The phase needs its total before the waiting starts; a path that cannot be examined throws
    // here, ahead of any wait.
    for (const auto& path : files) {
        int error = 0;
        const auto status = StatPath(path, &error);
        if (!status) throw SystemError("examine", path, error);
        total += status->size;
    }
    meter.StartPhase(Phase::Flushing, total);
    for (const auto& path : files) {
        const File file = File::OpenForReading(path);
        WaitWritebackCounted(file, file.OpenedStatus().size, meter);
    }
    // Not counted in the total; if it throws, the meter is left unfinished.
    folder_.SyncFileSystem();
    meter.Finish();
}

}  // namespace quorvel
