#pragma once
// The names a set's checksum file lists, matched to the names of the set's
// files. A name matches byte for byte; where the listing's file system
// ignores case (FAT and exFAT sticks, Windows' NTFS), a name in another case
// of its ASCII letters leads to the same file, and matches too: a set split
// as "a.bin" is the set of "A.BIN" there.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace quorvel {

class ListedNames {
public:
    // `listing`: the path of the file whose lines are matched.
    explicit ListedNames(std::string listing) : listing_(std::move(listing)) {}
    const std::string& Listing() const { return listing_; }

    // Whether the bare name `listed` names the file `wanted` (bare) beside
    // the listing.
    bool Same(const std::string& listed, const std::string& wanted) const;
    // The number of the piece of the split file `fileName` (bare) that
    // `listed` names, if it names one.
    std::optional<std::int64_t> PieceNumber(const std::string& listed, const std::string& fileName) const;
    // Whether `listed` names one of the recovery files of `fileName`.
    bool IsRecoveryName(const std::string& listed, const std::string& fileName) const;

private:
    // Asked once, and only of a listing that names a file in another case.
    bool FolderIgnoresCase() const;

    std::string listing_;
    mutable std::optional<bool> ignoresCase_;
};

}  // namespace quorvel
