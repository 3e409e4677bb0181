#pragma once
// Writes a file under a temporary name beside its final path and renames it
// into place only when complete, so the final path holds either its old
// content or the whole new one, never a part.

#include "file_system.h"

#include <functional>
#include <string>

namespace quorvel {

class ReplacingFile {
public:
    explicit ReplacingFile(std::string finalPath);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Discards the temporary file unless Commit() succeeded.
    ~ReplacingFile();

    const File& file() const { return file_; }
    const std::string& finalPath() const { return finalPath_; }

    // Gives the file the mode the old one had (a new file keeps the mode the
    // kernel gave it from the umask), closes it with its errors checked and
    // renames it over the final path. With `sync`, the data is on the device
    // before the rename and the rename is on the device when this returns.
    // `beforeRename`, when given, runs last before the rename and may throw
    // to keep the old content (a stop that came during the flush).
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
    bool finished_ = false;
    bool renamed_ = false;
};

}  // namespace quorvel
