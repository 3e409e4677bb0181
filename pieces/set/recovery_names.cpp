#include "set/recovery_names.h"

#include "formats/file_names.h"
#include "formats/recovery_format.h"
#include "os/file_system.h"
#include "os/folder_entries.h"
#include "os/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <utility>

namespace quorvel {

namespace {

// The number of the recovery file of `fileName` that the bare name
// `listed` would be if spelled in another case of its letters.
std::optional<std::int64_t> NumberInAnyCase(const std::string& listed, const std::string& fileName)
{
    const SideFileName named = SideFileNamed(listed);
    if (named.kind != SideFileName::Kind::Recovery || !EqualIgnoringCase(named.splitFile, fileName))
        return std::nullopt;
    // After ".rec", in any case, its digits.
    return RecoveryNumberOf(fileName + ".rec" + listed.substr(named.splitFile.size() + 4), fileName);
}

}  // namespace

RecoveryNames FindRecoveryNames(const std::string& place)
{
    RecoveryNames found;
    const std::string folder = FolderOf(place);
    const std::string fileName = FileNameOf(place);
    std::vector<std::pair<std::int64_t, std::string>> numbered;
    auto known = [&](std::int64_t n) {
        return std::any_of(numbered.begin(), numbered.end(), [&](const auto& entry) { return entry.first == n; });
    };
    std::vector<std::pair<std::int64_t, std::string>> otherCase;
    FolderEntries entries(folder.empty() ? "." : folder);
    if (entries.Opened()) {
        while (const char* name = entries.Next()) {
            if (const auto number = RecoveryNumberOf(name, fileName))
                numbered.emplace_back(*number, folder + name);
            else if (const auto inAnyCase = NumberInAnyCase(name, fileName))
                otherCase.emplace_back(*inAnyCase, folder + name);
        }
        found.unlisted = entries.error() != 0;
    } else {
        const int error = entries.error();
        found.unlisted = error != ENOENT && error != ENOTDIR && error != ELOOP;
    }
    // A name in another case (as a copy to a FAT or exFAT stick may leave
    // it) is the set's where the name as a split spells it leads to a file
    // as well: the folder ignores case, and both are that one file.
    for (auto& [number, name] : otherCase)
        if (!known(number) && StatPath(RecoveryName(place, number))) numbered.emplace_back(number, std::move(name));
    // A folder that may be passed through but not read still gives the
    // files whose names are asked for.
    if (found.unlisted)
        for (std::int64_t n = 0; n < kRecoveryNamesProbed; ++n)
            if (!known(n) && StatPath(RecoveryName(place, n))) numbered.emplace_back(n, RecoveryName(place, n));
    std::sort(numbered.begin(), numbered.end());
    for (auto& [number, name] : numbered) {
        found.numbers.push_back(number);
        found.names.push_back(std::move(name));
    }
    return found;
}

bool IsListedUnder(const std::string& listed, const std::string& own)
{
    return listed == own ||
           (FolderOf(listed) == FolderOf(own) && EqualIgnoringCase(FileNameOf(listed), FileNameOf(own)));
}

bool AnyListedUnder(const std::vector<std::string>& paths, const std::string& own)
{
    return std::any_of(paths.begin(), paths.end(), [&](const std::string& path) { return IsListedUnder(path, own); });
}

}  // namespace quorvel
