#pragma once
// From the file a user names (the template, the checksum file or any
// recovery file) to the set it belongs to, once per operation: every later
// step acts on the ResolvedSet and finds nothing again.

#include "set/resolved_set.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

class ProgressMeter;

// The set `named` belongs to. A checksum file or a recovery file carries
// the set's identity; so do the files beside a template. The place the
// split recorded is used only when it holds that set; the pieces decide
// whether recovery files that no checksum file vouches for are the set's.
// Fails as ReadSetDescription does when `named` cannot be read; with
// `toRepair`, a lost or damaged template named is stood in for by the
// set's other files, so that a repair can write it again. The meter is
// asked about a stop before each file is read.
ResolvedSet ResolveSet(const std::string& named, ProgressMeter& meter, bool toRepair = false);

// How the pieces at `place` stand to the digests some file carries for
// them: one agrees, all there disagree, or none is there of its length to
// tell. Pieces are hashed until one agrees: a single piece, as a rule.
enum class PiecesSay { Agree, Disagree, Nothing };
PiecesSay PiecesAgainst(const std::string& place, const TemplateHeader& header, const std::vector<Digest>& digests,
                        std::uint64_t pieceSize, std::uint64_t dataBytes, ProgressMeter& meter);

}  // namespace quorvel
