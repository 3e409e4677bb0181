#pragma once
// What a set's checksum file says of the set being used: the expected
// digest of each piece, and of the split file.

#include "base/progress_meter.h"
#include "base/sha256.h"
#include "formats/checksum_file.h"
#include "set/piece_set.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

struct SetChecksums {
    std::string file;                 // the checksum file's path
    std::vector<Digest> pieceDigest;  // by piece, in template order
    std::vector<std::size_t> pieceLine;
    std::string sourceHex;
    std::optional<std::uint64_t> length;
    // The set's recovery files it lists, in its order.
    std::vector<ChecksumEntry> recoveryFiles;

    // `"x.sha256" (line 4)`, for failure texts.
    std::string Where(std::size_t piece) const;
};

// Reads the checksum file at `path` and matches it to the set at `base`. It
// must name exactly the template's pieces and the split file; anything else
// is a Refusal naming the file and what is wrong with it.
SetChecksums LoadSetChecksums(const std::string& path, const std::string& base, const TemplateHeader& header);

// The same for a glue: a refusal goes on to say that nothing was glued, and
// how to glue without a checksum file that is not the set's own.
SetChecksums LoadSetChecksumsToGlue(const std::string& path, const std::string& base, const TemplateHeader& header);

// Hashes every piece of `set` on several threads and returns the indices
// of the pieces whose digests differ from `expected`, in order; every piece
// is hashed, so all the damaged ones are named. With `output`, each piece's
// data also goes there, at its place in the glued file, from the very
// buffer that was hashed (one thread writing at a time). A piece whose
// hashed header gives another length than the set was checked with fails
// the whole call.
// With `seen`, each piece's FileFingerprint as it was hashed goes there
// (by piece), so a later reader can tell whether it has changed since.
std::vector<std::size_t> MismatchedPieces(PieceSet& set, const SetChecksums& expected, ProgressMeter& meter,
                                          const File* output = nullptr, std::vector<std::uint64_t>* seen = nullptr);

// A line per piece, each starting with a newline:
// "x.001" (line 4 of "x.sha256")
std::string ListMismatches(const PieceSet& set, const SetChecksums& expected, const std::vector<std::size_t>& bad);

// Decides between two whole sets, where the split wrote them and beside the
// template (see FindPieceSet): true when the one beside the template is the
// right one.
bool PreferBesideTemplate(const PieceSet& recorded, const PieceSet& other, const TemplateHeader& header,
                          const std::string& templatePath, ProgressMeter& meter);

}  // namespace quorvel
