#pragma once
// Writes a file under a temporary name beside its final path and renames it
// into place only when complete, so the final path holds either its old
// content or the whole new one, never a part.
//
// The temporary file is named after the final one and locked (flock) for as
// long as it is being written, so that one left behind by a killed process
// or a power cut can be told from one still in use: every ReplacingFile
// removes the unlocked leftovers of its final name before it starts.

#include "os/file_system.h"

#include <functional>
#include <string>

namespace quorvel {

class ReplacingFile {
public:
    // The temporary file has the permissions of the file it will replace
    // from the start (a new file gets 0666 less the umask), so new content
    // is never more open than the old.
    // `beforeCreating` runs once the leftovers are gone, before each file it
    // opens (the temporary file, then its lock); it may throw to give up,
    // and nothing is left.
    explicit ReplacingFile(std::string finalPath, const std::function<void()>& beforeCreating = {});
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Discards the temporary file unless Commit() succeeded.
    ~ReplacingFile();

    const File& file() const { return file_; }
    const std::string& finalPath() const { return finalPath_; }

    // Closes the file with its errors checked and renames it over the final
    // path. With `sync`, the data is on the device before the rename and
    // the rename is on the device when this returns. `beforeRename` runs
    // just before the rename, the last moment to give up; it may throw.
    void Commit(bool sync, const std::function<void()>& beforeRename = {});

    // Closes and removes the temporary file. Returns "" when it is gone, or
    // a sentence to add to the failure being reported, naming what was left.
    std::string Discard() noexcept;

    // Whether the new content stands under the final path (a Commit() may
    // still have failed after that, making the rename durable).
    bool Renamed() const { return finished_ && renamed_; }

private:
    std::string finalPath_;
    std::string temporaryPath_;
    File file_;
    // A second descriptor of the temporary file that holds its lock until
    // it is renamed or removed, beyond the close of file_.
    File lock_;
    bool finished_ = false;
    bool renamed_ = false;
};

// Removes the temporary files of `finalPath` that nobody holds locked: the
// leftovers of a run that was killed. Best effort; never throws.
void RemoveAbandonedTemporaries(const std::string& finalPath) noexcept;

}  // namespace quorvel
