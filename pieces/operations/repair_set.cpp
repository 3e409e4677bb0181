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
#include "recovery/set_resolution.h"
#include "set/piece_set.h"
#include "set/set_checksums.h"
#include "set/set_description.h"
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

void Repair(const std::string& givenPath, RepairReport& report, const Progress& progress, const RepairOptions& options)
{
    // Progress counts the pieces checked; the rest can only stop.
    ProgressMeter meter(progress, 0, "The repair was stopped before it finished", Phase::Verifying);
    ProgressMeter stopOnly([&meter](std::uint64_t, std::uint64_t) { return meter.CheckStop(), true; }, 0, "");
    const SettledFolder settled(FolderOf(givenPath), [&meter] { meter.CheckStop(); });
    report.settled = settled.Notes();
    const ResolvedSet resolved = ResolveSet(givenPath, stopOnly, true);
    const TemplateHeader header = resolved.Lookup();
    const std::string base = BaseWithMostPieces(header, resolved.LookupPath());
    // An unreadable checksum file is written again from the recovery data.
    const SetChecksums* sums = resolved.UsableChecksumsAt(base);
    std::string unreadable;
    const auto recovery =
        FindSetRecovery(resolved, base, sums, true, ThreadsFor(std::uint64_t{1} << 30), stopOnly, &unreadable, true);
    if (!recovery && !unreadable.empty())
        throw Refusal("The recovery data of " + Quoted(givenPath) + " could not be read: " + unreadable);
    if (!recovery)
        throw Refusal("The set of " + Quoted(givenPath) +
                      " has no recovery data (or none of this split), so nothing can be rebuilt");
    const SetRecord& record = recovery->record;
    const RecoveryPlan& plan = record.plan;
    const unsigned threads = ThreadsFor(plan.dataBytes);

    // Recovery files that are missing or hold a damaged block are made
    // again from the pieces, once those are whole. So is one of the set's
    // own that cannot be used while a copy in another folder can (verify
    // names it); never one of another split.
    const RecoveryLayout layout = LayOutRecovery(plan);
    std::set<std::uint32_t> redo;
    for (std::uint32_t f = 0; f < recovery->files.size(); ++f) {
        const std::string& used = recovery->files[f];
        if (used.empty()) {
            redo.insert(f);
            continue;
        }
        const std::string own = RecoveryName(base, f);
        // One with bytes after its blocks is not the file its split wrote.
        if (used == own && recovery->overlong[f]) redo.insert(f);
        if (used == own ||
            std::find(recovery->foreign.begin(), recovery->foreign.end(), own) != recovery->foreign.end())
            continue;
        const auto status = StatPath(own);
        if (status && status->kind == FileKind::Regular) redo.insert(f);
    }
    for (std::int32_t g = 0; g < plan.groups; ++g)
        for (std::int32_t index = 0; index < plan.perGroup; ++index)
            if (!recovery->Usable(g, index)) redo.insert(layout.FileOf(g, index));
    auto pieceName = [&](std::int64_t k) { return PieceName(base, record.firstNumber + k); };
    std::vector<std::string> recoveryPaths = recovery->files;
    auto remakeRecovery = [&](const EncodeBlocks& encode) {
        std::vector<std::unique_ptr<ReplacingFile>> files(layout.Files(plan));
        std::vector<const File*> targets(layout.Files(plan), nullptr);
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
            recoveryPaths[f] = RecoveryName(base, f);
            report.done.push_back("wrote " + Quoted(recoveryPaths[f]) + " again");
        }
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
            remakeRecovery([&](const WriteRecoveryBlock& write) {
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
            remakeRecovery([&](const WriteRecoveryBlock& write) {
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

    // The template and the checksum file, byte for byte as the split wrote
    // them.
    TemplateHeader recorded;
    recorded.SourceLength = static_cast<std::int32_t>(static_cast<std::uint32_t>(plan.dataBytes));
    recorded.SourcePath = record.sourcePath;
    recorded.PieceCount = static_cast<std::int16_t>(plan.pieces);
    recorded.FirstNumber = record.firstNumber;
    const auto templateBytes = EncodeTemplate(recorded);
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
    // The digests of the recovery files found whole and sound are known;
    // those written again (and any longer than their blocks) are hashed now.
    std::vector<std::string> recoveryHex(recoveryPaths.size());
    std::vector<std::int64_t> unknown;
    for (std::uint32_t f = 0; f < recoveryPaths.size(); ++f) {
        if (!redo.count(f) && f < recovery->fileDigests.size() && recovery->fileDigests[f])
            recoveryHex[f] = ToHex(*recovery->fileDigests[f]);
        else
            unknown.push_back(f);
    }
    std::vector<HashingCopy> hashers(threads);  // a buffer each, filled again and again
    ShareWork(static_cast<std::int64_t>(unknown.size()), threads, [&](std::int64_t job, unsigned worker) {
        const auto f = static_cast<std::size_t>(unknown[static_cast<std::size_t>(job)]);
        recoveryHex[f] = DigestOfFile(recoveryPaths[f], hashers[worker]);
    });
    const std::string checksumText = SetChecksumText(facts, recoveryPaths, recoveryHex);
    if (!ChecksumFileSaysTheSame(ChecksumName(base), checksumText) &&
        WriteUnlessSame(ChecksumName(base), checksumText, options.syncToDisk))
        report.done.push_back("wrote " + Quoted(ChecksumName(base)) + " again");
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
