#pragma once
// A set's recovery files and the lines of its checksum file, as a split
// writes them.

#include "erasure/column_coding.h"
#include "erasure/recovery_plan.h"
#include "os/file_status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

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

}  // namespace quorvel
