#include "set/recovery_names.h"

#include "formats/file_names.h"
#include "formats/recovery_format.h"
#include "os/file_system.h"
#include "os/folder_entries.h"
#include "os/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

namespace quorvel {

RecoveryNames FindRecoveryNames(const std::string& place)
{
    RecoveryNames found;
    const std::string folder = FolderOf(place);
    const std::string fileName = FileNameOf(place);
    std::vector<std::pair<std::int64_t, std::string>> numbered;
    FolderEntries entries(folder.empty() ? "." : folder);
    if (entries.Opened()) {
        while (const char* name = entries.Next())
            if (const auto number = RecoveryNumberOf(name, fileName)) numbered.emplace_back(*number, folder + name);
        found.unlisted = entries.error() != 0;
    } else {
        const int error = entries.error();
        found.unlisted = error != ENOENT && error != ENOTDIR && error != ELOOP;
    }
    // A folder that may be passed through but not read still gives the
    // files whose names are asked for.
    if (found.unlisted)
        for (std::int64_t n = 0; n < kRecoveryNamesProbed; ++n)
            if (StatPath(RecoveryName(place, n)) &&
                std::none_of(numbered.begin(), numbered.end(), [&](const auto& known) { return known.first == n; }))
                numbered.emplace_back(n, RecoveryName(place, n));
    std::sort(numbered.begin(), numbered.end());
    for (auto& [number, name] : numbered) found.names.push_back(std::move(name));
    return found;
}

}  // namespace quorvel
