#pragma once
// How piece and template files are named after the file that was split.
// Names are built by plain concatenation of bytes; nothing is normalised.

#include <cstdint>
#include <string>

namespace quorvel {

// "<path>.<number>", the number written with at least three digits: 7 -> 007.
std::string PieceName(const std::string& path, std::int64_t number);
// "<path>.tem"
std::string TemplateName(const std::string& path);

// Everything up to and including the last '/', or "" for a bare name.
std::string FolderOf(const std::string& path);
// Everything after the last '/'.
std::string FileNameOf(const std::string& path);
// Everything after the last '/' or '\': a recorded path may come from Windows.
std::string RecordedFileName(const std::string& recordedPath);

}  // namespace quorvel
