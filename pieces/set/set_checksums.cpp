#include "set/set_checksums.h"

#include "base/hashing_copy.h"
#include "base/reporting_failure.h"
#include "base/work_sharing.h"
#include "base/write_behind.h"
#include "formats/checksum_file.h"
#include "formats/file_names.h"
#include "formats/piece_format.h"
#include "formats/recovery_format.h"
#include "os/errors.h"
#include "set/listed_names.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <system_error>

namespace quorvel {

namespace {

// Checked pieces waiting for the writing thread besides the one it writes:
// each holds a piece in memory, and one is enough that no hashing thread
// waits while the writing thread goes from one piece to the next.
constexpr std::size_t kQueuedWrites = 1;

}  // namespace

// A set of 32,767 pieces with the longest names needs about 11 MB.
constexpr std::size_t kLargestChecksumFile = 32u << 20;

std::string ReadChecksumFileText(const std::string& path)
{
    File file = File::OpenForReading(path);
    const auto size = file.OpenedStatus().size;
    if (size > kLargestChecksumFile)
        throw Refusal(Quoted(path) + " is too large (" + std::to_string(size) + " bytes) to be a checksum file");
    std::string text(static_cast<std::size_t>(size), '\0');
    text.resize(file.ReadAt(0, text.data(), text.size()));
    file.Close();
    return text;
}

std::optional<Digest> SetChecksums::Identity() const
{
    if (!length) return std::nullopt;
    return SetIdentity(pieceDigest, FromHex(sourceHex), *length);
}

std::optional<std::vector<std::string>> SetChecksums::RecoveryDigests(const std::string& base) const
{
    std::vector<std::string> hex(recoveryFiles.size());
    for (const auto& entry : recoveryFiles) {
        std::size_t f = 0;
        while (f < hex.size() && FileNameOf(RecoveryName(base, static_cast<std::int64_t>(f))) != entry.name) ++f;
        if (f == hex.size() || !hex[f].empty()) return std::nullopt;
        hex[f] = entry.hex;
    }
    return hex;
}

std::string SetChecksums::Where(std::size_t piece) const
{
    return "line " + std::to_string(pieceLine[piece]) + " of " + Quoted(file);
}

SetChecksums LoadSetChecksums(const std::string& path, const std::string& base, const TemplateHeader& header)
{
    const std::string howToGoOn = "; the pieces cannot be checked against it";
    const std::string stale = Quoted(path) + " does not belong to this set (it is stale, or from another split): ";
    const std::string sourceName = FileNameOf(base);
    const auto count = static_cast<std::size_t>(header.PieceCount);

    // Each line is matched to its piece by number as it is read, so that
    // nothing but a digest and a line number is kept per piece.
    SetChecksums sums;
    sums.file = path;
    sums.pieceDigest.assign(count, Digest{});
    sums.pieceLine.assign(count, 0);
    std::size_t sourceLine = 0;
    std::optional<ChecksumEntry> foreign;  // the first line naming another file
    const ListedNames names(path);
    auto pieceIndex = [&](const std::string& name) -> std::optional<std::size_t> {
        const auto number = names.PieceNumber(name, sourceName);
        if (!number) return std::nullopt;
        const std::int64_t k = *number - header.FirstNumber;
        if (k < 0 || k >= header.PieceCount) return std::nullopt;
        return static_cast<std::size_t>(k);
    };
    try {
        ReadChecksumLines(
            ReadChecksumFileText(path), path,
            [&](ChecksumEntry&& entry) {
                std::size_t* line = nullptr;
                if (const auto k = pieceIndex(entry.name)) {
                    line = &sums.pieceLine[*k];
                    if (*line == 0) sums.pieceDigest[*k] = FromHex(entry.hex);
                } else if (names.Same(entry.name, sourceName)) {
                    line = &sourceLine;
                    if (*line == 0) sums.sourceHex = entry.hex;
                } else {
                    // The set's recovery files check themselves; their lines
                    // say which the set must have.
                    if (names.IsRecoveryName(entry.name, sourceName))
                        sums.recoveryFiles.push_back(std::move(entry));
                    else if (!foreign)
                        foreign = std::move(entry);
                    return;
                }
                if (*line != 0) throw Refusal(NamedAgain(path, entry.name, entry.line, *line));
                *line = entry.line;
            },
            sums.length);
    } catch (const std::runtime_error&) {
        // A failure to read it keeps its errno and path.
        RethrowAdding(howToGoOn);
    }

    for (std::size_t k = 0; k < count; ++k)
        if (sums.pieceLine[k] == 0)
            throw Refusal(stale + "it has no line for " +
                          Quoted(FileNameOf(PieceName(base, header.FirstNumber + static_cast<std::int64_t>(k)))) +
                          howToGoOn);
    if (sourceLine == 0) throw Refusal(stale + "it has no line for " + Quoted(sourceName) + howToGoOn);
    if (foreign)
        throw Refusal(stale + "line " + std::to_string(foreign->line) + " names " + Quoted(foreign->name) +
                      ", which the template does not" + howToGoOn);
    return sums;
}

std::vector<PieceVerdict> CheckAgainstChecksums(PieceSet& set, const SetChecksums& expected, ProgressMeter& meter,
                                                const File* output)
{
    std::vector<std::uint64_t> offsets;
    std::uint64_t bytes = 0;
    for (const auto& piece : set.pieces) {
        offsets.push_back(bytes);
        bytes += piece.size;
    }
    const unsigned threads = ThreadsFor(bytes);
    std::vector<HashingCopy> hashers(threads);
    std::mutex writeLock;
    for (auto& hasher : hashers) hasher.writeLock = &writeLock;
    // With a core to spare, a thread of its own writes each checked piece
    // while the others hash the next ones. Without one it would only take
    // its share of the cores the hashing needs, and the hashing threads
    // would wait for it. A small set stays on one thread, its calls in the
    // same order every time.
    std::optional<WriteBehind> behind;
    if (output && threads > 1 && CoreToSpare(threads)) {
        try {
            behind.emplace(*output, kQueuedWrites);
            for (auto& hasher : hashers) hasher.behind = &*behind;
        } catch (const std::system_error&) {
            // No thread to be had: each hashing thread writes.
        }
    }
    std::vector<PieceVerdict> verdicts(set.pieces.size());
    // Small pieces go a few to a task, so that handing them out costs nothing
    // beside their hashing.
    const auto count = static_cast<std::int64_t>(set.pieces.size());
    const std::int64_t perTask = FilesPerTask(kPieceOverhead + (set.pieces.empty() ? 0 : set.pieces.front().size));
    ShareWork((count + perTask - 1) / perTask, threads, [&](std::int64_t task, unsigned worker) {
        meter.CheckStop();
        for (std::int64_t k = task * perTask; k < std::min(count, (task + 1) * perTask); ++k) {
            const auto i = static_cast<std::size_t>(k);
            // A stop is heard before each file is opened.
            if (!set.pieces[i].file) meter.CheckStop();
            const PieceExpectation expectation{set.Path(i), set.pieces[i].size, true, &expected.pieceDigest[i],
                                               expected.Where(i)};
            bool heldOpen = false;
            const File* file = nullptr;
            try {
                file = &OpenForHashing(set, i, heldOpen);
            } catch (const std::runtime_error& error) {
                if (IsTooManyOpen(ErrorNumber(error))) throw;
                verdicts[i] = PieceFailure(expectation.name, error);
                continue;
            }
            verdicts[i] =
                CheckPiece(*file, heldOpen, expectation, hashers[worker], meter, PieceOutput{output, offsets[i]});
            ReleasePiece(set, i);
        }
    });
    // Written before the verdicts go out: a rebuilding reads the sound
    // pieces back from the output.
    if (behind) behind->Finish();
    return verdicts;
}

std::vector<std::size_t> Unsound(const std::vector<PieceVerdict>& verdicts)
{
    std::vector<std::size_t> unsound;
    for (std::size_t i = 0; i < verdicts.size(); ++i)
        if (!verdicts[i].Sound()) unsound.push_back(i);
    return unsound;
}

bool NoPieceMatches(const std::vector<PieceVerdict>& verdicts)
{
    const bool anyCompared = std::any_of(verdicts.begin(), verdicts.end(),
                                         [](const PieceVerdict& v) { return v.fault == PieceFault::Damaged; });
    return anyCompared &&
           std::none_of(verdicts.begin(), verdicts.end(), [](const PieceVerdict& v) { return v.Sound(); });
}

std::string AnotherSplitsSideFiles(const std::string& checksumFile, const std::vector<std::string>& recoveryFiles)
{
    std::string said = "No piece of the set matches " + Quoted(checksumFile) + ", so it is another split's file";
    if (!recoveryFiles.empty()) {
        said += " (as ";
        for (std::size_t i = 0; i < recoveryFiles.size(); ++i)
            said += (i == 0 ? "" : i + 1 == recoveryFiles.size() ? " and " : ", ") + Quoted(recoveryFiles[i]);
        said += recoveryFiles.size() == 1 ? " is, which agrees with it)" : " are, which agree with it)";
    }
    return said + ", unless every piece of this set is damaged";
}

std::string AnotherSplitsWayOn()
{
    return "if they are another split's, move them away from the set, and it glues checked by its pieces' "
           "structure alone; if they are this set's, find sound copies of its pieces";
}

std::vector<std::uint64_t> Fingerprints(const std::vector<PieceVerdict>& verdicts)
{
    std::vector<std::uint64_t> fingerprints;
    fingerprints.reserve(verdicts.size());
    for (const auto& verdict : verdicts) fingerprints.push_back(verdict.fingerprint);
    return fingerprints;
}

}  // namespace quorvel
