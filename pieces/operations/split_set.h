#pragma once
// What every split shares, whether its bytes come from a file or from a
// stream: the plan of the set, the names checked before anything is
// written, pieces opened so that a failure removes only what this split
// made or changed, and the checksum file and template written last.

#include "base/data_mover.h"
#include "base/hashing_copy.h"
#include "erasure/column_coding.h"
#include "formats/template_format.h"
#include "operations.h"
#include "operations/pieces_flush.h"
#include "operations/staged_set.h"
#include "os/file_system.h"
#include "set/earlier_set.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace quorvel {

class ProgressMeter;

inline constexpr std::int64_t kLargestNumber = kLargestPieceNumber;

struct SplitPlan {
    std::string path;  // the file split, or the name a stream is given
    std::int32_t firstNumber = 0;
    std::uint64_t pieceSize = 0;
    Module1::SplitOptions options;
    // A stream's are known only at its end.
    std::uint64_t length = 0;
    std::int64_t count = 0;

    // Where the set is written until it is whole: `path`'s name inside the
    // split's private folder (see StagedSet).
    std::string stagedPath;

    // Piece k's name where the set will stand, and where it is written.
    std::string Piece(std::int64_t k) const;
    std::string StagedPiece(std::int64_t k) const;
    std::uint64_t Offset(std::int64_t k) const { return static_cast<std::uint64_t>(k) * pieceSize; }
    std::uint32_t Length(std::int64_t k) const;
};

// The pieces of one split as it writes them.
class PieceFiles {
public:
    // `source` is the file being split, or null for a stream that is no
    // file; names already checked need no second look.
    // `earlier` judges the files under the names of pieces not yet checked.
    PieceFiles(const SplitPlan& plan, const FileStatus* source, std::int64_t checkedNames,
               const std::string& stagingFolder, const EarlierSet& earlier);

    // Piece k, created in the split's private folder, ready for its header.
    File Open(std::int64_t k);
    // With the plan's sync, the files named (the pieces and whatever else
    // was written in the private folder, each with its writeback started)
    // are on the disk when this returns (see PiecesFlush).
    void MakeDurable(const std::vector<std::string>& stagedFiles, ProgressMeter& meter)
    {
        flush_.Finish(stagedFiles, meter);
    }

private:
    const SplitPlan& plan_;
    const FileStatus* source_;
    std::int64_t checkedNames_;
    const EarlierSet& earlier_;
    PiecesFlush flush_;
};

// What the pieces' writers hand back for the checksum file.
struct PieceDigests {
    std::vector<std::string> pieces;
    std::string file;
};

// What one thread writes pieces with.
struct PieceCopier {
    DataMover mover;
    HashingCopy copier;  // its hasher takes each piece's digest
};

// Thrown inside a source's jobs when another job has failed: that failure
// is the one reported.
struct SourceAbandoned {};

// Where a split's bytes come from: a file, which any thread can read
// anywhere at any time, or a stream, which one reader takes in once, in
// order, for the pieces' writers and the whole-file hash to share. Both
// feed the same jobs (WriteSplitPieces).
class SplitSource {
public:
    virtual ~SplitSource() = default;
    // Reads the source for the other jobs, beside them, when it must be
    // read in order (a stream); nothing for a file.
    virtual bool Feeds() const { return false; }
    virtual void Feed(ProgressMeter&) {}
    // The most pieces there may be: every job must be handed out.
    virtual std::int64_t MostPieces() const = 0;
    // Whether piece k holds any data; a stream waits until that is known.
    // Nothing may be written for a piece before this says yes.
    virtual bool HasPiece(std::int64_t k) = 0;
    // The data bytes of piece k as far as they can be known before it is
    // copied (a stream's last piece may turn out shorter).
    virtual std::uint32_t ExpectedLength(std::int64_t k) const = 0;
    // Copies piece k's data into `piece` after its header, hashing it with
    // the copier's hasher when `hashing`; returns how many bytes it held.
    virtual std::uint32_t CopyPiece(std::int64_t k, const File& piece, PieceCopier& copier, bool hashing,
                                    ProgressMeter& meter) = 0;
    // The digest of all of the source, in order. `failed` tells that the
    // pieces have failed.
    virtual std::string HashWhole(const std::atomic<bool>& failed, ProgressMeter& meter) = 0;
    // A job failed: jobs waiting for data give up (with SourceAbandoned).
    virtual void Abandon() {}
    // Once every job is done: settles what only the end tells (a stream's
    // length and count), or refuses what changed meanwhile.
    virtual void Finish(SplitPlan& plan) = 0;
};

// The pieces of the plan from `source`, written by several threads at once,
// with the digests when the plan writes checksums: one job hashes the whole
// source while the others write the pieces, each piece hashed as it is
// copied.
void WriteSplitPieces(SplitPlan& plan, SplitSource& source, PieceFiles& pieces, ProgressMeter& meter,
                      PieceDigests& sums);

// Writes every piece of the plan (and, for a stream, settles its length and
// count), with the digests when the plan writes checksums.
using PieceWriter = std::function<void(SplitPlan& plan, PieceFiles& pieces, ProgressMeter& meter, PieceDigests& sums)>;

// The split around its pieces: every name checked before anything is
// written, the pieces, the recovery data, then the checksum file and the
// template; a failure anywhere undoes it. `checkedNames` pieces are known
// before the start. The recovery data is computed from `readData` (the
// file split), or without it from the pieces just written (a stream);
// `report` gets what the set survives, or why it has no recovery data.
void RunSplit(SplitPlan& plan, const FileStatus* source, std::int64_t checkedNames, const Progress& progress,
              const PieceWriter& writePieces, const ReadPieceData& readData, Module1::SplitReport& report);

// Everything about a name that can be known before writing.
void RequireWritableName(const std::string& name, const FileStatus* source);

// Refuses numbers for pieces that a template cannot record.
void RefuseBadArguments(std::int32_t firstNumber, std::int32_t pieceSize);

// A name the file system cannot hold for the checksum file is no reason to
// refuse a file whose pieces and template fit: the set is written without
// it, and the returned note says so ("" when there is nothing to say).
std::string DropChecksumsThatCannotBeNamed(const std::string& path, Module1::SplitOptions& options);

}  // namespace quorvel
