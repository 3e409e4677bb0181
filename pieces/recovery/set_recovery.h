#pragma once
// The recovery data of a whole set: written by a split beside its pieces,
// found and used again by a glue, a verify and a repair.

#include "erasure/column_coding.h"
#include "formats/template_format.h"
#include "operations.h"
#include "os/file_status.h"
#include "recovery/recovery_files.h"
#include "set/piece_check.h"
#include "set/resolved_set.h"
#include "set/set_checksums.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

class File;
class ProgressMeter;

// What a split wrote: the recovery files with their whole-file digests,
// and the plan (nothing when it wrote none, with the reason in `note`).
struct SplitRecovery {
    std::optional<RecoveryPlan> plan;
    std::vector<std::string> names;
    std::vector<std::string> hex;
    std::string note;  // what the set survives, or why it has no recovery data
};

struct SplitFacts {
    std::string path;
    std::int32_t firstNumber = 0;
    std::uint32_t pieceSize = 0;
    std::int64_t count = 0;
    std::uint64_t length = 0;
    std::vector<std::string> pieceHex;
    std::string sourceHex;
    // The file split, which no recovery file may be (under a link).
    const FileStatus* source = nullptr;
    // Where the files are written, when not beside `path` (a split's
    // private folder, until its set is whole).
    std::string writeAs;
};

// Whether the recovery files of `path` would have names the file system
// takes; the split then writes none and says so.
bool RecoveryNamesFit(const std::string& path, const RecoveryPlan& plan);

// Writes the recovery files for a split just made, reading the data through
// `read`. Each name goes into `written` before its file is created. With
// `startWriteback`, each file's writeback is started as it is finished, for
// the split to make durable with the rest of the set.
SplitRecovery WriteSplitRecovery(const SplitFacts& facts, double percent, const ReadPieceData& read, unsigned threads,
                                 ProgressMeter& meter, bool startWriteback, std::vector<std::string>& written);

// The text of a set's checksum file: the pieces, the split file, then the
// recovery files. A repair rebuilds the same bytes from the same facts.
std::string SetChecksumText(const SplitFacts& facts, const std::vector<std::string>& recoveryNames,
                            const std::vector<std::string>& recoveryHex);

// The recovery data of the set `set` describes, looked for beside its
// pieces at `base`, then at the other places the set may be. A file
// belongs to the set when its identity is the set's (else that of `sums`,
// when given), or else when it records what the template records; none
// does when the set's recovery data was found to be another split's.
// `keepFileDigests`: see FindRecovery.
std::optional<FoundRecovery> FindSetRecovery(const ResolvedSet& set, const std::string& base, const SetChecksums* sums,
                                             bool checkBlocks, unsigned threads, ProgressMeter& meter,
                                             std::string* unreadable = nullptr, bool keepFileDigests = false);

// Every piece at `base` checked against the digests the recovery data
// carries (see CheckPiece), each read once. With `output`, the data of each
// sound piece goes there at its place in the split file. `problems` gets a
// line for each piece that is not sound; `verdicts`, when given, every
// piece's verdict (with the FileFingerprint of the file read, so a later
// reader can tell whether it has changed since).
Losses CheckPiecesAgainst(const FoundRecovery& recovery, const std::string& base, const File* output,
                          ProgressMeter& meter, std::vector<std::string>& problems,
                          std::vector<PieceVerdict>* verdicts = nullptr);

// The losses that verdicts found earlier (by piece) make, with the blocks
// the recovery data lacks; `problems` gets a line for each piece lost.
Losses LossesOf(const FoundRecovery& recovery, const std::vector<PieceVerdict>& verdicts,
                std::vector<std::string>& problems);

// Rebuilds the lost pieces. Each rebuilt piece's whole file (header, data,
// trailer) is hashed and must match its checksum before `finished` is
// called for it; `write` gets its data in order. Throws a Refusal naming
// every lost piece and what each group lacks when there is not enough.
// `soundData`, when given, holds every piece not lost at its place in the
// split file (a glue's output, written as the pieces were checked): the
// sources are read from there, and no piece is read twice.
void RebuildVerified(const FoundRecovery& recovery, const std::string& base, const Losses& losses,
                     const std::vector<std::string>& problems, const RebuiltPieceData& write,
                     const std::function<void(std::int64_t piece)>& finished, unsigned threads, ProgressMeter& meter,
                     const File* soundData = nullptr);

// Whether every piece is there, a regular file of its length: what can be
// known without reading any.
bool PiecesLookWhole(const FoundRecovery& recovery, const std::string& base, ProgressMeter& meter);

// Checks every piece at `base` and rebuilds the lost ones as
// RebuildVerified does, reading the pieces of a group with pieces missing
// or of the wrong length only once, for the check and the rebuilding at
// the same time. A piece of such a group that proves damaged as it is read
// is rebuilt too, in a second reading of its group: `write` then gets the
// pieces of that group again from their start. Throws a Refusal when the
// recovery data is not enough, saying whether anything was put in place.
// Returns every loss, with its line in `problems`.
Losses CheckAndRebuild(const FoundRecovery& recovery, const std::string& base, const RebuiltPieceData& write,
                       const std::function<void(std::int64_t piece)>& finished, unsigned threads, ProgressMeter& meter,
                       std::vector<std::string>& problems);

// "rebuilt from the recovery data: "x.003", "x.117""
std::string DescribeRebuilt(const FoundRecovery& recovery, const std::string& base, const Losses& losses);
// The same pieces, by path.
std::vector<std::string> RebuiltPieceNames(const FoundRecovery& recovery, const std::string& base,
                                           const Losses& losses);

// The pieces of `base` that are lost (each with its line of `problems`
// when given), and per group how many more blocks it would need; empty
// when every group has enough.
std::string DescribeShortfalls(const FoundRecovery& recovery, const std::string& base, const Losses& losses,
                               const std::vector<std::string>& problems = {});

// The same as data: the lost pieces of `base` (missing, or there but
// damaged) and how many more blocks the groups short of them need in all.
Module1::GlueShortfall ShortfallOf(const FoundRecovery& recovery, const std::string& base, const Losses& losses);

// What to do after such a shortfall, on lines of its own: the files to find
// (the lost or damaged pieces of the groups that lack blocks, the recovery
// files found wanting), and whether the command line can glue what is
// there. Empty when every group has enough.
std::string DescribeWayOn(const FoundRecovery& recovery, const std::string& base, const Losses& losses);

}  // namespace quorvel
