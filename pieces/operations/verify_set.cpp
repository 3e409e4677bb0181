#include "base/hashing_copy.h"
#include "base/progress_meter.h"
#include "base/reporting_failure.h"
#include "base/work_sharing.h"
#include "formats/file_names.h"
#include "formats/little_endian.h"
#include "formats/piece_format.h"
#include "module1.h"
#include "os/file_system.h"
#include "recovery/recovery_verdict.h"
#include "recovery/set_resolution.h"
#include "set/piece_set.h"
#include "set/set_checksums.h"
#include "set/set_description.h"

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
    check.fileSize = file.OpenedStatus().size;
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
Digest HashPiece(const PieceCheck& check, const std::string& name, PieceSet* whole, std::size_t k, HashingCopy& hasher,
                 ProgressMeter& meter)
{
    const std::string changed = Quoted(name) + ": it was changed while the set was being checked";
    File reopened;
    bool heldOpen = false;
    const File& file = whole ? OpenForHashing(*whole, k, heldOpen) : (reopened = File::OpenForReading(name));
    // A file held open since its check may have changed size since; one
    // byte more than the size checked is asked for, so that a piece that
    // grew is seen without another call.
    const std::uint64_t size = heldOpen ? check.fileSize : file.OpenedStatus().size;
    PieceHeaderBytes headerBytes{};
    std::size_t got = 0;
    if (size < kWholeFileLimit) {
        // A small piece (most, in a set of many) takes one read.
        if (!hasher.ReadAndHashWhole(file, static_cast<std::size_t>(size), heldOpen)) throw Refusal(changed);
        got = std::min<std::size_t>(size, headerBytes.size());
        std::copy(hasher.buffer.begin(), hasher.buffer.begin() + static_cast<long>(got), headerBytes.begin());
        meter.Advance(size);
    } else {
        if (heldOpen && file.Status().size != size) throw Refusal(changed);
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

// What hashing the pieces against the checksum file found.
struct SumsOutcome {
    std::optional<std::string> unusable;  // why the checksum file could not be used
    // Only the pieces that fail take room, in whatever order they failed.
    std::vector<std::pair<std::size_t, std::string>> found;
    std::optional<std::uint64_t> length;  // the split file's length, as recorded there
};

// Loads the checksum file for the set at `base`; what is wrong with it goes
// into `outcome`.
std::optional<SetChecksums> LoadSums(const std::string& sumsPath, const std::string& base, const TemplateHeader& header,
                                     SumsOutcome& outcome)
{
    try {
        SetChecksums sums = LoadSetChecksums(sumsPath, base, header);
        outcome.length = sums.length;
        return sums;
    } catch (const std::runtime_error& error) {
        outcome.unusable = error.what();
        return std::nullopt;
    }
}

// Hashes every present piece against the checksum file. `whole` is the set
// when it was found whole.
SumsOutcome HashPieces(const std::string& sumsPath, const std::string& base, const TemplateHeader& header,
                       std::vector<PieceCheck>& checks, const PieceNames& names, PieceSet* whole, ProgressMeter& meter)
{
    meter.CheckStop();
    SumsOutcome outcome;
    const auto sums = LoadSums(sumsPath, base, header, outcome);
    if (!sums) return outcome;
    std::uint64_t total = 0;
    for (const auto& check : checks) total += check.fileSize;
    meter.StartPhase(Phase::Verifying, total);
    const unsigned threads = ThreadsFor(total);
    std::vector<HashingCopy> hashers(threads);
    std::mutex foundMutex;
    auto add = [&](std::size_t k, std::string problem) {
        std::lock_guard lock(foundMutex);
        outcome.found.emplace_back(k, std::move(problem));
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
                if (HashPiece(checks[k], name, whole, k, hashers[worker], meter) != sums->pieceDigest[k])
                    add(k, Quoted(name) + ": does not match " + sums->Where(k));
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
    return outcome;
}

// Reports what the hashing found, marking in `lost` the pieces that do not
// match; false when the checksum file could not be used.
bool ReportSums(SumsOutcome& outcome, const std::string& sumsPath, std::uint64_t dataBytes, bool allSound,
                VerifyReport& report, std::vector<char>& lost)
{
    if (outcome.unusable) {
        report.problems.push_back(*outcome.unusable);
        return false;
    }
    std::sort(outcome.found.begin(), outcome.found.end());
    for (auto& [k, problem] : outcome.found) {
        lost[k] = 1;
        report.problems.push_back(std::move(problem));
    }
    if (allSound && outcome.length && *outcome.length != dataBytes)
        report.problems.push_back("The pieces hold " + std::to_string(dataBytes) + " data bytes in all, but " +
                                  Quoted(sumsPath) + " records " + std::to_string(*outcome.length));
    return true;
}

// Piece k checked and hashed with one opening, its structure read from the
// very bytes hashed; what is wrong goes into `check` (its structure, as
// CheckStructure words it) or is returned (its digest, as HashPieces words
// it).
// A small piece's bytes are added to `read`, for the caller to count.
std::optional<std::string> CheckAndHashPiece(const std::string& name, const SetChecksums* sums, std::size_t k,
                                             HashingCopy& hasher, PieceCheck& check, ProgressMeter& meter,
                                             std::uint64_t& read)
{
    File file;
    try {
        file = File::OpenForReading(name);
    } catch (const std::runtime_error& error) {
        check.missing = ErrorNumber(error) == ENOENT;
        check.problem = check.missing ? Quoted(name) + ": missing" : std::string(error.what());
        return std::nullopt;
    }
    check.present = true;
    check.fileSize = file.OpenedStatus().size;
    PieceHeader header;
    std::optional<std::string> mismatch;
    try {
        if (sums && check.fileSize < kWholeFileLimit) {
            // A small piece (most, in a set of many) takes one read.
            const auto size = static_cast<std::size_t>(check.fileSize);
            if (!hasher.ReadAndHashWhole(file, size)) {
                hasher.hasher.Final();
                throw Refusal(Quoted(name) + ": it was changed while the set was being checked");
            }
            check.problem = PieceStructureProblem(name, hasher.buffer.data(), size, header);
            read += size;
        } else {
            check.problem = PieceStructureProblem(file, header);
            if (sums) {
                // The header is hashed from the bytes read now, and must give
                // the length just checked.
                PieceHeaderBytes headerBytes{};
                const std::size_t got = file.ReadAt(0, headerBytes.data(), headerBytes.size());
                hasher.hasher.Update(headerBytes.data(), got);
                if (!check.problem && DecodePieceHeader(headerBytes).ElementCount != header.ElementCount) {
                    hasher.hasher.Final();
                    throw Refusal(Quoted(name) + ": it was changed while the set was being checked");
                }
                hasher.Copy(file, got, check.fileSize - got, nullptr, 0, meter);
            }
        }
    } catch (const std::runtime_error& error) {
        hasher.hasher.Final();
        if (!check.problem) check.problem = error.what();
        return std::nullopt;
    }
    if (!check.problem) {
        check.dataBytes = header.ElementCount;
        check.sound = true;
    }
    if (sums && hasher.hasher.Final() != sums->pieceDigest[k])
        mismatch = Quoted(name) + ": does not match " + sums->Where(k);
    return mismatch;
}

// A set of more pieces than this process may hold open would have each
// piece opened twice, for its check and for its hashing: when only one
// place holds the set's first piece, each is opened once instead, its
// check and its hashing in one task. Gives what the two would have found,
// or nothing when the set proves not whole and more than one place might
// hold it, which is then decided as usual.
bool CheckedInOnePass(const TemplateHeader& header, const std::string& templatePath, ProgressMeter& meter,
                      std::string& base, std::vector<PieceCheck>& checks, std::optional<std::string>& sumsPath,
                      SumsOutcome& outcome)
{
    const auto count = static_cast<std::size_t>(header.PieceCount);
    if (CanHoldOpen(count)) return false;
    const auto bases = CandidateBases(header, templatePath);
    std::optional<FileStatus> first;
    for (const auto& candidate : bases) {
        meter.CheckStop();
        const auto found = StatPath(PieceName(candidate, header.FirstNumber));
        if (!found) continue;
        // One place named twice (through a link, say) is one place.
        if (first && !SameFile(*first, *found)) return false;
        if (!first) base = candidate;
        first = found;
    }
    if (!first) return false;

    const PieceNames names{base, header.FirstNumber};
    sumsPath = FindChecksumFile(base, header, templatePath);
    std::optional<SetChecksums> sums;
    if (sumsPath) sums = LoadSums(*sumsPath, base, header, outcome);
    meter.StartPhase(Phase::Verifying, first->size * count);
    checks.assign(count, PieceCheck{std::nullopt});
    const unsigned threads = ThreadsForFiles(header.PieceCount);
    std::vector<HashingCopy> hashers(threads);
    std::mutex foundMutex;
    const auto total = static_cast<std::int64_t>(count);
    const std::int64_t perTask = FilesPerTask(first->size);
    ShareWork((total + perTask - 1) / perTask, threads, [&](std::int64_t task, unsigned worker) {
        std::uint64_t read = 0;
        for (std::int64_t job = task * perTask; job < std::min(total, (task + 1) * perTask); ++job) {
            const auto k = static_cast<std::size_t>(job);
            // A stop is heard before each file is opened.
            meter.CheckStop();
            auto mismatch =
                CheckAndHashPiece(names(k), sums ? &*sums : nullptr, k, hashers[worker], checks[k], meter, read);
            if (mismatch) {
                std::lock_guard lock(foundMutex);
                outcome.found.emplace_back(k, std::move(*mismatch));
            }
        }
        meter.Advance(read);
    });
    meter.Finish();
    const bool allSound =
        std::all_of(checks.begin(), checks.end(), [](const PieceCheck& check) { return check.sound; });
    return allSound || bases.size() == 1;
}

void Verify(const std::string& namedPath, VerifyReport& report, const Progress& progress)
{
    ProgressMeter meter(progress, 0, "The check was stopped before it finished", Phase::ReadingHeaders);
    const ResolvedSet resolved = ResolveSet(namedPath, meter);
    const TemplateHeader header = resolved.Lookup();
    const std::string templatePath = resolved.LookupPath();
    report.pieces = header.PieceCount;
    std::string base;
    std::vector<PieceCheck> checks;
    std::optional<std::string> sumsPath;
    SumsOutcome hashed;
    std::optional<PieceSet> whole;
    const bool onePass = CheckedInOnePass(header, templatePath, meter, base, checks, sumsPath, hashed);
    if (!onePass) {
        checks.clear();
        hashed = SumsOutcome{};
        base = ChooseBase(header, templatePath, meter, whole);
        // A whole set was checked piece by piece as it was found; only a set
        // with pieces missing or damaged is gone through again for the
        // report.
        meter.StartPhase(Phase::ReadingHeaders, static_cast<std::uint64_t>(header.PieceCount));
        for (std::int64_t k = 0; k < header.PieceCount; ++k) {
            if (!whole) {
                meter.CheckStop();
                checks.push_back(CheckStructure(PieceName(base, header.FirstNumber + k)));
            } else {
                const std::uint32_t size = whole->pieces[static_cast<std::size_t>(k)].size;
                checks.push_back({std::nullopt, true, std::uint64_t{size} + kPieceOverhead, size, true});
            }
            meter.Advance(1);
        }
    }
    const PieceNames names{base, header.FirstNumber};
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
        if (const auto problem = RecordedLengthProblem(dataBytes, header, namedPath))
            report.problems.push_back(*problem);

    meter.CheckStop();
    std::vector<char> lost(checks.size(), 0);
    for (std::size_t k = 0; k < checks.size(); ++k) lost[k] = checks[k].problem.has_value();
    bool checkedSums = false;
    if (!onePass) sumsPath = FindChecksumFile(base, header, templatePath);
    // A damaged checksum file checks nothing; the recovery data does.
    if (resolved.checksumFileDamaged) sumsPath.reset();
    if (sumsPath) {
        report.checksumFile = *sumsPath;
        if (!onePass) hashed = HashPieces(*sumsPath, base, header, checks, names, whole ? &*whole : nullptr, meter);
        checkedSums = ReportSums(hashed, *sumsPath, dataBytes, allSound, report, lost);
    } else {
        report.noChecksumReason = NoChecksumFileReason(base);
    }
    report.problems.insert(report.problems.end(), resolved.problems.begin(), resolved.problems.end());
    AssessRecovery(resolved, base, lost, checkedSums, report, meter);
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
