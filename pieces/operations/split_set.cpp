#include "operations/split_set.h"

#include "base/progress_meter.h"
#include "base/reporting_failure.h"
#include "base/sha256.h"
#include "base/work_sharing.h"
#include "erasure/recovery_plan.h"
#include "formats/checksum_file.h"
#include "formats/file_names.h"
#include "formats/piece_format.h"
#include "formats/recovery_format.h"
#include "formats/template_format.h"
#include "os/errors.h"
#include "os/folders.h"
#include "recovery/held_pieces.h"
#include "recovery/set_recovery.h"
#include "recovery/split_recovery.h"
#include "set/earlier_set.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>

namespace quorvel {

namespace {

// Whether every file the split will write can be written, checked before
// anything is: a split that cannot finish must not first destroy a set.
void RequireEverythingWritable(const SplitPlan& plan, const FileStatus* source, std::int64_t checkedNames)
{
    RequireFolderWriteAccess(FolderOf(plan.path).empty() ? std::string(".") : FolderOf(plan.path));
    for (std::int64_t k = 0; k < checkedNames; ++k) RequireWritableName(plan.Piece(k), source);
    RequireWritableName(TemplateName(plan.path), source);
    if (NameWithinLimits(ChecksumName(plan.path))) RequireWritableName(ChecksumName(plan.path), source);
}

// "812.4 MB (812400000 bytes)", in the units file managers use.
std::string SizeInWords(std::uint64_t bytes)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f MB (%llu bytes)", static_cast<double>(bytes) / 1e6,
                  static_cast<unsigned long long>(bytes));
    return text;
}

// A split writes its new set beside the earlier one, which goes only once
// the new one stands whole: both need room at once. A file's set is known
// before anything is written; a stream's is not, and a full disk then fails
// it, leaving the earlier set as it was. So does a full disk whose file
// system cannot tell how much room it has (FreeBytes gives nothing): that is
// no reason to refuse.
void RequireRoomFor(const SplitPlan& plan)
{
    if (plan.count <= 0) return;
    std::uint64_t needed = plan.length + static_cast<std::uint64_t>(plan.count) * kPieceOverhead;
    if (plan.options.writeChecksums && plan.options.recoveryPercent > 0)
        if (const auto recovery = PlanRecovery(plan.count, static_cast<std::uint32_t>(plan.pieceSize), plan.length,
                                               plan.options.recoveryPercent))
            needed += static_cast<std::uint64_t>(recovery->Blocks()) * (recovery->blockSize + kPieceOverhead);
    // The checksum file, the template and the file system's own blocks.
    needed += static_cast<std::uint64_t>(plan.count + 16) * 4096;
    const std::string folder = FolderOf(plan.path).empty() ? std::string(".") : FolderOf(plan.path);
    const auto free = FreeBytes(folder);
    if (!free || *free >= needed) return;
    throw Refusal("Not enough room to split " + Quoted(plan.path) + ": its pieces need " + SizeInWords(needed) +
                  " in " + Quoted(folder) + ", and " + SizeInWords(*free) +
                  " are free; nothing was written (an earlier set of the same name stays until the new one is "
                  "whole, so both need room at once)");
}

SplitFacts FactsOf(const SplitPlan& plan, const PieceDigests& sums, const FileStatus* source)
{
    return SplitFacts{plan.path,  plan.firstNumber, static_cast<std::uint32_t>(plan.pieceSize),
                      plan.count, plan.length,      sums.pieces,
                      sums.file,  source,           plan.stagedPath};
}

void WriteChecksumFile(const SplitPlan& plan, const SplitFacts& facts, const SplitRecovery& recovery)
{
    const std::string text = SetChecksumText(facts, recovery.names, recovery.hex);
    File file = File::OpenForWriting(ChecksumName(plan.stagedPath));
    file.WriteAt(0, text.data(), text.size());
    if (plan.options.syncToDisk) file.StartWriteback();
    file.Close();
}

// The recovery data of the pieces just written, read from the file split or
// from the pieces themselves.
SplitRecovery WriteRecovery(const SplitPlan& plan, const SplitFacts& facts, const ReadPieceData& readData,
                            ProgressMeter& meter, std::vector<std::string>& written)
{
    HeldPieces held([&plan](std::int64_t k) { return plan.StagedPiece(k); },
                    [&plan](std::int64_t k) { return plan.Length(k); });
    auto readPieces = [&held](std::int64_t piece, std::uint64_t offset, unsigned char* buffer, std::size_t length) {
        held.ReadData(piece, offset, buffer, length);
    };
    // The data read again is a phase of its own, counted as it is read;
    // the writing of the recovery blocks can only stop.
    ProgressMeter stopOnly = StopsOnlyOf(meter);
    const ReadPieceData source = readData ? readData : ReadPieceData(readPieces);
    if (plan.options.recoveryPercent > 0) meter.StartPhase(Phase::Encoding, plan.length);
    const ReadPieceData read = [&](std::int64_t piece, std::uint64_t offset, unsigned char* buffer,
                                   std::size_t length) {
        source(piece, offset, buffer, length);
        meter.Advance(length);
    };
    return WriteSplitRecovery(facts, plan.options.recoveryPercent, read, ThreadsFor(plan.length), stopOnly,
                              plan.options.syncToDisk, written);
}

// The template goes into place last, so a set of pieces without a template
// is known to be unfinished.
void WriteTemplateFile(const SplitPlan& plan)
{
    TemplateHeader header;
    header.SourceLength = static_cast<std::int32_t>(static_cast<std::uint32_t>(plan.length));
    header.SourcePath = plan.path;
    header.PieceCount = static_cast<std::int16_t>(plan.count);
    header.FirstNumber = plan.firstNumber;
    File file = File::OpenForWriting(TemplateName(plan.stagedPath));
    WriteTemplate(file, header);
    if (plan.options.syncToDisk) file.StartWriteback();
    file.Close();
}

}  // namespace

std::string SplitPlan::Piece(std::int64_t k) const { return PieceName(path, firstNumber + k); }

std::string SplitPlan::StagedPiece(std::int64_t k) const { return PieceName(stagedPath, firstNumber + k); }

std::uint32_t SplitPlan::Length(std::int64_t k) const
{
    return static_cast<std::uint32_t>(std::min(pieceSize, length - Offset(k)));
}

void RefuseBadArguments(std::int32_t firstNumber, std::int32_t pieceSize)
{
    if (pieceSize <= 0)
        throw Refusal("The piece size must be at least 1 byte; " + std::to_string(pieceSize) + " was given");
    if (firstNumber < 0)
        throw Refusal("The first piece number cannot be negative; " + std::to_string(firstNumber) + " was given");
}

// Within the file system's limits, not a folder, a device or a link to
// nothing, not the file being split under another name (a link), which
// writing would destroy, and open to writing by this process.
void RequireWritableName(const std::string& name, const FileStatus* source)
{
    RequireNameWithinLimits(name);
    int error = 0;
    const auto existing = StatPath(name, &error);
    if (!existing) {
        // Only a name that leads nowhere is free to take; anything else
        // that keeps it from being looked at keeps its own reason.
        if (error != ENOENT && error != ELOOP) throw SystemError("examine", name, error);
        if (LinkStatus(name))
            throw Refusal("Cannot write " + Quoted(name) + ": it is a symbolic link to nothing; remove it first");
        return;
    }
    if (source && SameFile(*existing, *source))
        throw Refusal("Cannot write " + Quoted(name) + ": it is the file being split");
    if (existing->kind == FileKind::Folder) throw SystemError("create", name, EISDIR);
    if (existing->kind != FileKind::Regular) throw Refusal(NotARegularFile(name));
    RequireWriteAccess(name);
}

std::string DropChecksumsThatCannotBeNamed(const std::string& path, Module1::SplitOptions& options)
{
    if (!options.writeChecksums || NameWithinLimits(ChecksumName(path))) return {};
    options.writeChecksums = false;
    const std::string name = FileNameOf(ChecksumName(path));
    return "The set has no checksum file: its name, " + Quoted(name) + ", would be " + OverTheNameLimit(name.size()) +
           ", so the pieces can be checked by their structure and lengths only";
}

PieceFiles::PieceFiles(const SplitPlan& plan, const FileStatus* source, std::int64_t checkedNames,
                       const std::string& stagingFolder, const EarlierSet& earlier)
    : plan_(plan), source_(source), checkedNames_(checkedNames), earlier_(earlier),
      flush_(stagingFolder, plan.options.syncToDisk)
{
}

File PieceFiles::Open(std::int64_t k)
{
    if (k >= checkedNames_) {
        RequireWritableName(plan_.Piece(k), source_);
        try {
            earlier_.RequireReplaceablePiece(plan_.firstNumber + k);
        } catch (const Refusal&) {
            // Judged again once no split is committing in the folder: the
            // earlier set read at the start may have been one half moved.
            const CommitLock reading(FolderOf(plan_.path), CommitLock::Mode::Shared);
            EarlierSet(plan_.path, NameWithinLimits(ChecksumName(plan_.path)), false)
                .RequireReplaceablePiece(plan_.firstNumber + k);
        }
    }
    return File::OpenForWriting(plan_.StagedPiece(k));
}

namespace {

// The digest of piece k as it was written, read back: for a piece whose
// length turned out other than its header was first hashed with.
std::string HashWrittenPiece(const SplitPlan& plan, std::int64_t k, std::uint32_t size)
{
    HashingCopy reader;
    ProgressMeter uncounted({}, 0, "");
    const File written = File::OpenForReading(plan.StagedPiece(k));
    reader.Copy(written, 0, kPieceOverhead + size, nullptr, 0, uncounted);
    return ToHex(reader.hasher.Final());
}

// The digests by piece, filled in by several threads in any order; a
// stream's count is known only at its end, so room is made as they come.
class DigestsByPiece {
public:
    explicit DigestsByPiece(std::vector<std::string>& digests) : digests_(digests) { digests_.clear(); }
    void Set(std::int64_t k, std::string digest)
    {
        std::lock_guard lock(mutex_);
        const auto at = static_cast<std::size_t>(k);
        if (digests_.size() <= at) digests_.resize(at + 1);
        digests_[at] = std::move(digest);
    }

private:
    std::vector<std::string>& digests_;
    std::mutex mutex_;
};

void WriteOnePiece(const SplitPlan& plan, std::int64_t k, SplitSource& source, PieceCopier& copier, PieceFiles& pieces,
                   DigestsByPiece& digests, ProgressMeter& meter)
{
    const bool hashing = plan.options.writeChecksums;
    File piece = pieces.Open(k);
    // A piece's digest covers its whole file: header, data and trailer.
    const std::uint32_t expected = source.ExpectedLength(k);
    Sha256& hasher = copier.copier.hasher;
    if (hashing) {
        const auto header = EncodePieceHeader(expected);
        hasher.Update(header.data(), header.size());
    }
    std::uint32_t size = 0;
    try {
        size = source.CopyPiece(k, piece, copier, hashing, meter);
    } catch (...) {
        if (hashing) (void)hasher.Final();
        throw;
    }
    const auto header = EncodePieceHeader(size);
    const auto trailer = EncodePieceTrailer(static_cast<std::int32_t>(size));
    piece.WriteAt(0, header.data(), header.size());
    piece.WriteAt(kPieceHeaderSize + size, trailer.data(), trailer.size());
    if (hashing) {
        hasher.Update(trailer.data(), trailer.size());
        const std::string digest = ToHex(hasher.Final());
        digests.Set(k, size == expected ? digest : HashWrittenPiece(plan, k, size));
    }
    if (plan.options.syncToDisk) piece.StartWriteback();
    piece.Close();
}

}  // namespace

void WriteSplitPieces(SplitPlan& plan, SplitSource& source, PieceFiles& pieces, ProgressMeter& meter,
                      PieceDigests& sums)
{
    const bool hashing = plan.options.writeChecksums;
    const std::int64_t most = source.MostPieces();
    // With checksums, job 0 hashes the whole source, taken first so that it
    // runs beside the pieces rather than after them. A stream's blocks wait
    // for that job and a piece's writer alike, so both must run at once; and
    // as that job holds its thread for as long as the stream lasts, the
    // pieces get as many threads of their own as a file's.
    const std::int64_t first = hashing ? 1 : 0;
    const unsigned workers = ThreadsFor(plan.count > 0 ? plan.length : ~std::uint64_t{0});
    const unsigned threads = source.Feeds() && hashing ? workers + 1 : workers;
    std::vector<PieceCopier> copiers(threads);
    DigestsByPiece digests(sums.pieces);
    std::atomic<bool> failed{false};
    auto job = [&](std::int64_t job, unsigned worker) {
        try {
            if (job < first) {
                sums.file = source.HashWhole(failed, meter);
            } else if (source.HasPiece(job - first)) {
                WriteOnePiece(plan, job - first, source, copiers[worker], pieces, digests, meter);
            }
        } catch (const SourceAbandoned&) {
            // Another job failed, and its failure is the one to report.
        } catch (...) {
            source.Abandon();
            throw;
        }
    };
    if (!source.Feeds()) {
        ShareWork(most + first, threads, job, failed);
    } else {
        // The stream's reader runs beside the jobs; each side tells the
        // other when it fails.
        std::exception_ptr readFailure;
        std::thread reader([&] {
            try {
                source.Feed(meter);
            } catch (const SourceAbandoned&) {
            } catch (...) {
                readFailure = std::current_exception();
                failed = true;
                source.Abandon();
            }
        });
        std::exception_ptr jobFailure;
        try {
            ShareWorkAtOnce(most + first, threads, job, failed, [&source] { source.Abandon(); });
        } catch (...) {
            jobFailure = std::current_exception();
            source.Abandon();
        }
        reader.join();
        if (jobFailure) std::rethrow_exception(jobFailure);
        if (readFailure) std::rethrow_exception(readFailure);
    }
    meter.Finish();
    source.Finish(plan);
    if (hashing) sums.pieces.resize(static_cast<std::size_t>(plan.count));
}

void RunSplit(SplitPlan& plan, const FileStatus* source, std::int64_t checkedNames, const Progress& progress,
              const PieceWriter& writePieces, const ReadPieceData& readData, Module1::SplitReport& report)
{
    std::string& note = report.note;
    const bool recovery = plan.options.writeChecksums && plan.options.recoveryPercent > 0;
    // Read while no split commits in the folder: a set half moved into
    // place has no template to count its pieces.
    std::optional<CommitLock> reading(std::in_place, FolderOf(plan.path), CommitLock::Mode::Shared);
    RequireEverythingWritable(plan, source, checkedNames);
    const EarlierSet earlier(plan.path, NameWithinLimits(ChecksumName(plan.path)), recovery);
    for (std::int64_t k = 0; k < checkedNames; ++k) earlier.RequireReplaceablePiece(plan.firstNumber + k);
    reading.reset();
    RequireRoomFor(plan);
    StagedSet staged(plan.path);
    plan.stagedPath = staged.Staged(plan.path);
    try {
        ProgressMeter meter(progress, plan.length, "The split was stopped before it finished");
        PieceFiles pieces(plan, source, checkedNames, FolderOf(plan.stagedPath), earlier);
        PieceDigests sums;
        writePieces(plan, pieces, meter, sums);
        std::vector<std::string> names;
        for (std::int64_t k = 0; k < plan.count; ++k) names.push_back(plan.Piece(k));
        std::size_t recoveryFiles = 0;
        if (plan.options.writeChecksums) {
            // The recovery data, then the checksum file that lists it.
            const SplitFacts facts = FactsOf(plan, sums, source);
            SplitRecovery written;
            std::vector<std::string> recoveryNames;
            if (recovery) written = WriteRecovery(plan, facts, readData, meter, recoveryNames);
            note = recovery ? written.note : "The set has no recovery data";
            if (written.plan) {
                report.pieces = written.plan->pieces;
                report.survives = written.plan->perGroup;
                report.groups = written.plan->groups;
            }
            WriteChecksumFile(plan, facts, written);
            recoveryFiles = written.names.size();
            for (const auto& name : written.names) names.push_back(FolderOf(plan.path) + FileNameOf(name));
            names.push_back(ChecksumName(plan.path));
        }
        WriteTemplateFile(plan);
        names.push_back(TemplateName(plan.path));
        // Every file of the new set on the disk, with one flush of the device
        // for all of them, before any goes into place.
        if (plan.options.syncToDisk) {
            std::vector<std::string> files;
            for (const auto& name : names) files.push_back(staged.Staged(name));
            pieces.MakeDurable(files, meter);
        }
        // The last moment to give up comes once the folder is ours: from
        // there on the new set goes into place whole, whatever stop arrives.
        // What stands under the set's names is read again then, as another
        // split may have committed since: only its files are replaced, and
        // those the new set has no counterpart for go.
        staged.Commit(
            names, plan.options.syncToDisk, [&meter] { meter.CheckStop(); },
            [&] {
                const EarlierSet now(plan.path, NameWithinLimits(ChecksumName(plan.path)), recoveryFiles > 0);
                for (std::int64_t k = 0; k < plan.count; ++k) now.RequireReplaceablePiece(plan.firstNumber + k);
                return now.Leftovers(plan.firstNumber, plan.count, plan.options.writeChecksums, recoveryFiles);
            });
        report.settled = staged.Settled();
        note = JoinNotes(staged.Settled(), note);
    } catch (...) {
        RethrowAdding(staged.Discard(progress));
    }
}

}  // namespace quorvel
