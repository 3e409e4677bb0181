#pragma once
// How a path is taken apart. Paths are bytes as the user gave them; nothing
// is normalised.

#include <string>

namespace quorvel {

// Everything up to and including the last separator, or "" for a bare
// name. The separator is '/'; on Windows '\' too, and a drive ("C:")
// ends a folder part as well.
std::string FolderOf(const std::string& path);
// Everything after it.
std::string FileNameOf(const std::string& path);

}  // namespace quorvel
