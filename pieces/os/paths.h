#pragma once
// How a path is taken apart. Paths are bytes as the user gave them; nothing
// is normalised.

#include <string>

namespace quorvel {

// Everything up to and including the last '/', or "" for a bare name.
std::string FolderOf(const std::string& path);
// Everything after the last '/'.
std::string FileNameOf(const std::string& path);

}  // namespace quorvel
