#pragma once
// Which recovery files stand under a set's names at one place: found by one
// listing of their folder, for every step that asks.

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

struct RecoveryNames {
    // Their paths, in the order of their numbers, whatever they hold: each
    // spelled as RecoveryName spells it, or in another case where the
    // folder ignores case.
    std::vector<std::string> names;
    // The number of each, as the split that wrote it numbered it.
    std::vector<std::int64_t> numbers;
    // The folder is there but could not be listed: the names are those
    // found by trying each of the first kRecoveryNamesProbed numbers, and
    // more may be there.
    bool unlisted = false;
};

// The recovery files of the set whose pieces are named `place`.
RecoveryNames FindRecoveryNames(const std::string& place);

// Whether `listed`, a path FindRecoveryNames gave, is the file under the
// set's own name `own`: that very name, or the name in another case beside
// it, which the listing gives only where the folder ignores case.
bool IsListedUnder(const std::string& listed, const std::string& own);

// Whether any of `paths` (FindRecoveryNames's) is the file under `own`.
bool AnyListedUnder(const std::vector<std::string>& paths, const std::string& own);

}  // namespace quorvel
