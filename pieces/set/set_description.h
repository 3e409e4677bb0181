#pragma once
// What a set is, read from whichever of its files is at hand: the template,
// or in its place the checksum file or any recovery file, each of which
// records enough to find and check the pieces.

#include "formats/recovery_format.h"
#include "formats/template_format.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// The template a set was split with, from `path`: a template file, a
// recovery file (which carries the template's fields exactly), or a
// checksum file "<base>.sha256" (then the template or a recovery file
// beside it, or else the pieces it lists). Checked as ReadTemplateFile does.
// `pathRecovery`, when given, is set to the header of `path` when that is
// a recovery file, and left empty when it is another kind of file.
TemplateHeader ReadSetDescription(const std::string& path, std::optional<RecoveryHeader>* pathRecovery = nullptr);

// The same, and for a template "<base>.tem" that is lost or damaged, what
// "<base>.sha256" or the recovery files beside it say, so that a repair
// named after the template can write it again. (A glue or verify of a
// damaged template fails instead, naming it.)
TemplateHeader ReadSetDescriptionToRepair(const std::string& path,
                                          std::optional<RecoveryHeader>* pathRecovery = nullptr);

// Where a set's pieces are when no place holds them all: the place (of
// CandidateBases) that holds the most of them, the recorded one on a tie.
// `beforeEachPlace`, when given, runs before each place is counted (a stop
// check) and may throw.
std::string BaseWithMostPieces(const TemplateHeader& header, const std::vector<std::string>& places,
                               const std::function<void()>& beforeEachPlace = {});

}  // namespace quorvel
