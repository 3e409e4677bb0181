#pragma once
// What a verify makes of a set's recovery data: its own damage, and
// whether it suffices to repair everything found wrong with the set.

#include "formats/template_format.h"
#include "operations.h"
#include "set/resolved_set.h"

#include <string>
#include <vector>

namespace quorvel {

class ProgressMeter;

// `set` is the set being verified, its pieces at `base`; `lost` marks the pieces the verify found missing or damaged; `hashed`
// says whether it could check their checksums (without a checksum file it
// could not, and the recovery data's checksums are used). Adds its
// findings to `report`.
void AssessRecovery(const ResolvedSet& set, const std::string& base, const std::vector<char>& lost, bool hashed,
                    Module1::VerifyReport& report, ProgressMeter& meter);

}  // namespace quorvel
