#include "file_names.h"
#include "file_system.h"
#include "hashing_copy.h"
#include "little_endian.h"
#include "module1.h"
#include "piece_format.h"
#include "piece_set.h"
#include "progress_meter.h"
#include "recovery/recovery_verdict.h"
#include "recovery/set_description.h"
#include "reporting_failure.h"
#include "set_checksums.h"
#include "work_sharing.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace quorvel::Module1 {

namespace {

// What one piece file turned out to be.
struct PieceCheck {
    std::optional<std::string> problem;
    bool present = false;
    std::uint64_t fileSize = 0;
    std::uint32_t dataBytes = 0;  // from a sound header only
    bool sound = false;
    bool missing = false;
};

// Piece k's name, made when needed: a set of many pieces keeps no name
// for each.
struct PieceNames {
    const std::string& base;
    std::int64_t firstNumber;
    std::string operator()(std::size_t k) const { return PieceName(base, firstNumber + static_cast<std::int64_t>(k)); }
};

PieceCheck CheckStructure(const std::string& name)
{
    PieceCheck check{std::nullopt};
    File file;
    try {
        file = File::OpenForReading(name);
    } catch (const std::runtime_error& error) {
        check.problem = ErrorNumber(error) == ENOENT ? Quoted(name) + ": missing" : std::string(error.what());
        check.missing = ErrorNumber(error) == ENOENT;
        return check;
    }
    check.present = true;
    check.fileSize = static_cast<std::uint64_t>(file.OpenedStatus().st_size);
    PieceHeader header;
    try {
        check.problem = PieceStructureProblem(file, header);
    } catch (const std::runtime_error& error) {
        check.problem = error.what();
    }
    if (check.problem) return check;
    check.dataBytes = header.ElementCount;
    check.sound = true;
    return check;
}

// The place to check: the set a glue would use (whose structure is then
// known to be sound: `whole` gets it, with its pieces still open where there
// are few enough to hold), or, when no place holds a whole set, the one that
// holds the most pieces.
std::string ChooseBase(const TemplateHeader& header, const std::string& templatePath, ProgressMeter& meter,
                       std::optional<PieceSet>& whole)
{
    try {
        whole = FindPieceSet(header, templatePath, PreferBesideTemplate, meter);
        return whole->base;
    } catch (const Stopped&) {
        throw;
    } catch (const std::runtime_error&) {
    }
    return BaseWithMostPieces(header, templatePath, [&meter] { meter.CheckStop(); });
}

// Consecutive missing pieces as one line: a set whose pieces are all gone
// gets one line, not thousands.
void ReportProblems(const std::vector<PieceCheck>& checks, const PieceNames& names, VerifyReport& report)
{
    for (std::size_t k = 0; k < checks.size(); ++k) {
        if (!checks[k].problem) continue;
        std::size_t last = k;
        while (checks[k].missing && last + 1 < checks.size() && checks[last + 1].missing) ++last;
        if (last == k) {
            report.problems.push_back(*checks[k].problem);
        } else {
            report.problems.push_back(Quoted(names(k)) + " to " + Quoted(names(last)) + ": missing (" +
                                      std::to_string(last - k + 1) + " pieces)");
            k = last;
        }
    }
}

// Hashes piece k, the file held open since its check or opened again.
// The header is decoded from the very bytes hashed: one changed since the
// structure was checked would make the digest vouch for lengths that were
// never checked.
Digest HashPiece(const PieceCheck& check, const std::string& name, PieceSet* whole, std::size_t k, HashingCopy& hasher, ProgressMeter& meter)
{
    const std::string changed = Quoted(name) + ": it was changed while the set was being checked";
    File reopened;
    bool heldOpen = false;
    const File& file = whole ? OpenForHashing(*whole, k, heldOpen) : (reopened = File::OpenForReading(name));
    // A file held open since its check may have changed size since; one
    // byte more than the size checked is asked for, so that a piece that
    // grew is seen without another call.
    const std::uint64_t size = heldOpen ? check.fileSize : static_cast<std::uint64_t>(file.OpenedStatus().st_size);
    PieceHeaderBytes headerBytes{};
    std::size_t got = 0;
    if (size < kWholeFileLimit) {
        // A small piece (most, in a set of many) takes one read.
        if (!hasher.ReadAndHashWhole(file, static_cast<std::size_t>(size), heldOpen)) throw Refusal(changed);
        got = std::min<std::size_t>(size, headerBytes.size());
        std::copy(hasher.buffer.begin(), hasher.buffer.begin() + static_cast<long>(got), headerBytes.begin());
        meter.Advance(size);
    } else {
        if (heldOpen && static_cast<std::uint64_t>(file.Status().st_size) != size) throw Refusal(changed);
        got = file.ReadAt(0, headerBytes.data(), headerBytes.size());
        hasher.hasher.Update(headerBytes.data(), got);
        meter.Advance(got);
    }
    if (check.sound && (got != headerBytes.size() || DecodePieceHeader(headerBytes).ElementCount != check.dataBytes))
        throw Refusal(changed);
    if (size >= kWholeFileLimit) hasher.Copy(file, got, size - got, nullptr, 0, meter);
    if (whole) ReleasePiece(*whole, k);
    return hasher.hasher.Final();
}

// Marks in `lost` the pieces that do not match; false when the checksum
// file could not be used. `whole` is the set when it was found whole.
bool CheckSums(const std::string& sumsPath, const std::string& base, const TemplateHeader& header,
               std::vector<PieceCheck>& checks, const PieceNames& names, PieceSet* whole, std::uint64_t dataBytes, bool allSound,
               VerifyReport& report, ProgressMeter& meter, std::vector<char>& lost)
{
    meter.CheckStop();
    SetChecksums sums;
    try {
        sums = LoadSetChecksums(sumsPath, base, header);
    } catch (const std::runtime_error& error) {
        report.problems.push_back(error.what());
        return false;
    }
    std::uint64_t total = 0;
    for (const auto& check : checks) total += check.fileSize;
    meter.StartPhase(Phase::Verifying, total);
    const unsigned threads = ThreadsFor(total);
    std::vector<HashingCopy> hashers(threads);
    // Only the pieces that fail take room, in whatever order they failed.
    std::vector<std::pair<std::size_t, std::string>> found;
    std::mutex foundMutex;
    auto add = [&](std::size_t k, std::string problem) {
        std::lock_guard lock(foundMutex);
        found.emplace_back(k, std::move(problem));
    };
    const auto count = static_cast<std::int64_t>(checks.size());
    const std::int64_t perTask = FilesPerTask(checks.front().fileSize);
    ShareWork((count + perTask - 1) / perTask, threads, [&](std::int64_t task, unsigned worker) {
        meter.CheckStop();
        for (std::int64_t job = task * perTask; job < std::min(count, (task + 1) * perTask); ++job) {
            const auto k = static_cast<std::size_t>(job);
            if (!checks[k].present) continue;
            // A stop is heard before each file is opened.
            if (!whole || !whole->pieces[k].file) meter.CheckStop();
            try {
                const std::string name = names(k);
                if (HashPiece(checks[k], name, whole, k, hashers[worker], meter) != sums.pieceDigest[k])
                    add(k, Quoted(name) + ": does not match " + sums.Where(k));
            } catch (const Stopped&) {
                hashers[worker].hasher.Final();
                throw;
            } catch (const std::runtime_error& error) {
                hashers[worker].hasher.Final();
                add(k, error.what());
            }
        }
    });
    meter.Finish();
    std::sort(found.begin(), found.end());
    for (auto& [k, problem] : found) {
        lost[k] = 1;
        report.problems.push_back(std::move(problem));
    }
    if (allSound && sums.length && *sums.length != dataBytes)
        report.problems.push_back("The pieces hold " + std::to_string(dataBytes) + " data bytes in all, but " +
                                  Quoted(sumsPath) + " records " + std::to_string(*sums.length));
    return true;
}

void Verify(const std::string& templatePath, VerifyReport& report, const Progress& progress)
{
    ProgressMeter meter(progress, 0, "The check was stopped before it finished", Phase::ReadingHeaders);
    const TemplateHeader header = ReadSetDescription(templatePath);
    std::optional<PieceSet> whole;
    const std::string base = ChooseBase(header, templatePath, meter, whole);
    report.pieces = header.PieceCount;

    // A whole set was checked piece by piece as it was found; only a set
    // with pieces missing or damaged is gone through again for the report.
    meter.StartPhase(Phase::ReadingHeaders, static_cast<std::uint64_t>(header.PieceCount));
    const PieceNames names{base, header.FirstNumber};
    std::vector<PieceCheck> checks;
    for (std::int64_t k = 0; k < header.PieceCount; ++k) {
        if (!whole) {
            meter.CheckStop();
            checks.push_back(CheckStructure(names(static_cast<std::size_t>(k))));
        } else {
            const std::uint32_t size = whole->pieces[static_cast<std::size_t>(k)].size;
            checks.push_back({std::nullopt, true, std::uint64_t{size} + kPieceOverhead, size, true});
        }
        meter.Advance(1);
    }
    ReportProblems(checks, names, report);

    // Every piece but the last holds the piece size; the last, the rest.
    const std::uint32_t pieceSize = checks.front().sound ? checks.front().dataBytes : 0;
    bool allSound = true;
    std::uint64_t dataBytes = 0;
    for (std::size_t k = 0; k < checks.size(); ++k) {
        const PieceCheck& check = checks[k];
        allSound = allSound && check.sound;
        dataBytes += check.dataBytes;
        if (!check.sound || !checks.front().sound || k == 0) continue;
        const bool last = k + 1 == checks.size();
        if ((!last && check.dataBytes != pieceSize) || (last && check.dataBytes > pieceSize))
            report.problems.push_back(Quoted(names(k)) + ": it holds " + std::to_string(check.dataBytes) +
                                      " data bytes, where the first piece holds " + std::to_string(pieceSize));
    }
    if (allSound)
        if (const auto problem = RecordedLengthProblem(dataBytes, header, templatePath))
            report.problems.push_back(*problem);

    meter.CheckStop();
    std::vector<char> lost(checks.size(), 0);
    for (std::size_t k = 0; k < checks.size(); ++k) lost[k] = checks[k].problem.has_value();
    bool hashed = false;
    if (const auto sumsPath = FindChecksumFile(base, header, templatePath)) {
        report.checksumFile = *sumsPath;
        hashed = CheckSums(*sumsPath, base, header, checks, names, whole ? &*whole : nullptr, dataBytes, allSound, report,
                           meter, lost);
    } else {
        report.noChecksumReason = NoChecksumFileReason(base);
    }
    AssessRecovery(header, templatePath, base, lost, hashed, report, meter);
    meter.Finish();
}

}  // namespace

bool VerifySet(const std::string& TemplatePath, VerifyReport& report, std::string& FailureText,
               const Progress& progress)
{
    report = VerifyReport{};
    return ReportingFailure(FailureText, [&] { Verify(TemplatePath, report, progress); }) && report.problems.empty();
}

std::string VerifyVerdict(const VerifyReport& report)
{
    const std::string pieces = std::to_string(report.pieces) + (report.pieces == 1 ? " piece" : " pieces");
    if (report.problems.empty() && !report.checksumFile.empty())
        return "The set is whole and unchanged since its split: its " + pieces + " match " +
               Quoted(report.checksumFile);
    const std::string why =
        report.noChecksumReason.empty() ? "" : " (no checksum file: " + report.noChecksumReason + ")";
    if (report.problems.empty())
        return "The set's " + pieces + " are all there and sound; no checksums were available" + why +
               ", so only their "
               "structure and lengths were checked";
    const std::string found =
        std::to_string(report.problems.size()) + (report.problems.size() == 1 ? " problem" : " problems") + " found";
    if (report.hasRecovery)
        return report.repairable        ? "The set is damaged but can be repaired: " + found + ". " + report.repair
               : report.foldersInTheWay ? "The set is damaged: " + found + ". " + report.repair
                                        : "The set is damaged beyond repair: " + found + ". " + report.repair;
    return "The set is damaged: " + found +
           (report.checksumFile.empty()
                ? " (no checksums were available" + why + ", so only structure and lengths were checked)"
                : "");
}

}  // namespace quorvel::Module1
