#pragma once
// A template file: SourceLength (32-bit), the length n of SourcePath
// (16-bit), the n bytes of SourcePath, PieceCount (16-bit), FirstNumber
// (32-bit). n + 12 bytes in all, little-endian, no gaps.

#include "operations.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

class File;

struct TemplateHeader {
    std::int32_t SourceLength = 0;  // low 32 bits of the split file's length
    std::string SourcePath;         // the path exactly as given, native bytes
    std::int16_t PieceCount = 0;
    std::int32_t FirstNumber = 0;
};

inline constexpr std::size_t kTemplateFixedSize = 12;
inline constexpr std::size_t kLongestRecordedPath = 0xFFFF;
inline constexpr std::int64_t kMostPieces = Module1::kMostPieces;
// Piece numbers are Longs: from 0 to this.
inline constexpr std::int64_t kLargestPieceNumber = 0x7FFFFFFF;
// Whether `count` pieces from `firstNumber` are numbers a set may use.
inline bool PieceNumbersFit(std::int64_t firstNumber, std::int64_t count)
{
    return firstNumber >= 0 && count >= 1 && count <= kMostPieces && firstNumber + count - 1 <= kLargestPieceNumber;
}

// Whether two records describe a set of one shape: as many pieces, from the
// same first number, holding the same length (its low 32 bits, all a
// template keeps). The recorded path is not compared.
inline bool SameShape(const TemplateHeader& a, const TemplateHeader& b)
{
    return a.PieceCount == b.PieceCount && a.FirstNumber == b.FirstNumber &&
           static_cast<std::uint32_t>(a.SourceLength) == static_cast<std::uint32_t>(b.SourceLength);
}

// Throws a Refusal when the path is too long to be recorded.
std::vector<unsigned char> EncodeTemplate(const TemplateHeader& header);
// Parses the bytes of a template file; `fileName` names it in the error
// thrown when the bytes are too short for what they claim.
TemplateHeader DecodeTemplate(const unsigned char* bytes, std::size_t size, const std::string& fileName);

void WriteTemplate(const File& file, const TemplateHeader& header);
TemplateHeader ReadTemplate(const File& file);

}  // namespace quorvel
