/*
 * Builds the names of a set's files by appending to the split file's path, and tells them apart
 * again by two kinds of test. The loose tests look only at prefix, suffix and digits. The strict
 * ones parse the number and spell it again with the function that writes it, so a name counts only
 * if writing would give the same bytes. A change to the padding must therefore keep the writers
 * and the digit checks in step. Nothing here keeps state between calls.
 */
#include "formats/file_names.h"

#include "os/file_system.h"

#include <algorithm>
#include <charconv>

namespace quorvel {

std::string PieceName(const std::string& path, std::int64_t number)
{
    // The sign is taken off before the padding and put back in front of it: -7 ends in ".-007",
    // where padding the signed text would give "0-7". Numbers of more than three digits keep their
    // full length.
    std::string digits = std::to_string(number < 0 ? -number : number);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return path + "." + (number < 0 ? "-" : "") + digits;
}

std::string TemplateName(const std::string& path) { return path + ".tem"; }

std::string ChecksumName(const std::string& path) { return path + kChecksumSuffix; }

std::string RecoveryName(const std::string& path, std::int64_t number)
{
    std::string digits = std::to_string(number);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return path + ".rec" + digits;
}

namespace {
constexpr const char* kSetAside = ".earlier";
}  // namespace

bool IsStagingFolderName(const std::string& name)
{
    // Length and prefix decide; which characters stand in the random part is not looked at.
    const std::string prefix = kStagingPrefix;
    return name.size() == prefix.size() + kTemporaryRandomLetters && name.compare(0, prefix.size(), prefix) == 0;
}

std::string SetAsideName(const std::string& name) { return name + kSetAside; }

std::string RecordedFileName(const std::string& recordedPath)
{
    // Written on either system: "/data/movie.avi", "C:\data\movie.avi",
    // or "C:movie.avi" (relative to drive C's working folder).
    auto separator = recordedPath.find_last_of("/\\");
    // A path that ends in a separator gives an empty name.
    if (separator != std::string::npos) return recordedPath.substr(separator + 1);
    // Just one ASCII letter before the colon makes a drive: "C:movie.avi" gives "movie.avi", while
    // "12:30.avi" comes back whole.
    const bool drive =
        recordedPath.size() >= 2 && recordedPath[1] == ':' &&
        ((recordedPath[0] >= 'A' && recordedPath[0] <= 'Z') || (recordedPath[0] >= 'a' && recordedPath[0] <= 'z'));
    return drive ? recordedPath.substr(2) : recordedPath;
}

bool IsRecoveryNameOf(const std::string& name, const std::string& fileName)
{
    const std::string prefix = fileName + ".rec";
    // The length test asks for three digits and so keeps all_of from passing an empty range.
    // Leading zeros are not judged: ".rec0007" passes here, though RecoveryNumberOf refuses it.
    if (name.size() < prefix.size() + 3 || name.compare(0, prefix.size(), prefix) != 0) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

bool IsFileOfSet(const std::string& name, const std::string& fileName)
{
    if (name == TemplateName(fileName) || name == ChecksumName(fileName) || IsRecoveryNameOf(name, fileName))
        return true;
    const std::string prefix = fileName + ".";
    if (name.size() < prefix.size() + 3 || name.compare(0, prefix.size(), prefix) != 0) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The size is compared first because the subtraction would wrap around for a text shorter than
    // its ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithAnyCase(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && EqualIgnoringCase(text.substr(text.size() - end.size()), end);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A recovery file's suffix is ".rec" and at least as many digits as
// RecoveryName writes.
constexpr std::size_t kRecoveryDigits = 3;

}  // namespace

bool EqualIgnoringCase(const std::string& a, const std::string& b)
{
    // std::equal is given no end for `b`, so the sizes must agree before it runs.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

SideFileName SideFileNamed(const std::string& path)
{
    const std::string name = FileNameOf(path);
    // The suffix is measured against the bare name but cut from the whole path, so splitFile keeps
    // its folder. A name that is nothing but the suffix, such as "data/.tem", yields Kind::None.
    auto named = [&](SideFileName::Kind kind, std::size_t suffix) {
        if (name.size() <= suffix) return SideFileName{};
        return SideFileName{kind, path.substr(0, path.size() - suffix)};
    };
    const std::string templateSuffix = ".tem";
    if (EndsWithAnyCase(name, templateSuffix)) return named(SideFileName::Kind::Template, templateSuffix.size());
    const std::string checksumSuffix = kChecksumSuffix;
    if (EndsWithAnyCase(name, checksumSuffix)) return named(SideFileName::Kind::Checksums, checksumSuffix.size());
    std::size_t digits = 0;
    while (digits < name.size() && IsDigit(name[name.size() - 1 - digits])) ++digits;
    // For "movie.avi.REC012" three digits are counted and "movie.avi.REC" is left, so 3 + 4
    // characters are cut. "movie.avi.rec12" has too few digits and is no side file.
    if (digits >= kRecoveryDigits && EndsWithAnyCase(name.substr(0, name.size() - digits), ".rec"))
        return named(SideFileName::Kind::Recovery, digits + 4);
    return {};
}

namespace {

// The number after `prefix` in `name`, when `spell` spells it so.
std::optional<std::int64_t> NumberAfter(const std::string& name, const std::string& prefix,
                                        std::string (*spell)(const std::string&, std::int64_t),
                                        const std::string& fileName)
{
    // At most the digits of the largest number a set may use.
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 10 || name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), IsDigit))
        return std::nullopt;
    std::int64_t number = 0;
    // The result needs no check: there are one to ten characters, all of them digits, and ten
    // digits fit easily in 64 bits.
    std::from_chars(name.data() + prefix.size(), name.data() + name.size(), number);
    // Spelling the number again refuses surplus zeros: "a.0007" parses as 7, which is written
    // "a.007", so it is not a piece of "a".
    if (spell(fileName, number) != name) return std::nullopt;
    return number;
}

}  // namespace

std::optional<std::int64_t> PieceNumberOf(const std::string& name, const std::string& fileName)
{
    return NumberAfter(name, fileName + ".", PieceName, fileName);
}

std::optional<std::int64_t> RecoveryNumberOf(const std::string& name, const std::string& fileName)
{
    return NumberAfter(name, fileName + ".rec", RecoveryName, fileName);
}

}  // namespace quorvel
