#include "base/hashing_copy.h"
#include "base/progress_meter.h"
#include "base/replacing_file.h"
#include "base/reporting_failure.h"
#include "base/work_sharing.h"
#include "formats/checksum_file.h"
#include "formats/file_names.h"
#include "formats/piece_format.h"
#include "operations.h"
#include "os/errors.h"
#include "os/file_system.h"
#include "recovery/checked_encoding.h"
#include "recovery/held_pieces.h"
#include "recovery/set_recovery.h"
#include "recovery/split_recovery.h"
#include "set/piece_set.h"
#include "set/recovery_names.h"
#include "set/set_checksums.h"
#include "set/set_description.h"
#include "set/set_resolution.h"
#include "set/split_commit.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace quorvel::Module1 {

namespace {

std::string ReadSmallFile(const std::string& path, std::size_t most)
{
    File file = File::OpenForReading(path);
    const auto size = file.OpenedStatus().size;
    if (size > most) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
    return bytes;
}

// Puts `bytes` under `path` unless it already holds exactly them.
bool WriteUnlessSame(const std::string& path, const std::string& bytes, bool sync)
{
    try {
        if (StatPath(path) && ReadSmallFile(path, bytes.size() + 1) == bytes) return false;
    } catch (const std::runtime_error&) {
        // Unreadable: written again below.
    }
    ReplacingFile file(path);
    file.file().WriteAt(0, bytes.data(), bytes.size());
    file.Commit(sync);
    return true;
}

// Whether the checksum file at `path` says what `wanted` says: the same
// names with the same digests and the same length, in whatever accepted
// form (CR LF, '*', tagged lines, notes of the user's). Such a file is
// kept as it is.
bool ChecksumFileSaysTheSame(const std::string& path, const std::string& wanted)
{
    try {
        if (!StatPath(path)) return false;
        const std::string text = ReadSmallFile(path, wanted.size() * 4 + 65536);
        const ChecksumList have = ParseChecksumFile(text, path);
        const ChecksumList want = ParseChecksumFile(wanted, path);
        if ((have.length && have.length != want.length) || have.entries.size() != want.entries.size()) return false;
        std::map<std::string, std::string> digests;
        for (const auto& entry : have.entries) digests[entry.name] = entry.hex;
        for (const auto& entry : want.entries) {
            const auto it = digests.find(entry.name);
            if (it == digests.end() || it->second != entry.hex) return false;
        }
        return true;
    } catch (const std::runtime_error&) {
        return false;  // unreadable or not a checksum file: written again
    }
}

std::string DigestOfFile(const std::string& path, HashingCopy& hasher)
{
    ProgressMeter uncounted({}, 0, "");
    File file = File::OpenForReading(path);
    hasher.Copy(file, 0, file.OpenedStatus().size, nullptr, 0, uncounted);
    return ToHex(hasher.hasher.Final());
}

// The template and the checksum file, byte for byte as the split wrote
// them, from what every recovery file repeats and the digests of the
// recovery files as they now stand (by file number). The checksum file
// names each as its split named it, whatever the name it was found under.
void WriteTemplateAndChecksumFile(const SetRecord& record, const std::string& base,
                                  const std::vector<std::string>& recoveryHex, const RepairOptions& options,
                                  RepairReport& report)
{
    const RecoveryPlan& plan = record.plan;
    const auto templateBytes = EncodeTemplate(TemplateFromRecovery(record));
    if (WriteUnlessSame(TemplateName(base), std::string(templateBytes.begin(), templateBytes.end()),
                        options.syncToDisk))
        report.done.push_back("wrote " + Quoted(TemplateName(base)) + " again");

    SplitFacts facts;
    facts.path = base;
    facts.firstNumber = record.firstNumber;
    facts.pieceSize = plan.blockSize;
    facts.count = plan.pieces;
    facts.length = plan.dataBytes;
    for (const auto& digest : record.pieceDigests) facts.pieceHex.push_back(ToHex(digest));
    facts.sourceHex = ToHex(record.sourceDigest);
    std::vector<std::string> recoveryNames;
    for (std::size_t f = 0; f < recoveryHex.size(); ++f)
        recoveryNames.push_back(RecoveryName(base, static_cast<std::int64_t>(f)));
    const std::string checksumText = SetChecksumText(facts, recoveryNames, recoveryHex);
    if (!ChecksumFileSaysTheSame(ChecksumName(base), checksumText) &&
        WriteUnlessSame(ChecksumName(base), checksumText, options.syncToDisk))
        report.done.push_back("wrote " + Quoted(ChecksumName(base)) + " again");
}

// Every piece at `base` checked against the checksum file, each read
// once: refused, naming each piece that is not sound; otherwise the data
// bytes of each.
std::vector<std::uint32_t> CheckedLengths(const ResolvedSet& resolved, const std::string& base,
                                          const SetChecksums& sums, unsigned threads, ProgressMeter& meter)
{
    const TemplateHeader header = resolved.Lookup();
    const auto count = static_cast<std::size_t>(header.PieceCount);
    meter.StartPhase(Phase::Verifying, sums.length.value_or(0) + kPieceOverhead * count);
    std::vector<PieceVerdict> verdicts(count);
    std::vector<HashingCopy> hashers(threads);
    ShareWork(static_cast<std::int64_t>(count), threads, [&](std::int64_t job, unsigned worker) {
        const auto k = static_cast<std::size_t>(job);
        meter.CheckStop();
        PieceExpectation expected{PieceName(base, header.FirstNumber + job), std::nullopt, false, &sums.pieceDigest[k],
                                  sums.Where(k)};
        verdicts[k] = CheckPieceNamed(expected, hashers[worker], meter);
    });
    std::string unsound;
    for (const auto k : Unsound(verdicts)) unsound += "\n" + verdicts[k].text;
    if (!unsound.empty())
        throw Refusal("The set of " + Quoted(resolved.named) +
                      " has no recovery data left (the recovery files its checksum file lists are missing or "
                      "another split's), so its lost and damaged pieces cannot be rebuilt:" +
                      unsound);
    std::vector<std::uint32_t> lengths;
    for (const auto& verdict : verdicts) lengths.push_back(verdict.dataBytes);
    return lengths;
}

// The data bytes of each piece at `base` by its own header and trailer,
// none of its data read; nothing as soon as one is missing or not sound
// in itself (CheckedLengths then says which, and why).
std::optional<std::vector<std::uint32_t>> OwnLengths(const TemplateHeader& header, const std::string& base,
                                                     ProgressMeter& meter)
{
    std::vector<std::uint32_t> lengths;
    for (std::int64_t k = 0; k < header.PieceCount; ++k) {
        meter.CheckStop();
        try {
            const File file = File::OpenForReading(PieceName(base, header.FirstNumber + k));
            PieceHeader piece;
            if (PieceStructureProblem(file, piece)) return std::nullopt;
            lengths.push_back(piece.ElementCount);
        } catch (const std::runtime_error&) {
            return std::nullopt;
        }
    }
    return lengths;
}

// Plans tried at most, each costing a reading of the whole set; the last
// is kept as it comes out.
constexpr std::size_t kPlansTried = 3;

// A set whose recovery files are all lost, or all another split's, while
// its checksum file lists them: once every piece matches its line, they are
// written again from the pieces. Which plan its split chose is told by the
// count of files listed and, where more than one plan makes that many,
// by their listed digests; the files come out byte for byte as the split
// wrote them. Each plan tried reads the pieces once, checking each against
// its line as its data goes into the recovery blocks; where the sums of a
// group's blocks do not fit the memory set aside, or a piece is not sound
// in itself, the pieces are checked first, on their own.
void RewriteRecoveryFromPieces(const ResolvedSet& resolved, const std::string& base, const SetChecksums& sums,
                               ProgressMeter& meter, ProgressMeter& stopOnly, const RepairOptions& options,
                               RepairReport& report)
{
    const TemplateHeader header = resolved.Lookup();
    // The digests listed by file number; nothing when the lines are not
    // those a split writes (one left out, say).
    const auto listed = sums.RecoveryDigests(base);

    const unsigned threads = ThreadsFor(sums.length.value_or(0));
    auto lengths = OwnLengths(header, base, stopOnly);
    auto sum = [&] {
        std::uint64_t total = 0;
        for (const auto bytes : *lengths) total += bytes;
        return total;
    };
    // Pieces that do not add up to the length recorded: the check names
    // those of another length, where the sum alone would not.
    bool checked = !lengths || sum() != sums.length;
    if (checked) lengths = CheckedLengths(resolved, base, sums, threads, meter);
    const std::uint64_t length = sum();
    if (!sums.length || *sums.length != length)
        throw Refusal("The pieces hold " + std::to_string(length) + " data bytes, but " + Quoted(sums.file) +
                      " records " + (sums.length ? std::to_string(*sums.length) : std::string("no length")) +
                      ", so its recovery data cannot be written again");

    SetRecord record;
    record.firstNumber = header.FirstNumber;
    record.sourcePath = resolved.header.SourcePath;
    record.pieceDigests = sums.pieceDigest;
    record.sourceDigest = FromHex(sums.sourceHex);
    record.identity = SetIdentity(record.pieceDigests, record.sourceDigest, length);
    const std::uint32_t pieceSize = lengths->front();
    std::vector<RecoveryPlan> plans;
    if (listed)
        plans = PlansWritingFiles(header.PieceCount, pieceSize, length, static_cast<std::uint32_t>(listed->size()),
                                  kPlansTried);
    // Lines no split's plan gives: the set is protected again as a split
    // protects it by default, and the checksum file says so.
    if (plans.empty())
        if (const auto byDefault = PlanRecovery(header.PieceCount, pieceSize, length, kDefaultRecoveryPercent))
            plans.push_back(*byDefault);
    if (plans.empty()) throw Refusal("The recovery data of " + Quoted(resolved.named) + " cannot be planned again");
    if (!checked && !EncodingWhileCheckingFits(plans.front(), threads)) {
        CheckedLengths(resolved, base, sums, threads, meter);
        checked = true;
    }

    auto pieceName = [&](std::int64_t k) { return PieceName(base, header.FirstNumber + k); };
    for (std::size_t tried = 0; tried < plans.size(); ++tried) {
        record.plan = plans[tried];
        const std::uint32_t files = RecoveryFileCount(record.plan);
        std::vector<std::string> names(files);
        std::vector<std::unique_ptr<ReplacingFile>> written(files);
        std::vector<const File*> targets(files);
        for (std::uint32_t f = 0; f < files; ++f) {
            names[f] = RecoveryName(base, f);
            written[f] = std::make_unique<ReplacingFile>(names[f]);
            targets[f] = &written[f]->file();
        }
        auto encode = [&](const WriteRecoveryBlock& write) {
            if (!checked && EncodingWhileCheckingFits(record.plan, threads)) {
                FoundRecovery expected;
                expected.record = record;
                meter.StartPhase(Phase::Verifying, length);
                EncodeWhileChecking(expected, pieceName, write, threads, meter);
                return;
            }
            HeldPieces held(pieceName, [&](std::int64_t k) { return record.plan.PieceLength(k); });
            auto read = [&](std::int64_t piece, std::uint64_t offset, unsigned char* buffer, std::size_t size) {
                held.ReadData(piece, offset, buffer, size);
            };
            EncodeRecovery(record.plan, read, write, threads, stopOnly);
        };
        try {
            FillRecoveryFiles(record, targets, encode, threads, stopOnly);
        } catch (const PieceNotSound&) {
            // Names every piece that is not sound, with why. Where each one
            // now is (one could not be opened then, say), they are encoded
            // as checked, as the repair of a set with recovery data does.
            CheckedLengths(resolved, base, sums, threads, meter);
            checked = true;
            FillRecoveryFiles(record, targets, encode, threads, stopOnly);
        }
        std::vector<std::string> hex(files);
        std::vector<HashingCopy> hashers(threads);
        ShareWork(static_cast<std::int64_t>(files), threads, [&](std::int64_t f, unsigned worker) {
            const File& file = *targets[static_cast<std::size_t>(f)];
            ProgressMeter uncounted({}, 0, "");
            hashers[worker].Copy(file, 0, file.Status().size, nullptr, 0, uncounted);
            hex[static_cast<std::size_t>(f)] = ToHex(hashers[worker].hasher.Final());
        });
        // Another plan of as many files may be the split's; the last one
        // tried is taken, and the checksum file then lists its files.
        const bool asWritten = listed && hex == *listed;
        if (!asWritten && tried + 1 < plans.size()) continue;
        // Whoever reads the report must know the protection is not the
        // split's: its plan could not be told from the lines listed.
        const std::string unlike = asWritten ? std::string()
                                             : " (not as its split wrote it: no plan gives the recovery files " +
                                                   Quoted(sums.file) + " lists)";
        for (std::uint32_t f = 0; f < files; ++f) {
            written[f]->Commit(options.syncToDisk);
            report.done.push_back("wrote " + Quoted(names[f]) + " again" + unlike);
        }
        meter.Finish();
        WriteTemplateAndChecksumFile(record, base, hex, options, report);
        return;
    }
}

// Checks every piece and puts the lost and damaged ones back, each rebuilt
// into a file of its own that is renamed into place once it matches its
// checksum.
void CheckAndPutBack(const FoundRecovery& recovery, const std::string& base,
                     const std::function<std::string(std::int64_t)>& pieceName, unsigned threads, ProgressMeter& meter,
                     const RepairOptions& options, RepairReport& report)
{
    const RecoveryPlan& plan = recovery.record.plan;
    std::mutex mutex;
    std::map<std::int64_t, std::unique_ptr<ReplacingFile>> rebuilding;
    auto write = [&](std::int64_t piece, std::uint64_t offset, const unsigned char* bytes, std::size_t length) {
        ReplacingFile* file = nullptr;
        {
            std::lock_guard lock(mutex);
            auto& slot = rebuilding[piece];
            if (!slot) {
                slot = std::make_unique<ReplacingFile>(pieceName(piece));
                // It keeps the mode of a damaged piece it replaces, but one
                // its owner cannot read is still lost.
                const FilePermissions permissions = slot->file().Status().permissions;
                if (!(permissions & kOwnerMayRead)) slot->file().SetPermissions(permissions | kOwnerMayRead);
                const auto pieceHeader = EncodePieceHeader(plan.PieceLength(piece));
                slot->file().WriteAt(0, pieceHeader.data(), pieceHeader.size());
            }
            file = slot.get();
        }
        file->file().WriteAt(kPieceHeaderSize + offset, bytes, length);
    };
    auto finished = [&](std::int64_t piece) {
        ReplacingFile* file = nullptr;
        {
            std::lock_guard lock(mutex);
            file = rebuilding.at(piece).get();
        }
        const std::uint32_t length = plan.PieceLength(piece);
        const auto trailer = EncodePieceTrailer(static_cast<std::int32_t>(length));
        file->file().WriteAt(kPieceHeaderSize + length, trailer.data(), trailer.size());
        file->Commit(options.syncToDisk);
        std::lock_guard lock(mutex);
        rebuilding.erase(piece);  // its descriptors back for reading the rest
        report.done.push_back("rebuilt " + Quoted(pieceName(piece)));
    };
    // The pieces checked, and the lost ones rebuilt, each read once where
    // the losses are plain to see.
    std::vector<std::string> problems;
    CheckAndRebuild(recovery, base, write, finished, threads, meter, problems);
    rebuilding.clear();
}

// Recovery data that is another split's (see AnotherSplitsRecovery)
// changes nothing.
void RefuseAnotherSplits(const FoundRecovery& recovery, const std::string& base, const TemplateHeader& header,
                         const SetChecksums* sums, ProgressMeter& stopOnly)
{
    if (const auto said = AnotherSplitsRecovery(recovery, base, header, sums, stopOnly))
        throw Refusal(*said + ", so the repair changed nothing; " + AnotherSplitsWayOn());
}

// The recovery files to make again from the pieces, once those are whole:
// those missing or holding a damaged block, one with bytes after its blocks
// (not the file its split wrote), and one of the set's own that cannot be
// used while a copy in another folder can (verify names it); never one of
// another split.
std::set<std::uint32_t> RecoveryFilesToRedo(const FoundRecovery& recovery, const std::string& base)
{
    const RecoveryPlan& plan = recovery.record.plan;
    const RecoveryLayout layout = LayOutRecovery(plan);
    std::set<std::uint32_t> redo;
    for (std::uint32_t f = 0; f < recovery.files.size(); ++f) {
        const std::string& used = recovery.files[f];
        if (used.empty()) {
            redo.insert(f);
            continue;
        }
        const std::string own = RecoveryName(base, f);
        const bool isOwn = IsListedUnder(used, own);
        if (isOwn && recovery.overlong[f]) redo.insert(f);
        if (isOwn || AnyListedUnder(recovery.foreign, own)) continue;
        const auto status = StatPath(own);
        if (status && status->kind == FileKind::Regular) redo.insert(f);
    }
    for (std::int32_t g = 0; g < plan.groups; ++g)
        for (std::int32_t index = 0; index < plan.perGroup; ++index)
            if (!recovery.Usable(g, index)) redo.insert(layout.FileOf(g, index));
    return redo;
}

// Writes the recovery files `redo` names from the blocks `encode` makes,
// each under a temporary name, read back, then put in place; `paths`
// then names them.
void RemakeRecoveryFiles(const SetRecord& record, const std::string& base, const std::set<std::uint32_t>& redo,
                         const EncodeBlocks& encode, unsigned threads, ProgressMeter& stopOnly,
                         const RepairOptions& options, std::vector<std::string>& paths, RepairReport& report)
{
    const std::uint32_t count = RecoveryFileCount(record.plan);
    std::vector<std::unique_ptr<ReplacingFile>> files(count);
    std::vector<const File*> targets(count, nullptr);
    for (const auto f : redo) {
        files[f] = std::make_unique<ReplacingFile>(RecoveryName(base, f));
        targets[f] = &files[f]->file();
    }
    FillRecoveryFiles(record, targets, encode, threads, stopOnly);
    // What was written must read back as a sound recovery file.
    for (const auto f : redo) {
        const RecoveryHeader again = ReadRecoveryHeader(*targets[f]);
        if (again.identity != record.identity) throw Refusal("A rewritten recovery file did not read back");
    }
    for (const auto f : redo) {
        files[f]->Commit(options.syncToDisk);
        paths[f] = RecoveryName(base, f);
        report.done.push_back("wrote " + Quoted(paths[f]) + " again");
    }
}

// The digests of the recovery files at `paths`: known for those found whole
// and sound, hashed now for those written again (and any longer than their
// blocks).
std::vector<std::string> RecoveryDigests(const FoundRecovery& recovery, const std::vector<std::string>& paths,
                                         const std::set<std::uint32_t>& redo, unsigned threads)
{
    std::vector<std::string> hex(paths.size());
    std::vector<std::int64_t> unknown;
    for (std::uint32_t f = 0; f < paths.size(); ++f) {
        if (!redo.count(f) && f < recovery.fileDigests.size() && recovery.fileDigests[f])
            hex[f] = ToHex(*recovery.fileDigests[f]);
        else
            unknown.push_back(f);
    }
    std::vector<HashingCopy> hashers(threads);  // a buffer each, filled again and again
    ShareWork(static_cast<std::int64_t>(unknown.size()), threads, [&](std::int64_t job, unsigned worker) {
        const auto f = static_cast<std::size_t>(unknown[static_cast<std::size_t>(job)]);
        hex[f] = DigestOfFile(paths[f], hashers[worker]);
    });
    return hex;
}

void Repair(const std::string& givenPath, RepairReport& report, const Progress& progress, const RepairOptions& options)
{
    // Progress counts the pieces checked; the rest can only stop.
    ProgressMeter meter(progress, 0, "The repair was stopped before it finished", Phase::Verifying);
    ProgressMeter stopOnly = StopsOnlyOf(meter);
    const SettledFolder settled(FolderOf(givenPath), [&meter] { meter.CheckStop(); });
    report.settled = settled.Notes();
    const ResolvedSet resolved = ResolveSet(givenPath, stopOnly, true);
    const std::string base = resolved.MostPiecesPlace();
    // An unreadable checksum file is written again from the recovery data.
    const SetChecksums* sums = resolved.UsableChecksumsAt(base);
    std::string unreadable;
    const auto recovery =
        FindSetRecovery(resolved, base, sums, true, ThreadsFor(std::uint64_t{1} << 30), stopOnly, &unreadable, true);
    if (!recovery && !unreadable.empty())
        throw Refusal("The recovery data of " + Quoted(givenPath) + " could not be read: " + unreadable);
    if (!recovery && sums && !sums->recoveryFiles.empty())
        return RewriteRecoveryFromPieces(resolved, base, *sums, meter, stopOnly, options, report);
    if (!recovery)
        throw Refusal("The set of " + Quoted(givenPath) +
                      " has no recovery data (or none of this split), so nothing can be rebuilt");
    RefuseAnotherSplits(*recovery, base, resolved.Lookup(), sums, stopOnly);

    const SetRecord& record = recovery->record;
    const RecoveryPlan& plan = record.plan;
    const unsigned threads = ThreadsFor(plan.dataBytes);
    const std::set<std::uint32_t> redo = RecoveryFilesToRedo(*recovery, base);
    auto pieceName = [&](std::int64_t k) { return PieceName(base, record.firstNumber + k); };
    std::vector<std::string> recoveryPaths = recovery->files;
    auto remake = [&](const EncodeBlocks& encode) {
        RemakeRecoveryFiles(record, base, redo, encode, threads, stopOnly, options, recoveryPaths, report);
    };

    meter.StartPhase(Phase::Verifying, plan.dataBytes);
    // Only recovery files to write, as far as can be seen without reading:
    // the pieces are checked as the recovery blocks are computed from them,
    // each read once. A piece found wrong on the way sends the repair the
    // ordinary way, with nothing put in place (its temporary files gone);
    // the progress then starts again, as the pieces are read again.
    bool remade = false;
    if (!redo.empty() && EncodingWhileCheckingFits(plan, threads) && PiecesLookWhole(*recovery, base, meter)) {
        try {
            remake([&](const WriteRecoveryBlock& write) {
                EncodeWhileChecking(*recovery, pieceName, write, threads, meter);
            });
            remade = true;
        } catch (const PieceNotSound&) {
            meter.StartPhase(Phase::Verifying, plan.dataBytes);
        }
    }
    if (!remade) {
        CheckAndPutBack(*recovery, base, pieceName, threads, meter, options, report);
        if (!redo.empty()) {
            remake([&](const WriteRecoveryBlock& write) {
                // Counted once the recovery files being written are open.
                HeldPieces held(pieceName, [&](std::int64_t k) { return plan.PieceLength(k); });
                auto read = [&](std::int64_t piece, std::uint64_t offset, unsigned char* buffer, std::size_t length) {
                    held.ReadData(piece, offset, buffer, length);
                };
                EncodeRecovery(plan, read, write, threads, stopOnly);
            });
        }
    }
    meter.Finish();
    WriteTemplateAndChecksumFile(record, base, RecoveryDigests(*recovery, recoveryPaths, redo, threads), options,
                                 report);
}

}  // namespace

bool RepairSet(const std::string& TemplatePath, RepairReport& report, std::string& FailureText,
               const Progress& progress, const RepairOptions& options)
{
    report = RepairReport{};
    if (ReportingFailure(FailureText, [&] { Repair(TemplatePath, report, progress, options); })) return true;
    // Each file was checked before it went into place, and stays: the user
    // must know what changed although the repair did not finish.
    if (!report.done.empty()) {
        FailureText += "; before that it had already, each file checked first: ";
        for (std::size_t i = 0; i < report.done.size(); ++i) FailureText += (i ? ", " : "") + report.done[i];
    }
    return false;
}

}  // namespace quorvel::Module1
