#pragma once
// The glue's way out when its set is not whole: the lost and damaged pieces
// are rebuilt in memory from the set's recovery data and written to the
// output in their places. The set itself is not changed. One glue, two
// destinations: a file, written at any place and renamed into place by the
// caller when right, and a stream, which takes the data in order and
// cannot take anything back.

#include "formats/template_format.h"
#include "module1.h"
#include "progress.h"
#include "recovery/resolved_set.h"
#include "set/piece_check.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvel {

class File;
class ProgressMeter;

// Whether any recovery file may be there for the set, at a glance (only
// names are looked at), so that a set without any fails at once.
bool MayHaveRecovery(const TemplateHeader& header, const std::string& templatePath);

// The files beside the pieces named `base` whose names are those of its
// recovery files, whatever they hold.
std::vector<std::string> RecoveryNamesBeside(const std::string& base);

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

// Why a whole set is checked by its recovery data: its checksum file is
// not there.
inline constexpr const char* kChecksumFileNotFound = "The set's checksum file was not found";

// Writes the whole split file to `output`: every sound piece's data as it
// is checked, every lost one rebuilt and checked against its checksum.
// Returns the line naming what was rebuilt, or nothing when the set has no
// recovery data. Throws a Refusal naming every lost piece and what each
// group lacks when the recovery data is not enough.
// `notWhole` is why the set could not be glued as it is, for the failure
// when its recovery data cannot be read. Progress goes to `meter`, as a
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
                                                    const std::string& notWhole, const CheckedPieces* known,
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
                                                      const std::string& notWhole, const CheckedPieces* known,
                                                      Module1::GlueShortfall* shortfall = nullptr);

}  // namespace quorvel
