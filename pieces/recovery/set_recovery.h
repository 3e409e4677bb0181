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

// The recovery data of the set `set` describes, looked for beside its
// pieces at `base`, then at the other places the set may be. A file
// belongs to the set when its identity is the set's (else that of `sums`,
// when given), or else when it records what the template records; none
// does when the set's recovery data was found to be another split's.
// `keepFileDigests`: see FindRecovery.
std::optional<FoundRecovery> FindSetRecovery(const ResolvedSet& set, const std::string& base, const SetChecksums* sums,
                                             bool checkBlocks, unsigned threads, ProgressMeter& meter,
                                             std::string* unreadable = nullptr, bool keepFileDigests = false);

// Recovery data no piece of the set at `base` agrees with (nor the
// checksum file `sums`, when given, that agrees with it) would rebuild
// every piece into another split's file: it is that split's, and this says
// so, naming its files; nothing when some piece agrees or none can tell.
std::optional<std::string> AnotherSplitsRecovery(const FoundRecovery& recovery, const std::string& base,
                                                 const TemplateHeader& header, const SetChecksums* sums,
                                                 ProgressMeter& meter);
// The words for recovery data found another split's, naming its files (and
// the checksum file `sums` that agrees with it, when given).
std::string AnotherSplitsRecoveryFiles(const FoundRecovery& recovery, const SetChecksums* sums);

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

}  // namespace quorvel
