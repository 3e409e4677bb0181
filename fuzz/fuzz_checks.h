#pragma once
// What must hold for any bytes at all, checked by the fuzz targets and, for
// every input kept in seeds/ and regressions/, by the ordinary tests. A
// broken promise aborts with a message on stderr.

#include <cstddef>
#include <cstdint>

namespace quorvel::fuzz {

// A template either parses and encodes back to the bytes it came from, or
// is refused with a text.
void CheckTemplateBytes(const std::uint8_t* data, std::size_t size);
// A piece file goes through the check every stage runs (CheckPiece): by its
// structure alone, read whole for its digest, against its own digest into a
// glue's output, and against another digest. It passes exactly when it is
// well formed and matches, the data of a small one going out then and only
// then; any other verdict names it.
void CheckPieceVerdicts(const std::uint8_t* data, std::size_t size);
// A whole glue over files made from the input: the template, then the piece
// files f.000, f.001, ..., separated by the four bytes "QSEP". It either
// writes exactly the pieces' data or fails, creating nothing.
void CheckGlueOverFiles(const std::uint8_t* data, std::size_t size);
// A checksum file either is refused with a text naming it and a line, or
// gives bare names with 64 lower-case hex digits each, once per name, that
// encode and parse back to the same entries.
void CheckChecksumText(const std::uint8_t* data, std::size_t size);
// A recovery file header either is refused with a text naming the file, or
// describes a code that can be built (every group within 255 blocks, every
// block of the set) and encodes back to the bytes it came from. The input
// is tried as it is, then with its own checksum put right, so that the
// checks behind the checksum are reached too.
void CheckRecoveryHeaderBytes(const std::uint8_t* data, std::size_t size);

}  // namespace quorvel::fuzz
