#include "base/hashing_copy.h"
#include "base/progress_meter.h"
#include "base/reporting_failure.h"
#include "base/work_sharing.h"
#include "formats/file_names.h"
#include "formats/piece_format.h"
#include "operations.h"
#include "os/file_system.h"
#include "recovery/recovering_glue.h"
#include "recovery/recovery_verdict.h"
#include "set/piece_set.h"
#include "set/set_checksums.h"
#include "set/set_description.h"
#include "set/set_resolution.h"
#include "set/split_commit.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace quorvel::Module1 {

namespace {

// Piece k's name, made when needed: a set of many pieces keeps no name
// for each.
struct PieceNames {
    const std::string& base;
    std::int64_t firstNumber;
    std::string operator()(std::size_t k) const { return PieceName(base, firstNumber + static_cast<std::int64_t>(k)); }
};

// The place to check: the set a glue would use (whose structure is then
// known to be sound: `whole` gets it, with its pieces still open where there
// are few enough to hold), or, when no place holds a whole set, the one that
// holds the most pieces.
std::string ChooseBase(const ResolvedSet& resolved, ProgressMeter& meter, std::optional<PieceSet>& whole)
{
    try {
        whole = resolved.FindPieces(meter);
        return whole->base;
    } catch (const std::runtime_error&) {
    }
    return resolved.MostPiecesPlace([&meter] { meter.CheckStop(); });
}

// Finding a set of more pieces than this process may hold open would open
// each piece twice, for its structure and for its digest. When only one
// place holds the set's first piece, that place is checked straight away.
std::optional<std::string> OnlyPlace(const TemplateHeader& header, const std::vector<std::string>& places,
                                     ProgressMeter& meter)
{
    if (CanHoldOpen(static_cast<std::size_t>(header.PieceCount))) return std::nullopt;
    std::optional<FileStatus> first;
    std::string base;
    for (const auto& candidate : places) {
        meter.CheckStop();
        const auto found = StatPath(PieceName(candidate, header.FirstNumber));
        if (!found) continue;
        // One place named twice (through a link, say) is one place.
        if (first && !SameFile(*first, *found)) return std::nullopt;
        if (!first) base = candidate;
        first = found;
    }
    if (!first) return std::nullopt;
    return base;
}

// Consecutive missing pieces as one line: a set whose pieces are all gone
// gets one line, not thousands.
void ReportProblems(const std::vector<PieceVerdict>& verdicts, const PieceNames& names, VerifyReport& report)
{
    auto missing = [&](std::size_t k) { return verdicts[k].fault == PieceFault::Missing; };
    for (std::size_t k = 0; k < verdicts.size(); ++k) {
        if (verdicts[k].Sound()) continue;
        std::size_t last = k;
        while (missing(k) && last + 1 < verdicts.size() && missing(last + 1)) ++last;
        if (last == k) {
            report.problems.push_back(verdicts[k].text);
        } else {
            report.problems.push_back(Quoted(names(k)) + " to " + Quoted(names(last)) + ": missing (" +
                                      std::to_string(last - k + 1) + " pieces)");
            k = last;
        }
    }
}

// The set at one place: its checksum file, and every piece checked once.
struct Checked {
    std::string base;
    std::optional<std::string> sumsPath;
    const SetChecksums* sums = nullptr;       // held by the resolved set
    std::optional<std::string> sumsUnusable;  // why the checksum file could not be used
    std::vector<PieceVerdict> verdicts;

    bool AllSound() const
    {
        return std::all_of(verdicts.begin(), verdicts.end(), [](const PieceVerdict& v) { return v.Sound(); });
    }
};

// Checks every piece at `base`, each read once: its structure, and its
// digest where the checksum file can be used. `whole`, when the set was
// found there, holds the lengths found and the pieces still open.
Checked CheckPlace(const ResolvedSet& resolved, const std::string& base, PieceSet* whole, ProgressMeter& meter)
{
    const TemplateHeader header = resolved.Lookup();
    Checked checked;
    checked.base = base;
    // A damaged checksum file checks nothing; the recovery data does.
    if (!resolved.checksumFileDamaged) checked.sumsPath = resolved.ChecksumPathAt(base);
    if (checked.sumsPath) {
        meter.CheckStop();
        try {
            checked.sums = resolved.ChecksumsAt(base);
        } catch (const std::runtime_error& error) {
            checked.sumsUnusable = error.what();
        }
    }
    const SetChecksums* sums = checked.sums;
    const PieceNames names{base, header.FirstNumber};
    const auto count = static_cast<std::size_t>(header.PieceCount);
    std::uint64_t pieceFile = 0;
    if (whole)
        pieceFile = whole->pieces.front().size + kPieceOverhead;
    else if (const auto first = StatPath(names(0)))
        pieceFile = first->size;
    // Hashing counts bytes; a check of structure alone, pieces.
    const std::uint64_t total = !sums ? count : whole ? whole->DataBytes() + kPieceOverhead * count : pieceFile * count;
    meter.StartPhase(sums ? Phase::Verifying : Phase::ReadingHeaders, total);
    checked.verdicts.resize(count);
    const unsigned threads = sums ? ThreadsFor(total) : ThreadsForFiles(header.PieceCount);
    std::vector<HashingCopy> hashers(threads);
    const auto pieces = static_cast<std::int64_t>(count);
    const std::int64_t perTask = FilesPerTask(pieceFile);
    ShareWork((pieces + perTask - 1) / perTask, threads, [&](std::int64_t task, unsigned worker) {
        for (std::int64_t job = task * perTask; job < std::min(pieces, (task + 1) * perTask); ++job) {
            const auto k = static_cast<std::size_t>(job);
            // A stop is heard before each file is opened.
            if (!whole || !whole->pieces[k].file) meter.CheckStop();
            PieceExpectation expected{names(k), std::nullopt, false, nullptr, {}};
            if (whole) {
                expected.dataBytes = whole->pieces[k].size;
                expected.checkedBefore = true;
            }
            if (sums) {
                expected.digest = &sums->pieceDigest[k];
                expected.digestFrom = sums->Where(k);
            }
            PieceVerdict& verdict = checked.verdicts[k];
            if (whole && !sums) {
                // Its structure was checked as the set was found; nothing
                // more can be known of it without checksums.
                verdict.dataBytes = whole->pieces[k].size;
                ReleasePiece(*whole, k);
            } else if (!whole) {
                verdict = CheckPieceNamed(expected, hashers[worker], meter);
            } else {
                bool heldOpen = false;
                try {
                    verdict =
                        CheckPiece(OpenForHashing(*whole, k, heldOpen), heldOpen, expected, hashers[worker], meter);
                } catch (const std::runtime_error& error) {
                    if (IsTooManyOpen(ErrorNumber(error))) throw;
                    verdict = PieceFailure(expected.name, error);
                }
                ReleasePiece(*whole, k);
            }
            if (!sums) meter.Advance(1);
        }
    });
    meter.Finish();
    return checked;
}

void Verify(const std::string& namedPath, VerifyReport& report, const Progress& progress)
{
    ProgressMeter meter(progress, 0, "The check was stopped before it finished", Phase::ReadingHeaders);
    SettledFolder settled(FolderOf(namedPath), [&meter] { meter.CheckStop(); });
    report.settled = settled.Notes();
    const ResolvedSet resolved = ResolveSet(namedPath, meter);
    const TemplateHeader header = resolved.Lookup();
    const std::string templatePath = resolved.LookupPath();
    report.pieces = header.PieceCount;
    std::optional<PieceSet> whole;
    std::optional<Checked> checked;
    if (const auto only = OnlyPlace(header, resolved.places, meter)) {
        checked = CheckPlace(resolved, *only, nullptr, meter);
        // Not whole there, and another place might hold more of it: that
        // is decided as usual.
        if (!checked->AllSound() && resolved.places.size() > 1) checked.reset();
    }
    if (!checked) {
        const std::string base = ChooseBase(resolved, meter, whole);
        checked = CheckPlace(resolved, base, whole ? &*whole : nullptr, meter);
    }
    // Side files of another split: what they say of the pieces is not
    // this set's, and the structure alone is checked.
    std::optional<std::string> anotherSplits;
    if (checked->sums && NoPieceMatches(checked->verdicts)) {
        anotherSplits = AnotherSplitsSideFiles(checked->sums->file,
                                               RecoveryFilesAgreeingWith(resolved, checked->base, *checked->sums)) +
                        "; not used (" + AnotherSplitsWayOn() + ")";
        for (auto& verdict : checked->verdicts)
            if (verdict.fault == PieceFault::Damaged) {
                verdict.fault = PieceFault::None;
                verdict.text.clear();
            }
        checked->sums = nullptr;
        checked->sumsPath.reset();
    }
    const std::vector<PieceVerdict>& verdicts = checked->verdicts;
    const PieceNames names{checked->base, header.FirstNumber};
    if (anotherSplits) report.problems.push_back(*anotherSplits);
    ReportProblems(verdicts, names, report);

    // Every piece but the last holds the piece size; the last, the rest.
    const bool allSound = checked->AllSound();
    const std::uint32_t pieceSize = verdicts.front().Sound() ? verdicts.front().dataBytes : 0;
    std::uint64_t dataBytes = 0;
    for (std::size_t k = 0; k < verdicts.size(); ++k) {
        const PieceVerdict& verdict = verdicts[k];
        dataBytes += verdict.dataBytes;
        if (!verdict.Sound() || !verdicts.front().Sound() || k == 0) continue;
        const bool last = k + 1 == verdicts.size();
        if ((!last && verdict.dataBytes != pieceSize) || (last && verdict.dataBytes > pieceSize))
            report.problems.push_back(Quoted(names(k)) + ": it holds " + std::to_string(verdict.dataBytes) +
                                      " data bytes, where the first piece holds " + std::to_string(pieceSize));
    }
    if (allSound)
        if (const auto problem = RecordedLengthProblem(dataBytes, header, namedPath))
            report.problems.push_back(*problem);

    meter.CheckStop();
    std::vector<char> lost(verdicts.size(), 0);
    for (std::size_t k = 0; k < verdicts.size(); ++k) lost[k] = !verdicts[k].Sound();
    if (checked->sumsPath) {
        report.checksumFile = *checked->sumsPath;
        if (checked->sumsUnusable) report.problems.push_back(*checked->sumsUnusable);
        const auto& length = checked->sums ? checked->sums->length : std::nullopt;
        if (allSound && length && *length != dataBytes)
            report.problems.push_back("The pieces hold " + std::to_string(dataBytes) + " data bytes in all, but " +
                                      Quoted(*checked->sumsPath) + " records " + std::to_string(*length));
    } else if (!anotherSplits) {
        report.noChecksumReason = NoChecksumFileReason(checked->base);
    }
    report.problems.insert(report.problems.end(), resolved.problems.begin(), resolved.problems.end());
    if (!anotherSplits) AssessRecovery(resolved, checked->base, lost, checked->sums != nullptr, report, meter);
    settled.Release();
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
    if (report.hasRecovery || report.repairable)
        return report.repairable        ? "The set is damaged but can be repaired: " + found + ". " + report.repair
               : report.foldersInTheWay ? "The set is damaged: " + found + ". " + report.repair
                                        : "The set is damaged beyond repair: " + found + ". " + report.repair;
    return "The set is damaged: " + found +
           (report.checksumFile.empty()
                ? " (no checksums were available" + why + ", so only structure and lengths were checked)"
                : "");
}

}  // namespace quorvel::Module1
