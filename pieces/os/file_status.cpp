/*
 * Tells whether two identities are one file, and folds a status into a number that can be compared
 * later to notice a change.
 */
#include "os/file_status.h"

#include <initializer_list>

namespace quorvel {

bool SameFile(const FileIdentity& a, const FileIdentity& b) { return a.volume == b.volume && a.file == b.file; }

std::uint64_t FileFingerprint(const FileStatus& status)
{
    // FNV-1a over the values' bytes, low byte first.
    std::uint64_t hash = 1469598103934665603ull;
    auto mix = [&](std::uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            hash ^= (value >> (8 * i)) & 0xFF;
            hash *= 1099511628211ull;
        }
    };
    // The order is part of the result. Permissions and link count are left out, but altering
    // either moves the changed time.
    for (const auto value : {status.identity.volume, status.identity.file, status.size,
                             std::uint64_t(status.modified.seconds), std::uint64_t(status.modified.nanoseconds),
                             std::uint64_t(status.changed.seconds), std::uint64_t(status.changed.nanoseconds)})
        mix(value);
    return hash;
}

}  // namespace quorvel
