#pragma once
// Pieces read a column window at a time. Each stays open from its first
// read to its last as long as descriptors are to spare, so that a piece
// read in forty columns is opened once; past the spare descriptors a piece
// is opened again for each read.

#include "os/file_system.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace quorvel {

class HeldPieces {
public:
    using NameOf = std::function<std::string(std::int64_t piece)>;
    using LengthOf = std::function<std::uint32_t(std::int64_t piece)>;

    HeldPieces(NameOf nameOf, LengthOf lengthOf);

    // Reads exactly `length` bytes of the data of `piece` at `offset`. Safe
    // on several threads at once, also for one piece. The read of its first
    // part holds it open; the read that reaches the end of its data lets it
    // go.
    void ReadData(std::int64_t piece, std::uint64_t offset, unsigned char* buffer, std::size_t length);

private:
    NameOf nameOf_;
    LengthOf lengthOf_;
    std::mutex lock_;
    // Shared, so that a piece let go by the thread reading its last column
    // stays open for one still reading an earlier column.
    std::unordered_map<std::int64_t, std::shared_ptr<File>> open_;
    std::size_t spare_;
};

}  // namespace quorvel
