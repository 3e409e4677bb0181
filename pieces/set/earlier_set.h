#pragma once
// Before a split writes FILE.tem and FILE.sha256 it must know what already
// stands under those names. Only files left by an earlier split of the same
// file may be replaced or removed: a template that records this file, a
// checksum file whose lines name this file and a run of its pieces. Anything
// else (a download's own FILE.sha256, say) belongs to the user and is never
// touched; the split is refused instead.

#include <cstdint>
#include <string>

namespace quorvel {

// Refuses, naming the file and what to do, when `name` holds anything but
// the template of an earlier split of `path`. True when there is one to
// replace, false when the name is free.
bool EarlierTemplateOf(const std::string& path, const std::string& name);

// The same for a checksum file at `name`.
bool EarlierChecksumFileOf(const std::string& path, const std::string& name);

// The same for the files under the names of the first `count` recovery
// files of `path` (FILE.rec000, ...; with a negative `count`, as far as
// they run without a gap): each must be a recovery file recording `path`,
// or it is refused.
void RequireEarlierRecoveryFilesOf(const std::string& path, std::int64_t count = -1);

}  // namespace quorvel
