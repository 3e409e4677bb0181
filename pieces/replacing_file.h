#pragma once
// Writes a file under a temporary name beside its final path and renames it
// into place only when complete, so the final path holds either its old
// content or the whole new one, never a part.

#include "file_handle.h"

#include <string>

namespace quorvel {

class ReplacingFile {
public:
    explicit ReplacingFile(std::string finalPath);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Removes the temporary file unless Commit() succeeded.
    ~ReplacingFile();

    const File& file() const { return file_; }

    // Gives the file the mode the old one had (or a new file's default),
    // closes it with its errors checked and renames it over the final path.
    void Commit();

private:
    std::string finalPath_;
    File file_;
    std::string temporaryPath_;
    bool committed_ = false;
};

}  // namespace quorvel
