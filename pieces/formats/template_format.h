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

// Throws a Refusal when the path is too long to be recorded.
std::vector<unsigned char> EncodeTemplate(const TemplateHeader& header);
// Parses the bytes of a template file; `fileName` names it in the error
// thrown when the bytes are too short for what they claim.
TemplateHeader DecodeTemplate(const unsigned char* bytes, std::size_t size, const std::string& fileName);

void WriteTemplate(const File& file, const TemplateHeader& header);
TemplateHeader ReadTemplate(const File& file);

}  // namespace quorvel
