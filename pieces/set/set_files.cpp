#include "set_files.h"

#include "formats/checksum_file.h"
#include "formats/file_names.h"
#include "formats/recovery_format.h"
#include "os/file_system.h"
#include "set/earlier_set.h"

#include <algorithm>
#include <stdexcept>

namespace quorvel {

namespace {

// Whether the file at `path` plainly is not a recovery file: a folder, a
// FIFO or a device, or a file whose first bytes are something else. One
// that is missing or cannot be read is left to the glue, which names what
// is wrong with it.
bool PlainlyNotRecovery(const std::string& path)
{
    const auto status = StatPath(path);
    if (!status) return false;
    if (status->kind != FileKind::Regular) return true;
    try {
        return !StartsAsRecoveryFile(File::OpenForReading(path));
    } catch (const std::exception&) {
        return false;
    }
}

// A checksum file is a set's only when its lines say so: the split file
// and one run of its pieces, the test a split makes before it replaces one.
bool IsSplitChecksumFile(const std::string& path, const std::string& splitFile)
{
    try {
        return EarlierChecksumFileOf(splitFile, path).has_value();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

SetFile IdentifySetFile(const std::string& path)
{
    const SideFileName named = SideFileNamed(path);
    switch (named.kind) {
    case SideFileName::Kind::Template:
        // By its name alone: a template has no mark inside to know it by.
        return {SetFile::Kind::Template, named.splitFile};
    case SideFileName::Kind::Checksums:
        if (IsSplitChecksumFile(path, named.splitFile)) return {SetFile::Kind::Checksums, named.splitFile};
        return {};
    case SideFileName::Kind::Recovery:
        if (PlainlyNotRecovery(path)) return {};
        return {SetFile::Kind::Recovery, named.splitFile};
    case SideFileName::Kind::None:
        break;
    }
    return {};
}

}  // namespace quorvel
