#pragma once
// A folder of split sets for tests that move, copy and damage their files:
// every file in it can be listed with its bytes, to tell exactly what an
// operation changed.

#include "file_bytes.h"
#include "temp_dir.h"

#include <cstdint>
#include <map>
#include <string>

namespace quorvel::support {

class SplitWorld {
public:
    // Writes `content` to root/relative and splits it there, with recovery
    // data (ten percent unless told) and a checksum file: pieces of
    // `pieceSize` bytes.
    void Split(const std::string& relative, const Bytes& content, std::int32_t pieceSize = 100,
               double recoveryPercent = 10);
    // Moves (or copies) root/from to root/to, making the folder.
    void Move(const std::string& from, const std::string& to) const;
    void Copy(const std::string& from, const std::string& to) const;
    void Remove(const std::string& relative) const;
    // Flips a bit of the byte at `offset` (from the end when negative).
    void Flip(const std::string& relative, std::int64_t offset) const;
    // Every file below root (relative path) with its bytes.
    std::map<std::string, Bytes> Files() const;

    std::string operator/(const std::string& relative) const { return dir / relative; }
    const std::string& root() const { return dir.root(); }

private:
    TempDir dir;
};

}  // namespace quorvel::support
