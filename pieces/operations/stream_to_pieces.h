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
// length and count. One thread only reads, into a few buffers of bounded
// size; the jobs that write the pieces (hashing each) and the one that
// hashes the whole stream share them, on the threads every split uses
// (WriteSplitPieces). Nothing is written until the stream has proved longer
// than one piece and a byte, so a stream refused as too small leaves every
// file as it was. Memory: 6 MiB of buffers, or one piece and two more bytes
// at the start when pieces are larger.
void SplitStreamIntoPieces(const File& stream, SplitPlan& plan, PieceFiles& pieces, ProgressMeter& meter,
                           PieceDigests& sums);

}  // namespace quorvel
