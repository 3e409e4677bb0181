#pragma once
// The operations of the program. Each returns true when it did all of its
// work; otherwise it returns false and puts a description a person can act
// on into `FailureText`, which is left alone on success.
//
// The optional `progress` callback is told the bytes moved so far and the
// total, at least every 16 MiB and once at the end; returning false from it
// stops the operation, which then fails without leaving a finished-looking
// result behind.
//
// operations/ implements them: split_file.cpp, glue_file.cpp, verify_set.cpp
// and repair_set.cpp.

#include "progress.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::Module1 {

inline constexpr std::int32_t kPieceSize = 1350000;
inline constexpr std::int32_t kFirstNumber = 0;
// The most pieces a template can record: its piece count is a signed 16-bit
// number.
inline constexpr std::int64_t kMostPieces = 0x7FFF;
inline constexpr const char* kTooSmall = "File Is Too Small";
inline constexpr const char* kSplitDone = "The file has know been Split";
inline constexpr const char* kGlueDone = "Your File has been Glued";
// In a glue's SuccessNote when it rebuilt pieces from the recovery data
// ("2 pieces were rebuilt from the recovery data: ..."). A program that
// acts on it asks GlueReport::rebuilt instead of looking for this.
inline constexpr const char* kRebuiltFromRecovery = " rebuilt from the recovery data: ";

struct SplitOptions {
    // Writes FILE.sha256, the set's checksum file, before the template.
    bool writeChecksums = true;
    // Waits until every piece, the checksum file and the template are on the
    // device before reporting success.
    bool syncToDisk = true;
    // Recovery data beside the pieces, as a percentage of the data (never
    // less than one recovery block per group); 0 writes none. Written only
    // with the checksum file, which lists it.
    double recoveryPercent = 3.0;
};

struct GlueOptions {
    // Waits until the output is on the device before reporting success.
    bool syncToDisk = true;
    // When 0 or more, the glued data goes to this open descriptor (standard
    // output, a pipe) in order, and OutputPath is not used. Every piece is
    // verified first where the set has a checksum file, and checked again as
    // it is streamed.
    int outputDescriptor = -1;
};

// Cuts `FileToSplit` into pieces of `PieceSize` data bytes named
// FileToSplit.000, .001, ... (from `FirstNumber`), then writes the recovery
// files FileToSplit.rec000, ..., the checksum file FileToSplit.sha256 and
// last the template FileToSplit.tem. Files of
// PieceSize + 1 bytes or less are refused. A split that fails removes the
// pieces it wrote.
bool SplitFile(const std::string& FileToSplit, std::int32_t FirstNumber, std::string& FailureText,
               std::int32_t PieceSize, const Progress& progress = {}, const SplitOptions& options = {});
// The same; on success `SuccessNote` receives what the user should be told
// beside the success message ("" when nothing): what the set survives, in
// words, or that it was written without its checksum file because the file
// system cannot hold its name.
bool SplitFile(const std::string& FileToSplit, std::int32_t FirstNumber, std::string& FailureText,
               std::int32_t PieceSize, const Progress& progress, const SplitOptions& options, std::string& SuccessNote);

struct SplitReport {
    // What the user should be told beside the success message, as
    // SuccessNote above.
    std::string note;
    // Killed splits found in the folder and settled first, a sentence each.
    std::vector<std::string> settled;
    // What the set survives, by its recovery data: the pieces are dealt into
    // `groups` groups (every groups-th piece in one), and each group can
    // lose any `survives` of its pieces and recovery blocks. 0 when the set
    // has no recovery data.
    std::int64_t pieces = 0;
    std::int32_t survives = 0;
    std::int32_t groups = 0;
    // Why the set was written without its checksum file (and so without
    // recovery data): the file system cannot hold its name. Empty otherwise.
    std::string noChecksumReason;
};

// The same, with what the split wrote as data.
bool SplitFile(const std::string& FileToSplit, std::int32_t FirstNumber, std::string& FailureText,
               std::int32_t PieceSize, const Progress& progress, const SplitOptions& options, SplitReport& report);

// The same split of what arrives on the descriptor `Input` (standard input,
// a pipe) until its end, written as a split of a file called `Name` would
// be: Name.000, ..., Name.sha256 with the stream's own digest, then
// Name.tem recording `Name` and the stream's length. A stream of
// PieceSize + 1 bytes or less is refused, and one that runs past the pieces
// a template can record fails; either way nothing of it is left. Progress
// is told a total of 0: a stream's length is not known ahead.
bool SplitStream(int Input, const std::string& Name, std::int32_t FirstNumber, std::string& FailureText,
                 std::int32_t PieceSize, const Progress& progress, const SplitOptions& options,
                 std::string& SuccessNote);

// Reads the template at `TemplatePath`, then writes the data of every piece
// it describes, in order, to `OutputPath`. Nothing is written until every
// piece has been found and checked; where the set has a checksum file, every
// piece must match it; `OutputPath` is replaced only once the new content is
// complete and right. With `options.outputDescriptor`, the data is
// streamed there instead.
// Pieces that are missing or damaged are rebuilt in memory from the set's
// recovery data when it suffices; the set itself is never changed.
// `TemplatePath` may name the set's checksum file or any of its recovery
// files instead of its template.
bool GlueFile(const std::string& TemplatePath, const std::string& OutputPath, std::string& FailureText,
              const Progress& progress = {}, const GlueOptions& options = {});
// The same; on success `SuccessNote` receives the line naming the pieces
// rebuilt from the recovery data ("" when none were).
bool GlueFile(const std::string& TemplatePath, const std::string& OutputPath, std::string& FailureText,
              const Progress& progress, const GlueOptions& options, std::string& SuccessNote);

// Why a glue could not glue the set's pieces, as data: which of them are
// missing and which are damaged (there, but not what the set holds), by
// path, in the order of their numbers; whether the set has recovery data
// to rebuild pieces from; and, when it has, how many more pieces (or
// recovery blocks) must be found before the file can be glued.
struct GlueShortfall {
    std::vector<std::string> missing;
    std::vector<std::string> damaged;
    bool hasRecovery = false;
    std::int64_t stillNeeded = 0;
};

struct GlueReport {
    // What the user should be told beside the success message ("" when
    // nothing), as SuccessNote above.
    std::string note;
    // The pieces rebuilt from the recovery data, by path, in order: the
    // glued file is whole, but the set itself still lacks them until
    // RepairSet puts them back. Empty when none were.
    std::vector<std::string> rebuilt;
    // On a failure because pieces are missing or damaged (and the recovery
    // data, if any, cannot make up for them), which; empty otherwise.
    GlueShortfall shortfall;
};

// The same, with what the glue did as data.
bool GlueFile(const std::string& TemplatePath, const std::string& OutputPath, std::string& FailureText,
              const Progress& progress, const GlueOptions& options, GlueReport& report);

struct VerifyReport {
    // What was found and done, before the check, about splits in the folder
    // that were killed: one sentence each ("An interrupted split of ... was
    // finished: the set is the new one").
    std::vector<std::string> settled;
    // One line per problem, naming the piece (or file) and what is wrong.
    std::vector<std::string> problems;
    // The checksum file used; empty when the set has none, so that only its
    // structure and lengths could be checked.
    std::string checksumFile;
    // When the set cannot have a checksum file (its name would be too
    // long), why; empty otherwise.
    std::string noChecksumReason;
    std::int64_t pieces = 0;
    // Whether the set has recovery data, and whether it suffices to repair
    // every problem found; `repair` says how, or what is lacking.
    bool hasRecovery = false;
    bool repairable = false;
    // The recovery data suffices, but folders stand where files must be
    // put back (named in `repair`), so a repair cannot run yet.
    bool foldersInTheWay = false;
    std::string repair;
};

// Checks the set that `TemplatePath` describes without writing anything but
// what settling a killed split in its folder takes (`settled` says what):
// every piece present and of sound structure, lengths that add up, and every
// checksum. True when no problem was found. FailureText is set only when the
// check could not be made at all (no readable template).
bool VerifySet(const std::string& TemplatePath, VerifyReport& report, std::string& FailureText,
               const Progress& progress = {});

struct RepairOptions {
    // Waits until every file written is on the device before reporting
    // success.
    bool syncToDisk = true;
};

struct RepairReport {
    // What was found and done about killed splits first, as VerifyReport
    // says it.
    std::vector<std::string> settled;
    // One line per file written: the pieces rebuilt, the recovery files,
    // template and checksum file written again.
    std::vector<std::string> done;
};

// Makes the set that `TemplatePath` describes (or its checksum file, or any
// of its recovery files, standing in for the template) whole again from its
// recovery data: every missing or damaged piece is rebuilt, and a missing or
// damaged recovery file, template or checksum file is written again byte for
// byte. Each file is written under a temporary name, checked, flushed and
// renamed into place; nothing that could not be checked is put in place.
// Fails, changing nothing, when the recovery data is not enough.
bool RepairSet(const std::string& TemplatePath, RepairReport& report, std::string& FailureText,
               const Progress& progress = {}, const RepairOptions& options = {});

// The one-line verdict on a report: whole and unchanged, whole as far as
// structure and lengths tell (no checksums), or damaged.
std::string VerifyVerdict(const VerifyReport& report);

}  // namespace quorvel::Module1
