#include "split_set.h"

#include "checksum_file.h"
#include "earlier_set.h"
#include "errors.h"
#include "file_names.h"
#include "piece_format.h"
#include "progress_meter.h"
#include "recovery/held_pieces.h"
#include "recovery/set_recovery.h"
#include "replacing_file.h"
#include "reporting_failure.h"
#include "sha256.h"
#include "template_format.h"
#include "work_sharing.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <thread>

namespace quorvel {

namespace {

// Whether every file the split will write can be written, checked before
// anything is: a split that cannot finish must not first destroy a set.
void RequireEverythingWritable(const SplitPlan& plan, const struct stat* source, std::int64_t checkedNames)
{
    RequireFolderWriteAccess(FolderOf(plan.path).empty() ? std::string(".") : FolderOf(plan.path));
    for (std::int64_t k = 0; k < checkedNames; ++k) RequireWritableName(plan.Piece(k), source);
    RequireWritableName(TemplateName(plan.path), source);
    if (NameWithinLimits(ChecksumName(plan.path))) RequireWritableName(ChecksumName(plan.path), source);
}

SplitFacts FactsOf(const SplitPlan& plan, const PieceDigests& sums, const struct stat* source)
{
    return SplitFacts{plan.path,
                      plan.firstNumber,
                      static_cast<std::uint32_t>(plan.pieceSize),
                      plan.count,
                      plan.length,
                      sums.pieces,
                      sums.file,
                      source};
}

void WriteChecksumFile(const SplitPlan& plan, const SplitFacts& facts, const SplitRecovery& recovery)
{
    const std::string text = SetChecksumText(facts, recovery.names, recovery.hex);
    ReplacingFile file(ChecksumName(plan.path));
    file.file().WriteAt(0, text.data(), text.size());
    file.Commit(plan.options.syncToDisk);
}

// The recovery data of the pieces just written, read from the file split or
// from the pieces themselves.
SplitRecovery WriteRecovery(const SplitPlan& plan, const SplitFacts& facts, const ReadPieceData& readData,
                            ProgressMeter& meter, std::vector<std::string>& written)
{
    HeldPieces held([&plan](std::int64_t k) { return plan.Piece(k); },
                    [&plan](std::int64_t k) { return plan.Length(k); });
    auto readPieces = [&held](std::int64_t piece, std::uint64_t offset, unsigned char* buffer, std::size_t length) {
        held.ReadData(piece, offset, buffer, length);
    };
    // Progress counts the data once; this second reading can only stop.
    ProgressMeter stopOnly([&meter](std::uint64_t, std::uint64_t) { return meter.CheckStop(), true; }, 0, "");
    const ReadPieceData read = readData ? readData : ReadPieceData(readPieces);
    return WriteSplitRecovery(facts, plan.options.recoveryPercent, read, ThreadsFor(plan.length), stopOnly,
                              plan.options.syncToDisk, written);
}

// Renaming the template into place is the moment the split is done: a stop
// that came before it, even during the last flushes, still undoes the split;
// one after it is too late to matter.
void WriteTemplateFile(const SplitPlan& plan, ProgressMeter& meter)
{
    TemplateHeader header;
    header.SourceLength = static_cast<std::int32_t>(static_cast<std::uint32_t>(plan.length));
    header.SourcePath = plan.path;
    header.PieceCount = static_cast<std::int16_t>(plan.count);
    header.FirstNumber = plan.firstNumber;
    ReplacingFile file(TemplateName(plan.path));
    WriteTemplate(file.file(), header);
    file.Commit(plan.options.syncToDisk, [&meter] { meter.CheckStop(); });
}

}  // namespace

std::string SplitPlan::Piece(std::int64_t k) const { return PieceName(path, firstNumber + k); }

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
void RequireWritableName(const std::string& name, const struct stat* source)
{
    RequireNameWithinLimits(name);
    const auto existing = StatPath(name);
    if (!existing) {
        struct stat link {};
        if (::lstat(name.c_str(), &link) == 0)
            throw Refusal("Cannot write " + Quoted(name) + ": it is a symbolic link to nothing; remove it first");
        return;
    }
    if (source && SameFile(*existing, *source))
        throw Refusal("Cannot write " + Quoted(name) + ": it is the file being split");
    if (S_ISDIR(existing->st_mode)) throw SystemError("create", name, EISDIR);
    if (!S_ISREG(existing->st_mode)) throw Refusal(Quoted(name) + " is not a regular file");
    RequireWriteAccess(name);
}

std::string DropChecksumsThatCannotBeNamed(const std::string& path, Module1::SplitOptions& options)
{
    if (!options.writeChecksums || NameWithinLimits(ChecksumName(path))) return {};
    options.writeChecksums = false;
    return "The set has no checksum file: its name, " + Quoted(FileNameOf(ChecksumName(path))) + ", would be " +
           std::to_string(FileNameOf(ChecksumName(path)).size()) +
           " bytes long, over the file-name limit (NAME_MAX) of " + std::to_string(NAME_MAX) +
           " bytes, so the pieces can be checked by their structure and lengths only";
}

EarlierSideFiles::EarlierSideFiles(const std::string& path, bool checksumFile)
    : path_(path), template_(EarlierTemplateOf(path, TemplateName(path))),
      checksums_(checksumFile && EarlierChecksumFileOf(path, ChecksumName(path)))
{
}

void EarlierSideFiles::Retire()
{
    // The checksum file first: an earlier set left with its template alone
    // still glues, by structure and lengths.
    std::lock_guard lock(mutex_);
    if (retired_) return;
    if (checksums_) RemoveIfPresent(ChecksumName(path_), "the old checksum file");
    RemoveOldRecovery(path_);
    if (template_) RemoveIfPresent(TemplateName(path_), "the old template");
    retired_ = true;
}

PieceFiles::PieceFiles(const SplitPlan& plan, const struct stat* source, std::int64_t checkedNames, std::int64_t most)
    : plan_(plan), source_(source), checkedNames_(checkedNames),
      earlier_(plan.path, NameWithinLimits(ChecksumName(plan.path))),
      written_(most, [&plan](std::int64_t k) { return plan.Piece(k); }),
      flush_(FolderOf(plan.path).empty() ? std::string(".") : FolderOf(plan.path), plan.options.syncToDisk)
{
}

File PieceFiles::Open(std::int64_t k)
{
    const std::string name = plan_.Piece(k);
    flush_.Reached(plan_.Offset(k));
    if (k >= checkedNames_) RequireWritableName(name, source_);
    // A file made by the open is this split's even when the open then fails.
    bool created = false;
    File piece;
    try {
        piece = File::OpenForWriting(name, &created);
    } catch (...) {
        if (created) written_.Mark(k);
        throw;
    }
    if (created) written_.Mark(k);
    if (source_ && SameFile(piece.OpenedStatus(), *source_))
        throw Refusal("Cannot write " + Quoted(name) + ": it is the file being split");
    if (!created) {
        earlier_.Retire();
        written_.Mark(k);
    }
    if (piece.OpenedStatus().st_size != 0) piece.Truncate(0);
    return piece;
}

std::string PieceFiles::RemoveAll(const Progress& progress) noexcept
{
    std::string cleanup = written_.RemoveAll(progress);
    if (!earlier_.Retired()) return cleanup;
    try {
        for (const auto& name : {TemplateName(plan_.path), ChecksumName(plan_.path)})
            if (::unlink(name.c_str()) != 0 && errno != ENOENT && errno != ENAMETOOLONG)
                cleanup += "; " + Quoted(name) + " could not be removed (" + std::strerror(errno) + ")";
    } catch (...) {
        cleanup += "; the checksum file and template may not have been removed";
    }
    return cleanup;
}

namespace {

// The digest of piece k as it was written, read back: for a piece whose
// length turned out other than its header was first hashed with.
std::string HashWrittenPiece(const SplitPlan& plan, std::int64_t k, std::uint32_t size)
{
    HashingCopy reader;
    ProgressMeter uncounted({}, 0, "");
    const File written = File::OpenForReading(plan.Piece(k));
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

void RunSplit(SplitPlan& plan, const struct stat* source, std::int64_t checkedNames, const Progress& progress,
              const PieceWriter& writePieces, const ReadPieceData& readData, std::string& note)
{
    RequireEverythingWritable(plan, source, checkedNames);
    PieceFiles pieces(plan, source, checkedNames, plan.count > 0 ? plan.count : kMostPieces);
    std::vector<std::string> recoveryWritten;
    try {
        ProgressMeter meter(progress, plan.length, "The split was stopped before it finished");
        PieceDigests sums;
        writePieces(plan, pieces, meter, sums);
        // All of the pieces on the disk, with one journal commit instead of
        // one per piece, before the checksum file and template can vouch
        // for them.
        if (plan.options.syncToDisk) {
            pieces.MakeDurable();
            meter.CheckStop();
        }
        // New pieces all under names the earlier set did not use still make
        // the earlier template and checksum file wrong for this path.
        pieces.RetireEarlierSet();
        if (plan.options.writeChecksums) {
            // The recovery data, then the checksum file that lists it.
            const SplitFacts facts = FactsOf(plan, sums, source);
            SplitRecovery recovery;
            if (plan.options.recoveryPercent > 0)
                recovery = WriteRecovery(plan, facts, readData, meter, recoveryWritten);
            note = plan.options.recoveryPercent > 0 ? recovery.note : "The set has no recovery data";
            WriteChecksumFile(plan, facts, recovery);
        }
        // The template goes last and appears whole, so a set of pieces
        // without a template is known to be unfinished.
        WriteTemplateFile(plan, meter);
    } catch (...) {
        std::string cleanup = pieces.RemoveAll(progress);
        for (const auto& name : recoveryWritten)
            if (::unlink(name.c_str()) != 0 && errno != ENOENT)
                cleanup += "; " + Quoted(name) + " could not be removed (" + std::strerror(errno) + ")";
        RethrowAdding(cleanup);
    }
}

}  // namespace quorvel
