#pragma once
// Folders: a private one made beside a file, what a folder holds, and how
// much room its file system has left.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// A new folder in `folder` ("" for the working folder) named `prefix` and
// six random letters and digits, that only this user may enter. Returns its
// path, without a trailing '/'.
std::string CreateFolderIn(const std::string& folder, const std::string& prefix);

// The names in `folder` ("" for the working folder), without "." and "..".
std::vector<std::string> ListFolder(const std::string& folder);

// Removes an empty folder; a SystemError names it otherwise.
void RemoveEmptyFolder(const std::string& folder);

// The bytes this process may still write on the file system holding
// `folder`; nothing when it cannot tell.
std::optional<std::uint64_t> FreeBytes(const std::string& folder);

// Whether anything stands under `path`, a link to nothing included.
bool NameInUse(const std::string& path);
// Whether `path` is a folder (not following a link).
bool IsFolder(const std::string& path);

}  // namespace quorvel
