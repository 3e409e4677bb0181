#pragma once
// Finding the set of pieces a template describes. The pieces are looked for
// where the split wrote them (the recorded path) and beside the template,
// where a set that travelled with it lies; when both hold a whole set, the
// one that proves right is taken.

#include "formats/piece_format.h"
#include "formats/template_format.h"
#include "os/file_system.h"
#include "set/piece_check.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

class ProgressMeter;

// A piece that has been found and its structure checked: a few bytes, so
// that a set of 32,767 pieces costs little. Its name is made again from
// the set's base when needed. It stays open from the check to the copy
// only while there are few enough pieces to hold open.
struct FoundPiece {
    std::uint32_t size = 0;      // data bytes, from its header
    FileIdentity identity;       // which file it was, for telling it from the output
    std::unique_ptr<File> file;  // while held open
};

struct PieceSet {
    std::string base;  // piece k is PieceName(base, firstNumber + k)
    std::int64_t firstNumber = 0;
    std::vector<FoundPiece> pieces;

    std::string Path(std::size_t k) const;
    std::uint64_t DataBytes() const;
    // Whether the data lengths add up to the template's SourceLength, which
    // holds the low 32 bits of the split file's length.
    bool MatchesRecordedLength(const TemplateHeader& header) const;
};

// Reads and checks a template: at least one piece, piece numbers in range,
// no NUL in the recorded path.
TemplateHeader ReadTemplateFile(const std::string& templatePath);
// The same checks of a template read otherwise (from a recovery file, say);
// `templatePath` names it in the failure.
TemplateHeader CheckedTemplate(TemplateHeader header, const std::string& templatePath);

// The places a set may be: the recorded path first, then beside the template
// under the recorded file name (the part after the last '/', then after the
// last '/' or '\' for a path recorded on Windows).
std::vector<std::string> CandidateBases(const TemplateHeader& header, const std::string& templatePath);

// The problem with a set whose data lengths do not add up to the template's
// SourceLength (compared modulo 2^32, as the template keeps the low 32
// bits), or nothing.
std::optional<std::string> RecordedLengthProblem(std::uint64_t dataBytes, const TemplateHeader& header,
                                                 const std::string& templatePath);

// The checksum file for a set at `base`: beside its pieces, then beside the
// template. Nothing when there is none.
std::optional<std::string> FindChecksumFile(const std::string& base, const TemplateHeader& header,
                                            const std::string& templatePath);

// Why a set at `base` has no checksum file when it cannot have one: its
// name would pass NAME_MAX, so the split wrote the set without it. Empty
// otherwise.
std::string NoChecksumFileReason(const std::string& base);

// Checks every piece at `base` in order (see PieceStructureProblem);
// throws at the first one missing or damaged. `keepOpen` keeps the pieces
// open for the copy, and gives way to reopening when the process runs out
// of descriptors. `reached`, when given, counts the pieces that passed. The
// meter counts pieces and is asked about a stop before each one.
PieceSet CheckPieces(const std::string& base, const TemplateHeader& header, bool keepOpen, ProgressMeter& meter,
                     std::int64_t* reached = nullptr);

// Decides between two whole sets; true when `other` should be used instead
// of `recorded`. The meter is the operation's, for progress and stops.
using PreferOther = std::function<bool(const PieceSet& recorded, const PieceSet& other, ProgressMeter& meter)>;

// The set to glue. When no place holds the whole set, the failure names the
// piece missing (or damaged) in the place that came closest. The meter is
// put in the phase of reading headers.
// `places` are where to look, the recorded place first (see CandidateBases).
PieceSet FindPieceSet(const TemplateHeader& header, const std::vector<std::string>& places,
                      const PreferOther& preferOther, ProgressMeter& meter);

// Whether this process has descriptors to spare for holding `pieces` files
// open at once, beside those it has open and a few for its other work.
bool CanHoldOpen(std::size_t pieces);

// Piece k, held open since its check or opened again, when it must still
// say the same; ReleasePiece closes it.
const File& OpenForCopy(PieceSet& set, std::size_t k);
// Piece k, held open or opened again without checking it again, for a
// reader that decodes the header from the bytes it hashes; `heldOpen`
// says which.
const File& OpenForHashing(PieceSet& set, std::size_t k, bool& heldOpen);
void ReleasePiece(PieceSet& set, std::size_t k);

}  // namespace quorvel
