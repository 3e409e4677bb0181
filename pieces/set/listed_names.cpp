/*
 * Matches names in two steps: first as they are written, and only when that fails and the names
 * differ in ASCII case alone, by asking FolderIgnoresCase. Its answer is taken from the file
 * system once and kept in ignoresCase_ for later calls.
 */
#include "set/listed_names.h"

#include "formats/file_names.h"
#include "os/file_system.h"
#include "os/paths.h"

namespace quorvel {

bool ListedNames::Same(const std::string& listed, const std::string& wanted) const
{
    return listed == wanted || (EqualIgnoringCase(listed, wanted) && FolderIgnoresCase());
}

std::optional<std::int64_t> ListedNames::PieceNumber(const std::string& listed, const std::string& fileName) const
{
    if (const auto number = PieceNumberOf(listed, fileName)) return number;
    const std::size_t stem = fileName.size();
    if (listed.size() <= stem || !EqualIgnoringCase(listed.substr(0, stem), fileName) || !FolderIgnoresCase())
        return std::nullopt;
    // The stem is put back in the wanted case and the rest kept as listed: for "a.bin", the first
    // 5 characters of a listed name starting "A.BIN" are replaced.
    return PieceNumberOf(fileName + listed.substr(stem), fileName);
}

bool ListedNames::IsRecoveryName(const std::string& listed, const std::string& fileName) const
{
    if (IsRecoveryNameOf(listed, fileName)) return true;
    const SideFileName named = SideFileNamed(listed);
    return named.kind == SideFileName::Kind::Recovery && EqualIgnoringCase(named.splitFile, fileName) &&
           FolderIgnoresCase();
}

// The listing's own name in the other case, if that leads to the listing
// too: then the file system there ignores case.
bool ListedNames::FolderIgnoresCase() const
{
    if (ignoresCase_) return *ignoresCase_;
    std::string flipped = FileNameOf(listing_);
    bool anyLetter = false;
    for (char& c : flipped) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
            anyLetter = true;
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
            anyLetter = true;
        }
    }
    bool ignores = false;
    // A listing name without ASCII letters has no other case to try, so the folder counts as
    // minding case.
    if (anyLetter) {
        const auto listing = StatPath(listing_);
        const auto other = StatPath(FolderOf(listing_) + flipped);
        ignores = listing && other && SameFile(*listing, *other);
    }
    ignoresCase_ = ignores;
    return ignores;
}

}  // namespace quorvel
