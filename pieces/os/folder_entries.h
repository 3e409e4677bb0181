#pragma once
// The names in a folder, read one at a time in the order the system keeps
// them, for callers that stop at the first they want. The folder stays
// open from construction until destruction.

#include <string>

namespace quorvel {

class FolderEntries {
public:
    explicit FolderEntries(const std::string& folder);
    ~FolderEntries();
    FolderEntries(const FolderEntries&) = delete;
    FolderEntries& operator=(const FolderEntries&) = delete;

    // Whether the folder could be opened; if not, error() says why.
    bool Opened() const { return folder_ != nullptr; }
    // The next name ("." and ".." among them), valid until the next call;
    // null at the end, or on a failure, which error() then tells.
    const char* Next();
    // The errno of the failure to open or to read the folder, or 0.
    int error() const { return error_; }

private:
    void* folder_ = nullptr;  // the system's handle of the open folder
    int error_ = 0;
};

}  // namespace quorvel
