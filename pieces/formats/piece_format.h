#pragma once
// A piece file: a ten-byte description of a one-dimensional byte array
// (dimension count, element count N, lowest index 1), the N data bytes,
// then the length N again as a 32-bit value. N + 14 bytes in all.

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvel {

class File;

inline constexpr std::size_t kPieceHeaderSize = 10;
inline constexpr std::size_t kPieceTrailerSize = 4;
inline constexpr std::uint64_t kPieceOverhead = kPieceHeaderSize + kPieceTrailerSize;

struct PieceHeader {
    std::uint16_t Dimensions = 1;
    std::uint32_t ElementCount = 0;
    std::int32_t LowestIndex = 1;
};

using PieceHeaderBytes = std::array<unsigned char, kPieceHeaderSize>;
using PieceTrailerBytes = std::array<unsigned char, kPieceTrailerSize>;

PieceHeaderBytes EncodePieceHeader(std::uint32_t elementCount);
PieceHeader DecodePieceHeader(const PieceHeaderBytes& bytes);
PieceTrailerBytes EncodePieceTrailer(std::int32_t length);

// Reads the header of an open piece and checks that the file can hold what
// it promises: one dimension and at least 10 + N bytes. Throws a Refusal
// naming the file otherwise.
PieceHeader ReadPieceHeader(const File& piece);

}  // namespace quorvel
