#pragma once
// What a set's checksum file says of the set being used: the expected
// digest of each piece, and of the split file.

#include "base/progress_meter.h"
#include "base/sha256.h"
#include "formats/checksum_file.h"
#include "set/piece_check.h"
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
    // The set's identity its lines make (see SetIdentity); nothing when it
    // records no length.
    std::optional<Digest> Identity() const;
    // The digests it lists for the recovery files of the pieces at `base`,
    // by file number, when it lists them as a split writes them: "rec000"
    // up, none left out; nothing otherwise.
    std::optional<std::vector<std::string>> RecoveryDigests(const std::string& base) const;
};

// The whole text of the checksum file at `path`, refused when it is larger
// than any set's can be.
std::string ReadChecksumFileText(const std::string& path);

// Reads the checksum file at `path` and matches it to the set at `base`. It
// must name exactly the template's pieces and the split file; anything else
// is a Refusal naming the file and what is wrong with it.
SetChecksums LoadSetChecksums(const std::string& path, const std::string& base, const TemplateHeader& header);

// Checks every piece of `set` against the digests of `expected`, each
// read once, on several threads (see CheckPiece); all of them, so that every
// damaged one is named. With `output`, each piece's data also goes there,
// at its place in the glued file. Returns each piece's verdict, by piece;
// a piece whose header now gives another length than the set was found
// with has changed since.
std::vector<PieceVerdict> CheckAgainstChecksums(PieceSet& set, const SetChecksums& expected, ProgressMeter& meter,
                                                const File* output = nullptr);

// The pieces whose verdicts are not sound, in order.
std::vector<std::size_t> Unsound(const std::vector<PieceVerdict>& verdicts);
// Whether the digests the pieces were checked against are another split's:
// pieces were there to compare and not one of them matched. Damage does
// not look like that; a checksum file (and the recovery files that agree
// with it) copied in from another split of the same name does.
bool NoPieceMatches(const std::vector<PieceVerdict>& verdicts);
// What is said of them then, naming each, without the way on: "No piece of
// the set matches "x.sha256", so it is another split's file (as are
// "x.rec000" ...)".
// It says the other reading too: that every piece of the set is damaged,
// which no file can tell apart from it.
std::string AnotherSplitsSideFiles(const std::string& checksumFile, const std::vector<std::string>& recoveryFiles);
// What the user can do then, for either reading.
std::string AnotherSplitsWayOn();
// Each piece's FileFingerprint as it was read.
std::vector<std::uint64_t> Fingerprints(const std::vector<PieceVerdict>& verdicts);

}  // namespace quorvel
