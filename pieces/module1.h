#pragma once
// The two operations of the program. Each returns true when it did all of
// its work; otherwise it returns false and puts a description a person can
// act on into `FailureText`, which is left alone on success.
//
// The optional `progress` callback is told the bytes moved so far and the
// total, at least every 16 MiB and once at the end; returning false from it
// stops the operation, which then fails without leaving a finished-looking
// result behind.

#include "progress.h"

#include <cstdint>
#include <string>

namespace quorvel::Module1 {

inline constexpr std::int32_t kPieceSize = 1350000;
inline constexpr std::int32_t kFirstNumber = 0;
inline constexpr const char* kTooSmall = "File Is Too Small";

// Cuts `FileToSplit` into pieces of `PieceSize` data bytes named
// FileToSplit.000, .001, ... (from `FirstNumber`), then writes the template
// FileToSplit.tem. Files of PieceSize + 1 bytes or less are refused.
bool SplitFile(const std::string& FileToSplit, std::int32_t FirstNumber, std::string& FailureText,
               std::int32_t PieceSize, const Progress& progress = {});

// Reads the template at `TemplatePath`, then writes the data of every piece
// it describes, in order, to `OutputPath`. Nothing is written until every
// piece has been found and checked, and `OutputPath` is replaced only once
// the new content is complete.
bool GlueFile(const std::string& TemplatePath, const std::string& OutputPath, std::string& FailureText,
              const Progress& progress = {});

}  // namespace quorvel::Module1
