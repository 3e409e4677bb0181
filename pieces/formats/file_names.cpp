/*
 * Builds the names of a set's files by appending suffixes to the split file's path, and recognises
 * them again by comparing bytes. The tests take bare names and must stay in step with the
 * builders, because DecodeJournal uses IsFileOfSet to decide which files a journal may name.
 */
#include "formats/file_names.h"

#include "os/file_system.h"

#include <algorithm>

namespace quorvel {

std::string PieceName(const std::string& path, std::int64_t number)
{
    // The sign is set apart so that zeros pad the digits alone: 7 gives "007", -7 gives "-007",
    // and 1234 stays as it is.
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
    const std::string prefix = kStagingPrefix;
    // Only the length and the prefix are compared; the characters after the prefix are not looked
    // at.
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
    // Only a letter before the colon counts as a drive: "C:movie.avi" gives "movie.avi", while
    // "1:movie.avi" is kept whole.
    const bool drive =
        recordedPath.size() >= 2 && recordedPath[1] == ':' &&
        ((recordedPath[0] >= 'A' && recordedPath[0] <= 'Z') || (recordedPath[0] >= 'a' && recordedPath[0] <= 'z'));
    return drive ? recordedPath.substr(2) : recordedPath;
}

bool IsRecoveryNameOf(const std::string& name, const std::string& fileName)
{
    const std::string prefix = fileName + ".rec";
    // At least three digits must follow, as RecoveryName writes them: "a.rec01" is refused,
    // "a.rec001" and "a.rec1000" pass.
    if (name.size() < prefix.size() + 3 || name.compare(0, prefix.size(), prefix) != 0) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

bool IsFileOfSet(const std::string& name, const std::string& fileName)
{
    if (name == TemplateName(fileName) || name == ChecksumName(fileName) || IsRecoveryNameOf(name, fileName))
        return true;
    // What is left to recognise is a piece: the file name, a dot and three or more digits, nothing
    // else. "movie.avi.007" passes, "movie.avi.07" and "movie.avi.007.bak" do not.
    const std::string prefix = fileName + ".";
    if (name.size() < prefix.size() + 3 || name.compare(0, prefix.size(), prefix) != 0) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The size is compared first because the subtraction would wrap round for a text shorter than
    // the suffix.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace quorvel
