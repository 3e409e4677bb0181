#pragma once
// The one description of a set that a glue, a verify and a repair act on,
// made once from whichever of its files the user named (see
// set_resolution.h): which set it is, where its pieces are, and what is
// wrong with its other files.

#include "base/sha256.h"
#include "formats/file_names.h"
#include "formats/recovery_format.h"
#include "formats/template_format.h"
#include "os/paths.h"
#include "set/recovery_names.h"
#include "set/set_checksums.h"

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

struct ResolvedSet {
    std::string named;      // the file the user named
    TemplateHeader header;  // the set's shape; SourcePath is the path the split recorded
    // Where its pieces are (piece k is PieceName(place, FirstNumber + k));
    // empty while two places may hold it and only its pieces can tell
    // (a template alone names no set by its content).
    std::string place;
    // The set's identity (see SetIdentity), when one of its own files
    // carries it.
    std::optional<Digest> identity;
    // The recovery files under its names are another split's: the pieces
    // disagree with every checksum they carry. Never used.
    bool recoveryForeign = false;
    // Its checksum file disagrees with its recovery data, which its pieces
    // match: it checks nothing, and a repair writes it again.
    bool checksumFileDamaged = false;
    // Its template records another shape than its other files, which its
    // pieces match: `header` is theirs, and a repair writes the template
    // again.
    bool templateDamaged = false;
    // A line for each of its files that is not sound, naming it.
    std::vector<std::string> problems;
    // Where a stage looks for the pieces, the recorded place first (see
    // CandidateBases), held to `place` once that is known: worked out once,
    // by the resolution, and by no stage again.
    std::vector<std::string> places;

    // The set's pieces, every one there and sound in structure (see
    // FindPieceSet), at the first of `places` that holds them all, the one
    // beside the template instead where PrefersOther says so; throws what
    // keeps them from being found. The one way any step finds the set whole.
    PieceSet FindPieces(ProgressMeter& meter) const;

    // Where the pieces are when no place holds them all: of `places`, the
    // one that holds the most of them, the recorded one on a tie. Counted
    // once, when first asked; `beforeEachPlace` runs before each place is
    // counted (a stop check) and may throw.
    const std::string& MostPiecesPlace(const std::function<void()>& beforeEachPlace = {}) const;

    // The files beside the pieces at `place` whose names are those of the
    // set's recovery files, whatever they hold (see FindRecoveryNames).
    // Listed once, when first asked: the one way any step finds them.
    const RecoveryNames& RecoveryNamesAt(const std::string& place) const;
    // The header of the recovery file `path`, when it reads as one; read
    // once, whichever steps ask.
    const std::optional<RecoveryHeader>& RecoveryHeaderOf(const std::string& path) const;
    // Whether any recovery file may be there, at a glance (by names alone).
    bool MayHaveRecovery() const;

    // Decides between two whole sets, where the split wrote them and beside
    // the template (see FindPieceSet): true when the one beside the template
    // is the right one. The checksum file that travelled with the template
    // (or, failing that, the one beside the recorded pieces) decides, as
    // read by the resolution; without one, the set whose lengths add up to
    // what the template records; when both or neither qualify, the recorded
    // one.
    bool PrefersOther(const PieceSet& recorded, const PieceSet& other, ProgressMeter& meter) const;

    // The header and the path every later lookup is given: held to `place`
    // once it is known, so that no stage can find another set.
    TemplateHeader Lookup() const
    {
        TemplateHeader held = header;
        if (!place.empty()) held.SourcePath = place;
        return held;
    }
    std::string LookupPath() const
    {
        if (place.empty() || FolderOf(named) == FolderOf(place)) return named;
        return TemplateName(place);
    }

    // The checksum file of the set's pieces at `base` (see
    // FindChecksumFile), and what it says; read once, however many stages
    // ask. ChecksumsAt gives nothing when there is none, and throws what
    // reading it or matching it to the set met, with its kind, each time
    // it is asked.
    std::optional<std::string> ChecksumPathAt(const std::string& base) const;
    const SetChecksums* ChecksumsAt(const std::string& base) const;
    // The same, nothing where it cannot be used.
    const SetChecksums* UsableChecksumsAt(const std::string& base) const;

    // What the resolution read of a checksum file at a place, kept for the
    // stages after it.
    void Keep(const std::string& base, const std::string& path, SetChecksums checksums);
    // What it read of a recovery file's header, the same.
    void Keep(const std::string& path, RecoveryHeader header);

private:
    struct ChecksumsRead {
        std::optional<std::string> path;
        std::optional<SetChecksums> checksums;
        std::exception_ptr failure;
    };
    const ChecksumsRead& ReadAt(const std::string& base) const;
    // Filled as stages ask: the one place every stage's checksum file is
    // read from.
    mutable std::map<std::string, ChecksumsRead> checksumsRead_;
    mutable std::optional<std::string> mostPieces_;
    mutable std::map<std::string, RecoveryNames> recoveryNames_;
    mutable std::map<std::string, std::optional<RecoveryHeader>> recoveryHeaders_;
};

}  // namespace quorvel
