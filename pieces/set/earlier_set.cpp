#include "set/earlier_set.h"

#include "formats/checksum_file.h"
#include "formats/file_names.h"
#include "formats/recovery_format.h"
#include "formats/template_format.h"
#include "os/errors.h"
#include "os/file_system.h"
#include "set/listed_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <vector>

namespace quorvel {

namespace {

// A split's line: 64 digits, two spaces, a name of at most 255 bytes that
// escaping can double, a backslash and the newline. Notes are shorter.
constexpr std::size_t kLongestLine = 64 + 2 + 2 * 255 + 2;
constexpr std::size_t kChunk = 64u << 10;

[[noreturn]] void RefuseForeign(const std::string& name, const std::string& path, const std::string& what,
                                const std::string& why)
{
    throw Refusal("Cannot split " + Quoted(path) + ": " + Quoted(name) + " is not " + what +
                  " of an earlier split of it (" + why +
                  "), and the split would replace it; move or rename it, then split again");
}

// Whether anything stands under `name`. A link is judged by what it leads
// to; a link to nothing, a folder or a device is nothing a split wrote.
bool Present(const std::string& name, const std::string& path)
{
    int error = 0;
    std::optional<FileStatus> status = LinkStatus(name, &error);
    if (!status) {
        if (error == ENOENT) return false;
        throw SystemError("examine", name, error);
    }
    if (status->kind == FileKind::Link) {
        const auto target = StatPath(name);
        if (!target) {
            throw Refusal("Cannot split " + Quoted(path) + ": " + Quoted(name) +
                          " is a symbolic link to nothing, which the split would replace; remove it, then split "
                          "again");
        }
        status = target;
    }
    if (status->kind != FileKind::Regular) {
        throw Refusal("Cannot split " + Quoted(path) + ": " + NotARegularFile(name) +
                      ", and the split would replace it; move or rename it, then split again");
    }
    return true;
}

// What one line of an earlier split's checksum file may name: the file
// itself, or one of its pieces (by number).
struct Tally {
    std::string fileName;
    bool fileSeen = false;
    std::vector<std::int64_t> numbers;
};

// Empty when the line fits an earlier split; otherwise why it does not.
std::string Take(const std::string& line, std::size_t lineNumber, const ListedNames& names, Tally& tally)
{
    const std::string where = "its line " + std::to_string(lineNumber);
    // Each line is read as a text of its own: a byte-order mark belongs
    // before the first alone.
    if (lineNumber > 1 && ByteOrderMarkLength(line) > 0) return where + " is not a line of a checksum file";
    ChecksumList parsed;
    try {
        parsed = ParseChecksumFile(line, names.Listing());
    } catch (const Refusal&) {
        return where + " is not a line of a checksum file";
    }
    for (const auto& entry : parsed.entries) {
        if (names.Same(entry.name, tally.fileName)) {
            if (tally.fileSeen) return where + " names the file a second time";
            tally.fileSeen = true;
            continue;
        }
        // Its recovery files check themselves.
        if (names.IsRecoveryName(entry.name, tally.fileName)) continue;
        const auto number = names.PieceNumber(entry.name, tally.fileName);
        if (!number) return where + " names " + Quoted(entry.name) + ", which is neither the file nor a piece of it";
        tally.numbers.push_back(*number);
    }
    return {};
}

// Empty when the pieces named make one run of numbers, as a split writes.
std::string CheckRun(Tally& tally)
{
    if (!tally.fileSeen) return "it has no line for the file itself";
    if (tally.numbers.empty()) return "it names none of the file's pieces";
    if (tally.numbers.size() > static_cast<std::size_t>(kMostPieces)) return "it names more pieces than a set can have";
    std::sort(tally.numbers.begin(), tally.numbers.end());
    for (std::size_t k = 1; k < tally.numbers.size(); ++k) {
        if (tally.numbers[k] == tally.numbers[k - 1])
            return "it names piece " + std::to_string(tally.numbers[k]) + " twice";
        if (tally.numbers[k] != tally.numbers[k - 1] + 1)
            return "its pieces skip from " + std::to_string(tally.numbers[k - 1]) + " to " +
                   std::to_string(tally.numbers[k]);
    }
    return {};
}

}  // namespace

std::optional<TemplateHeader> EarlierTemplateOf(const std::string& path, const std::string& name)
{
    if (!Present(name, path)) return std::nullopt;
    constexpr const char* kWhat = "the template";
    File file = File::OpenForReading(name);
    const auto size = file.OpenedStatus().size;
    if (size > kTemplateFixedSize + kLongestRecordedPath) RefuseForeign(name, path, kWhat, "it is too long for one");
    TemplateHeader header;
    try {
        header = ReadTemplate(file);
    } catch (const Refusal&) {
        RefuseForeign(name, path, kWhat, "it is not a template file");
    }
    if (size != kTemplateFixedSize + header.SourcePath.size() || header.PieceCount < 1 || header.FirstNumber < 0)
        RefuseForeign(name, path, kWhat, "it is not a template file");
    // The path as given, or another spelling of it that leads to the same
    // file. A template recording a file elsewhere may be the only one of a
    // set kept there, and is left alone.
    if (header.SourcePath != path) {
        const auto recorded = StatPath(header.SourcePath);
        const auto source = StatPath(path);
        if (!recorded || !source || !SameFile(*recorded, *source))
            RefuseForeign(name, path, kWhat, "it records " + Quoted(header.SourcePath));
    }
    return header;
}

std::optional<std::vector<std::int64_t>> EarlierChecksumFileOf(const std::string& path, const std::string& name)
{
    if (!Present(name, path)) return std::nullopt;
    constexpr const char* kWhat = "the checksum file";
    File file = File::OpenForReading(name);
    const auto size = file.OpenedStatus().size;
    if (size > (static_cast<std::size_t>(kMostPieces) + 3) * kLongestLine)
        RefuseForeign(name, path, kWhat, "it is too long for one");

    Tally tally;
    tally.fileName = FileNameOf(path);
    const ListedNames names(name);
    std::string chunk(kChunk, '\0');
    std::string line;
    std::size_t lineNumber = 0;
    std::uint64_t offset = 0;
    for (;;) {
        const std::size_t got = file.ReadAt(offset, chunk.data(), chunk.size());
        offset += got;
        for (std::size_t at = 0; at < got;) {
            const auto end = chunk.find('\n', at);
            const std::size_t stop = end == std::string::npos || end >= got ? got : end;
            line.append(chunk, at, stop - at);
            if (line.size() > kLongestLine)
                RefuseForeign(name, path, kWhat, "its line " + std::to_string(lineNumber + 1) + " is too long");
            at = stop;
            if (at == got) break;
            ++at;
            const std::string why = Take(line, ++lineNumber, names, tally);
            if (!why.empty()) RefuseForeign(name, path, kWhat, why);
            line.clear();
        }
        if (got < chunk.size()) break;
    }
    if (!line.empty()) {
        const std::string why = Take(line, ++lineNumber, names, tally);
        if (!why.empty()) RefuseForeign(name, path, kWhat, why);
    }
    const std::string why = CheckRun(tally);
    if (!why.empty()) RefuseForeign(name, path, kWhat, why);
    return tally.numbers;
}

void RequireEarlierRecoveryFilesOf(const std::string& path, std::int64_t count)
{
    constexpr const char* kWhat = "a recovery file";
    for (std::int64_t n = 0; count < 0 || n < count; ++n) {
        const std::string name = RecoveryName(path, n);
        if (!NameWithinLimits(name) || !Present(name, path)) {
            if (count < 0) return;
            continue;
        }
        const File file = File::OpenForReading(name);
        if (!StartsAsRecoveryFile(file)) RefuseForeign(name, path, kWhat, "it is not a recovery file");
        RecoveryHeader header;
        try {
            header = ReadRecoveryHeader(file);
        } catch (const Refusal&) {
            continue;  // one of ours, damaged: the new set's replaces it
        }
        if (header.sourcePath != path) {
            const auto recorded = StatPath(header.sourcePath);
            const auto source = StatPath(path);
            if (!recorded || !source || !SameFile(*recorded, *source))
                RefuseForeign(name, path, kWhat, "it records " + Quoted(header.sourcePath));
        }
    }
}

EarlierSet::EarlierSet(const std::string& path, bool checksumFile, bool recoveryFiles)
    : path_(path), template_(EarlierTemplateOf(path, TemplateName(path)))
{
    if (checksumFile) listed_ = EarlierChecksumFileOf(path, ChecksumName(path));
    if (recoveryFiles) RequireEarlierRecoveryFilesOf(path);
}

bool EarlierSet::IsEarlierPiece(std::int64_t number) const
{
    if (!template_ && !listed_) return false;
    if (template_ && (number < template_->FirstNumber || number >= template_->FirstNumber + template_->PieceCount))
        return false;
    return !listed_ || std::binary_search(listed_->begin(), listed_->end(), number);
}

void EarlierSet::RequireReplaceablePiece(std::int64_t number) const
{
    const std::string name = PieceName(path_, number);
    if (!Present(name, path_) || IsEarlierPiece(number)) return;
    std::string why = "no template or checksum file of one names it";
    if (template_)
        why = "the earlier template counts its pieces from " +
              Quoted(FileNameOf(PieceName(path_, template_->FirstNumber))) + " to " +
              Quoted(FileNameOf(PieceName(path_, template_->FirstNumber + template_->PieceCount - 1)));
    else if (listed_)
        why = "the earlier checksum file does not list it";
    RefuseForeign(name, path_, "a piece", why);
}

std::vector<std::string> EarlierSet::Leftovers(std::int32_t first, std::int64_t count, bool newChecksumFile,
                                               std::size_t recoveryFiles) const
{
    std::vector<std::string> names;
    // Pieces beyond the new set's would be taken for part of it: copied
    // with it, room taken on a stick. Only the earlier set's own go.
    auto beyond = [&](std::int64_t number) {
        if ((number < first || number >= first + count) && IsEarlierPiece(number)) {
            const std::string name = PieceName(path_, number);
            if (Present(name, path_)) names.push_back(name);
        }
    };
    if (template_) {
        for (std::int64_t n = template_->FirstNumber; n < template_->FirstNumber + template_->PieceCount; ++n)
            beyond(n);
    } else if (listed_) {
        for (const auto n : *listed_) beyond(n);
    }
    // An earlier checksum file would vouch for pieces that are gone.
    if (listed_ && !newChecksumFile) names.push_back(ChecksumName(path_));
    // A set's recovery files are numbered from 0 without gaps; one left out
    // of such a run could only be taken for another split's, and is never
    // used. Under those names only files that are recovery files go.
    for (auto n = static_cast<std::int64_t>(recoveryFiles);; ++n) {
        const std::string name = RecoveryName(path_, n);
        int error = 0;
        if (!NameWithinLimits(name) || !StatPath(name, &error)) {
            if (error == 0 || error == ENOENT) break;
            throw SystemError("examine", name, error);
        }
        if (StartsAsRecoveryFile(File::OpenForReading(name))) names.push_back(name);
    }
    return names;
}

}  // namespace quorvel
