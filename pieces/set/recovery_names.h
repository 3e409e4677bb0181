#pragma once
// Which recovery files stand under a set's names at one place: found by one
// listing of their folder, for every step that asks.

#include <string>
#include <vector>

namespace quorvel {

struct RecoveryNames {
    // Their paths, in the order of their numbers: each spelled as
    // RecoveryName spells it, whatever it holds.
    std::vector<std::string> names;
    // The folder is there but could not be listed: the names are those
    // found by trying each of the first kRecoveryNamesProbed numbers, and
    // more may be there.
    bool unlisted = false;
};

// The recovery files of the set whose pieces are named `place`.
RecoveryNames FindRecoveryNames(const std::string& place);

}  // namespace quorvel
