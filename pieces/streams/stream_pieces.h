#pragma once
// The pieces of a stream: bytes that can be read only once, in order, and
// whose length is known only at their end.

namespace quorvel {

class File;
class PieceFiles;
class ProgressMeter;
struct PieceDigests;
struct SplitPlan;

// Reads `stream` to its end and writes the plan's pieces, settling its
// length and count. One thread reads (and hashes the whole stream as it
// passes) into a few buffers of bounded size; another writes the pieces
// from them (and hashes each). Nothing is written until the stream has
// proved longer than one piece and a byte, so a stream refused as too
// small leaves every file as it was. Memory: 8 MiB of buffers, or one piece
// and two more bytes at the start when pieces are larger.
void WriteStreamPieces(const File& stream, SplitPlan& plan, PieceFiles& pieces, ProgressMeter& meter,
                       PieceDigests& sums);

}  // namespace quorvel
