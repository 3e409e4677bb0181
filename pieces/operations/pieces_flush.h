#pragma once
// Puts a split's files on the disk with one flush of the device, however
// many files the set has. Each file's writer starts its writeback as it
// finishes the file (File::StartWriteback): the kernel sends the data to
// the device while the split goes on, and nothing asks the device to store
// it yet. Once every file of the set is written, Finish waits for that
// writeback file by file, counted in the flushing phase, then flushes their
// file system once (File::SyncFileSystem): the files' data and metadata,
// the entries of their folder, and the device's write cache, in one go.
// A flush for each file, or every so many bytes, would have the device
// empty its cache each time, which costs more than writing the data.
//
// Windows cannot flush a file system: there each file's writeback is its
// own flush (see File::StartWriteback), and Finish finds nothing left.

#include "os/file_system.h"

#include <string>
#include <vector>

namespace quorvel {

class ProgressMeter;

class PiecesFlush {
public:
    // Without `sync` it does nothing. Opens `folder`, where the files are
    // written, and may throw doing so.
    PiecesFlush(const std::string& folder, bool sync);

    // Once each of `files` (in that folder) is written and its writeback
    // started: every one of them, and the folder's entries, are on the
    // disk when this returns. `meter` counts their bytes in the phase
    // Phase::Flushing, and may stop it.
    void Finish(const std::vector<std::string>& files, ProgressMeter& meter);

private:
    bool sync_ = false;
    File folder_;
};

}  // namespace quorvel
