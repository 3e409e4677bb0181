#pragma once
// Small helpers to make and inspect test files.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorvel::support {

using Bytes = std::vector<unsigned char>;

// Bytes that differ from piece to piece and position to position, so a
// piece out of place or a shifted byte shows up in a comparison.
Bytes Pattern(std::size_t size, unsigned seed = 1);

void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);
bool Exists(const std::string& path);
// The regular files right inside `folder`, by name, with their bytes.
std::map<std::string, Bytes> RegularFilesIn(const std::string& folder);
// Copies `from` to `to`, replacing what is there. (mingw's copy_file takes
// any two files for one, its st_ino being always 0, and will not overwrite.)
void CopyOver(const std::string& from, const std::string& to);

// A piece file as it must appear on disk for these data bytes.
Bytes PieceFileBytes(const Bytes& data);
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count);

// A file of `size` bytes that takes no room on disk (all zeros): large
// enough that a split or glue of it is still running when a test acts.
void WriteSparseFile(const std::string& path, std::uint64_t size);

}  // namespace quorvel::support
