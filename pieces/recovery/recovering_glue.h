#pragma once
// The glue's way out when its set is not whole: the lost and damaged pieces
// are rebuilt in memory from the set's recovery data and written to the
// output in their places. The set itself is not changed. One glue, two
// destinations: a file, written at any place and renamed into place by the
// caller when right, and a stream, which takes the data in order and
// cannot take anything back.

#include "formats/template_format.h"
#include "operations.h"
#include "progress.h"
#include "set/piece_check.h"
#include "set/resolved_set.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

class File;
class ProgressMeter;

// The recovery files beside the pieces at `base` that are those of the set
// `sums` lists (by the identity its lines make): the ones that agree with a
// checksum file.
std::vector<std::string> RecoveryFilesAgreeingWith(const ResolvedSet& set, const std::string& base,
                                                   const SetChecksums& sums);

// What a glue found of a set's pieces before it turned to the recovery
// data: each piece's verdict against `digests` (its checksum file's), by
// piece, for the pieces at `base`, whose data went to the output at the
// places their `sizes` (as the set was found) gave.
struct CheckedPieces {
    std::string base;
    const std::vector<Digest>* digests = nullptr;
    std::vector<std::uint32_t> sizes;
    std::vector<PieceVerdict> verdicts;
};

// Why a glue turns to the set's recovery data: the set is not whole as it
// stands (`text` says how), or it looks whole and only its checksum file is
// not there to check it, so that a set whose recovery data cannot be used
// either may still be glued unchecked, as one without checksums.
struct WhyRecovery {
    enum class Reason { NotWhole, NoChecksumFile };
    Reason reason = Reason::NotWhole;
    std::string text;

    static WhyRecovery NotWhole(std::string why) { return {Reason::NotWhole, std::move(why)}; }
    static WhyRecovery NoChecksumFile() { return {Reason::NoChecksumFile, "The set's checksum file was not found"}; }
};

// Writes the whole split file to `output`: every sound piece's data as it
// is checked, every lost one rebuilt and checked against its checksum.
// Returns the line naming what was rebuilt, or nothing when the set has no
// recovery data. Throws a Refusal naming every lost piece and what each
// group lacks when the recovery data is not enough.
// `why` is why the set could not be glued as it is, for the failure when
// its recovery data cannot be read; `untouched` what a failure says of the
// output ("... was left as it was"). Progress goes to `meter`, as a
// phase of its own. The output (`target`, as `outputPath` resolves) must be
// none of the set's files.
//
// `known`, when given, is what the glue already found of every piece of
// the set in use, with each sound piece's data in `output`: where every
// piece stood at the place the recovery data gives it, those pieces are
// not read again and the rebuilding reads its sources from the output;
// otherwise they are checked again against the recovery data.
// `shortfall`, when given, gets the lost pieces as data when the recovery
// data is not enough.
std::optional<Module1::GlueReport> GlueWithRecovery(const ResolvedSet& set, const std::string& outputPath,
                                                    const std::string& target, const File& output, ProgressMeter& meter,
                                                    const WhyRecovery& why, const CheckedPieces* known,
                                                    const std::string& untouched,
                                                    Module1::GlueShortfall* shortfall = nullptr);

// The same to a stream (`out`, standard output): every piece is checked
// against the recovery data's checksums and every lost one rebuilt and
// checked before the first byte is written; then the data goes out in
// order, each piece read again only if it is still the file checked, each
// rebuilt one from memory. Nothing is written when the set cannot be made
// whole. Memory stays bounded whatever the number and size of the lost
// pieces (see StreamRebuilds in the source). `known`: as for a glue to a
// file, without the data: the pieces are not checked again.
std::optional<Module1::GlueReport> StreamWithRecovery(const ResolvedSet& set, const File& out, ProgressMeter& meter,
                                                      const WhyRecovery& why, const CheckedPieces* known,
                                                      Module1::GlueShortfall* shortfall = nullptr);

}  // namespace quorvel
