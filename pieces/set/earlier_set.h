#pragma once
// Before a split writes FILE.tem and FILE.sha256 it must know what already
// stands under those names. Only files left by an earlier split of the same
// file may be replaced or removed: a template that records this file, a
// checksum file whose lines name this file and a run of its pieces. Anything
// else (a download's own FILE.sha256, say) belongs to the user and is never
// touched; the split is refused instead.

#include "formats/template_format.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// Refuses, naming the file and what to do, when `name` holds anything but
// the template of an earlier split of `path`. Its header when there is one
// to replace, nothing when the name is free.
std::optional<TemplateHeader> EarlierTemplateOf(const std::string& path, const std::string& name);

// The same for a checksum file at `name`: the piece numbers its lines name,
// in order.
std::optional<std::vector<std::int64_t>> EarlierChecksumFileOf(const std::string& path, const std::string& name);

// The same for the files under the names of the first `count` recovery
// files of `path` (FILE.rec000, ...; with a negative `count`, as far as
// they run without a gap): each must be a recovery file recording `path`,
// or it is refused.
void RequireEarlierRecoveryFilesOf(const std::string& path, std::int64_t count = -1);

// What stands under a set's names before a split of `path`, as an earlier
// split wrote it: only its files may be replaced (anything else is refused
// before anything is written, and again as the new set goes into place),
// and those the new set does not replace go as it goes into place.
class EarlierSet {
public:
    // Reads the earlier template, and the earlier checksum file when
    // `checksumFile`, and the recovery files when `recoveryFiles`, refusing
    // any that is not an earlier split's.
    EarlierSet(const std::string& path, bool checksumFile, bool recoveryFiles);

    // Refuses a file under the name of piece `number` that no earlier split
    // wrote: one its template (and its checksum file, where it had one)
    // does not count among its pieces.
    void RequireReplaceablePiece(std::int64_t number) const;

    // The earlier files the new set has none to replace with: pieces beyond
    // its numbers (`first`, `count` of them), the checksum file when the new
    // set has none, and recovery files beyond its `recoveryFiles`.
    std::vector<std::string> Leftovers(std::int32_t first, std::int64_t count, bool newChecksumFile,
                                       std::size_t recoveryFiles) const;

private:
    bool IsEarlierPiece(std::int64_t number) const;

    std::string path_;
    std::optional<TemplateHeader> template_;
    std::optional<std::vector<std::int64_t>> listed_;  // by the checksum file
};

}  // namespace quorvel
