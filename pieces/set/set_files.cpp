#include "set_files.h"

#include "formats/checksum_file.h"
#include "formats/file_names.h"
#include "formats/recovery_format.h"
#include "os/file_system.h"
#include "set/earlier_set.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quorvel {

namespace {

constexpr std::size_t kRecoveryDigits = 3;

// ASCII only, whatever the locale: suffixes are ASCII and names are bytes.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithAnyCase(const std::string& text, const std::string& end)
{
    if (text.size() < end.size()) return false;
    return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
}

// The length of a ".recNNN" suffix (".rec" in any case, three digits or
// more, as RecoveryName writes them), or 0.
std::size_t RecoverySuffixLength(const std::string& path)
{
    std::size_t digits = 0;
    while (digits < path.size() && path[path.size() - 1 - digits] >= '0' && path[path.size() - 1 - digits] <= '9')
        ++digits;
    if (digits < kRecoveryDigits) return 0;
    const std::string rest = path.substr(0, path.size() - digits);
    return EndsWithAnyCase(rest, ".rec") ? digits + 4 : 0;
}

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
    const std::string name = FileNameOf(path);
    const auto without = [&](std::size_t suffix) { return path.substr(0, path.size() - suffix); };

    // By its name alone, in any case: a template has no mark inside to know it by.
    const std::string templateSuffix = ".tem";
    if (EndsWithAnyCase(name, templateSuffix)) return {SetFile::Kind::Template, without(templateSuffix.size())};

    // Written in lower case only, and the glue reads the name so. A suffix
    // alone names no split file.
    const std::string checksumSuffix = kChecksumSuffix;
    if (name.size() > checksumSuffix.size() &&
        name.compare(name.size() - checksumSuffix.size(), checksumSuffix.size(), checksumSuffix) == 0) {
        const std::string splitFile = without(checksumSuffix.size());
        if (IsSplitChecksumFile(path, splitFile)) return {SetFile::Kind::Checksums, splitFile};
        return {};
    }

    const std::size_t recovery = RecoverySuffixLength(name);
    if (recovery != 0 && name.size() > recovery && !PlainlyNotRecovery(path))
        return {SetFile::Kind::Recovery, without(recovery)};
    return {};
}

}  // namespace quorvel
