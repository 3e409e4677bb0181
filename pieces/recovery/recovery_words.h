#pragma once
// What a set's recovery data did or cannot do, in words: the pieces
// rebuilt, the shortfall of a group, the way on.

#include "operations.h"
#include "recovery/recovery_files.h"

#include <string>
#include <vector>

namespace quorvel {

// Names in quotes, separated by commas, the first few and "and N more".
std::string ListNames(const std::vector<std::string>& names);

// "rebuilt from the recovery data: "x.003", "x.117""
std::string DescribeRebuilt(const FoundRecovery& recovery, const std::string& base, const Losses& losses);
// The same pieces, by path.
std::vector<std::string> RebuiltPieceNames(const FoundRecovery& recovery, const std::string& base,
                                           const Losses& losses);

// The pieces of `base` that are lost (each with its line of `problems`
// when given), and per group how many more blocks it would need; empty
// when every group has enough.
std::string DescribeShortfalls(const FoundRecovery& recovery, const std::string& base, const Losses& losses,
                               const std::vector<std::string>& problems = {});

// The same as data: the lost pieces of `base` (missing, or there but
// damaged) and how many more blocks the groups short of them need in all.
Module1::GlueShortfall ShortfallOf(const FoundRecovery& recovery, const std::string& base, const Losses& losses);

// What to do after such a shortfall, on lines of its own: the files to find
// (the lost or damaged pieces of the groups that lack blocks, the recovery
// files found wanting), and whether the command line can glue what is
// there. Empty when every group has enough.
std::string DescribeWayOn(const FoundRecovery& recovery, const std::string& base, const Losses& losses);

}  // namespace quorvel
