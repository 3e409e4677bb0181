#include "checksum_file.h"
#include "data_mover.h"
#include "earlier_set.h"
#include "file_names.h"
#include "file_system.h"
#include "hashing_copy.h"
#include "module1.h"
#include "piece_format.h"
#include "progress_meter.h"
#include "recovery/set_recovery.h"
#include "replacing_file.h"
#include "reporting_failure.h"
#include "template_format.h"
#include "work_sharing.h"
#include "written_pieces.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

namespace quorvel::Module1 {

namespace {

constexpr std::int64_t kMostPieces = std::numeric_limits<std::int16_t>::max();
constexpr std::int64_t kLargestNumber = std::numeric_limits<std::int32_t>::max();

void RefuseBadArguments(std::int32_t firstNumber, std::int32_t pieceSize)
{
    if (pieceSize <= 0)
        throw Refusal("The piece size must be at least 1 byte; " + std::to_string(pieceSize) + " was given");
    if (firstNumber < 0)
        throw Refusal("The first piece number cannot be negative; " + std::to_string(firstNumber) + " was given");
}

// Everything about a name that can be known before writing: within the
// file system's limits, not a folder, a device or a link to nothing, not the
// file being split under another name (a link), which writing would
// destroy, and open to writing by this process.
void RequireWritableName(const std::string& name, const struct stat& source)
{
    RequireNameWithinLimits(name);
    const auto existing = StatPath(name);
    if (!existing) {
        struct stat link {};
        if (::lstat(name.c_str(), &link) == 0)
            throw Refusal("Cannot write " + Quoted(name) + ": it is a symbolic link to nothing; remove it first");
        return;
    }
    if (SameFile(*existing, source)) throw Refusal("Cannot write " + Quoted(name) + ": it is the file being split");
    if (S_ISDIR(existing->st_mode)) throw SystemError("create", name, EISDIR);
    if (!S_ISREG(existing->st_mode)) throw Refusal(Quoted(name) + " is not a regular file");
    RequireWriteAccess(name);
}

bool UnchangedSince(const struct stat& start, const struct stat& now)
{
    return start.st_size == now.st_size && start.st_mtim.tv_sec == now.st_mtim.tv_sec &&
           start.st_mtim.tv_nsec == now.st_mtim.tv_nsec;
}

struct Plan {
    std::string path;
    std::int32_t firstNumber = 0;
    std::uint64_t length = 0;
    std::uint64_t pieceSize = 0;
    std::int64_t count = 0;
    SplitOptions options;

    std::string Piece(std::int64_t k) const { return PieceName(path, firstNumber + k); }
    std::uint64_t Offset(std::int64_t k) const { return static_cast<std::uint64_t>(k) * pieceSize; }
    std::uint32_t Length(std::int64_t k) const
    {
        return static_cast<std::uint32_t>(std::min(pieceSize, length - Offset(k)));
    }
};

Plan MakePlan(const std::string& path, std::int32_t firstNumber, std::int32_t pieceSize, const File& source,
              const SplitOptions& options)
{
    Plan plan{path,
              firstNumber,
              static_cast<std::uint64_t>(source.OpenedStatus().st_size),
              static_cast<std::uint64_t>(pieceSize),
              0,
              options};
    // Up to one byte over a piece is refused, although it would make two.
    if (plan.length <= plan.pieceSize + 1) throw Refusal(kTooSmall);
    plan.count = static_cast<std::int64_t>((plan.length + plan.pieceSize - 1) / plan.pieceSize);
    if (plan.count > kMostPieces)
        throw Refusal(Quoted(path) + " is too large to split into pieces of " + std::to_string(pieceSize) +
                      " bytes: it would need " + std::to_string(plan.count) +
                      " pieces, and a template records at most " + std::to_string(kMostPieces) +
                      "; the smallest piece size that fits is " +
                      std::to_string((plan.length + kMostPieces - 1) / kMostPieces) + " bytes");
    if (firstNumber + plan.count - 1 > kLargestNumber)
        throw Refusal("Piece numbers starting at " + std::to_string(firstNumber) + " would run past " +
                      std::to_string(kLargestNumber));
    return plan;
}

// A name the file system cannot hold for the checksum file is no reason to
// refuse a file whose pieces and template fit: the set is written without
// it, and the success message says so.
std::string DropChecksumsThatCannotBeNamed(const std::string& path, SplitOptions& options)
{
    if (!options.writeChecksums || NameWithinLimits(ChecksumName(path))) return {};
    options.writeChecksums = false;
    return "The set has no checksum file: its name, " + Quoted(FileNameOf(ChecksumName(path))) + ", would be " +
           std::to_string(FileNameOf(ChecksumName(path)).size()) +
           " bytes long, over the file-name limit (NAME_MAX) of " + std::to_string(NAME_MAX) +
           " bytes, so the pieces can be checked by their structure and lengths only";
}

// Whether every file the split will write can be written, checked before
// anything is: a split that cannot finish must not first destroy a set.
void RequireEverythingWritable(const Plan& plan, const struct stat& source)
{
    RequireFolderWriteAccess(FolderOf(plan.path).empty() ? std::string(".") : FolderOf(plan.path));
    for (std::int64_t k = 0; k < plan.count; ++k) RequireWritableName(plan.Piece(k), source);
    RequireWritableName(TemplateName(plan.path), source);
    if (NameWithinLimits(ChecksumName(plan.path))) RequireWritableName(ChecksumName(plan.path), source);
}

// The template and checksum file of an earlier split of the same path. They
// go the moment the first of the set's files is about to change, not before,
// so that a split failing before it writes anything leaves the earlier set
// whole, and they never vouch for pieces of this split.
class EarlierSideFiles {
public:
    EarlierSideFiles(const std::string& path, bool checksumFile)
        : path_(path), template_(EarlierTemplateOf(path, TemplateName(path))),
          checksums_(checksumFile && EarlierChecksumFileOf(path, ChecksumName(path)))
    {
    }

    void Retire()
    {
        // The checksum file first: an earlier set left with its template
        // alone still glues, by structure and lengths.
        std::lock_guard lock(mutex_);
        if (retired_) return;
        if (checksums_) RemoveIfPresent(ChecksumName(path_), "the old checksum file");
        RemoveOldRecovery(path_);
        if (template_) RemoveIfPresent(TemplateName(path_), "the old template");
        retired_ = true;
    }
    // Once retired, whatever stands under the two names was put there by
    // this split.
    bool Retired() const { return retired_; }

private:
    std::string path_;
    bool template_;
    bool checksums_;
    std::mutex mutex_;
    std::atomic<bool> retired_{false};
};

// What each thread writes with.
struct Writer {
    DataMover mover;
    HashingCopy copier;
};

void WriteOnePiece(const Plan& plan, std::int64_t k, const File& source, Writer& writer, WrittenPieces& written,
                   EarlierSideFiles& earlier, std::string& digest, ProgressMeter& meter)
{
    const std::string name = plan.Piece(k);
    const std::uint32_t size = plan.Length(k);
    // Only what this run made or changed is removed if it fails; a file
    // made by the open is this run's even when the open then fails.
    bool created = false;
    File piece;
    try {
        piece = File::OpenForWriting(name, &created);
    } catch (...) {
        if (created) written.Mark(k);
        throw;
    }
    if (created) written.Mark(k);
    if (SameFile(piece.OpenedStatus(), source.OpenedStatus()))
        throw Refusal("Cannot write " + Quoted(name) + ": it is the file being split");
    if (!created) {
        earlier.Retire();
        written.Mark(k);
    }
    if (piece.OpenedStatus().st_size != 0) piece.Truncate(0);
    const auto header = EncodePieceHeader(size);
    const auto trailer = EncodePieceTrailer(static_cast<std::int32_t>(size));
    piece.WriteAt(0, header.data(), header.size());
    if (plan.options.writeChecksums) {
        // A piece's digest covers its whole file: header, data and trailer.
        Sha256& hasher = writer.copier.hasher;
        hasher.Update(header.data(), header.size());
        writer.copier.Copy(source, plan.Offset(k), size, &piece, kPieceHeaderSize, meter);
        hasher.Update(trailer.data(), trailer.size());
        digest = ToHex(hasher.Final());
    } else {
        writer.mover.Copy(source, plan.Offset(k), piece, kPieceHeaderSize, size, meter);
    }
    piece.WriteAt(kPieceHeaderSize + size, trailer.data(), trailer.size());
    if (plan.options.syncToDisk) piece.SyncData();
    piece.Close();
}

// The split file's own digest, read once from start to end beside the
// piece writers; only the pieces count as progress. It gives up as soon as
// they have failed.
std::string HashWholeFile(const File& source, std::uint64_t length, const std::atomic<bool>& abandoned,
                          ProgressMeter& meter)
{
    HashingCopy reader;
    ProgressMeter uncounted({}, length, "");
    constexpr std::uint64_t kStep = 16u << 20;
    for (std::uint64_t at = 0; at < length && !abandoned.load(); at += kStep) {
        reader.Copy(source, at, std::min(kStep, length - at), nullptr, 0, uncounted);
        meter.CheckStop();
    }
    return ToHex(reader.hasher.Final());
}

void WriteChecksumFile(const Plan& plan, const SplitFacts& facts, const SplitRecovery& recovery)
{
    const std::string text = SetChecksumText(facts, recovery.names, recovery.hex);
    ReplacingFile file(ChecksumName(plan.path));
    file.file().WriteAt(0, text.data(), text.size());
    file.Commit(plan.options.syncToDisk);
}

// Renaming the template into place is the moment the split is done: a stop
// that came before it, even during the last flushes, still undoes the split;
// one after it is too late to matter.
void WriteTemplateFile(const Plan& plan, ProgressMeter& meter)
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

void WritePiecesAndSums(const Plan& plan, const File& source, WrittenPieces& written, EarlierSideFiles& earlier,
                        ProgressMeter& meter, std::vector<std::string>& recoveryWritten, std::string& note)
{
    const bool hashing = plan.options.writeChecksums;
    const unsigned threads = ThreadsFor(plan.length);
    std::vector<Writer> writers(threads);
    std::vector<std::string> digests(static_cast<std::size_t>(plan.count));
    std::string fileDigest;
    std::atomic<bool> failed{false};
    // With checksums, job 0 hashes the whole file, taken first so that it
    // runs beside the pieces rather than after them.
    const std::int64_t first = hashing ? 1 : 0;
    ShareWork(
        plan.count + first, threads,
        [&](std::int64_t job, unsigned worker) {
            if (job < first)
                fileDigest = HashWholeFile(source, plan.length, failed, meter);
            else
                WriteOnePiece(plan, job - first, source, writers[worker], written, earlier,
                              digests[static_cast<std::size_t>(job - first)], meter);
        },
        failed);
    meter.Finish();

    // A file that changed while it was read gives pieces of neither its old
    // nor its new content.
    if (!UnchangedSince(source.OpenedStatus(), source.Status()))
        throw Refusal(Quoted(plan.path) + " was changed while it was being split");
    // New pieces all under names the earlier set did not use still make the
    // earlier template and checksum file wrong for this path.
    earlier.Retire();
    if (!hashing) return;

    // The recovery data, read from the file once more, then the checksum
    // file that lists it.
    const SplitFacts facts{plan.path,  plan.firstNumber,      static_cast<std::uint32_t>(plan.pieceSize),
                           plan.count, plan.length,           digests,
                           fileDigest, &source.OpenedStatus()};
    SplitRecovery recovery;
    if (plan.options.recoveryPercent > 0) {
        auto read = [&](std::int64_t piece, std::uint64_t offset, unsigned char* buffer, std::size_t length) {
            source.ReadExactly(plan.Offset(piece) + offset, buffer, length);
        };
        // Progress counts the file once; this second reading can only stop.
        ProgressMeter stopOnly([&meter](std::uint64_t, std::uint64_t) { return meter.CheckStop(), true; }, 0, "");
        recovery = WriteSplitRecovery(facts, plan.options.recoveryPercent, read, threads, stopOnly,
                                      plan.options.syncToDisk, recoveryWritten);
        if (!UnchangedSince(source.OpenedStatus(), source.Status()))
            throw Refusal(Quoted(plan.path) + " was changed while it was being split");
    }
    note = plan.options.recoveryPercent > 0 ? recovery.note : "The set has no recovery data";
    WriteChecksumFile(plan, facts, recovery);
}

void Split(const std::string& path, std::int32_t firstNumber, std::int32_t pieceSize, const Progress& progress,
           const SplitOptions& requested, std::string& note)
{
    RefuseBadArguments(firstNumber, pieceSize);
    SplitOptions options = requested;
    const std::string withoutChecksums = DropChecksumsThatCannotBeNamed(path, options);
    File source = File::OpenForReading(path);
    const Plan plan = MakePlan(path, firstNumber, pieceSize, source, options);
    RequireEverythingWritable(plan, source.OpenedStatus());
    // Two splits of one file at once would truncate each other's pieces.
    if (!source.TryLockExclusive())
        throw Refusal("Cannot split " + Quoted(path) + ": it is being split by another run of Quorvel");
    EarlierSideFiles earlier(path, NameWithinLimits(ChecksumName(path)));

    source.AdviseSequential();
    WrittenPieces written(plan.count, [&plan](std::int64_t k) { return plan.Piece(k); });
    std::vector<std::string> recoveryWritten;
    std::string recoveryNote;
    try {
        ProgressMeter meter(progress, plan.length, "The split was stopped before it finished");
        WritePiecesAndSums(plan, source, written, earlier, meter, recoveryWritten, recoveryNote);
        // The template goes last and appears whole, so a set of pieces
        // without a template is known to be unfinished.
        WriteTemplateFile(plan, meter);
    } catch (...) {
        std::string cleanup = written.RemoveAll();
        for (const auto& name : recoveryWritten)
            if (::unlink(name.c_str()) != 0 && errno != ENOENT)
                cleanup += "; " + Quoted(name) + " could not be removed (" + std::strerror(errno) + ")";
        if (earlier.Retired()) {
            for (const auto& name : {TemplateName(path), ChecksumName(path)})
                if (::unlink(name.c_str()) != 0 && errno != ENOENT && errno != ENAMETOOLONG)
                    cleanup += "; " + Quoted(name) + " could not be removed (" + std::strerror(errno) + ")";
        }
        RethrowAdding(cleanup);
    }
    // Only read, so closing it cannot lose anything; this ends the lock.
    source = File();
    // What the set survives, or why it has no checksum file (and so no
    // recovery data).
    note = withoutChecksums.empty() ? recoveryNote : withoutChecksums;
}

}  // namespace

bool SplitFile(const std::string& FileToSplit, std::int32_t FirstNumber, std::string& FailureText,
               std::int32_t PieceSize, const Progress& progress, const SplitOptions& options)
{
    std::string note;
    return SplitFile(FileToSplit, FirstNumber, FailureText, PieceSize, progress, options, note);
}

bool SplitFile(const std::string& FileToSplit, std::int32_t FirstNumber, std::string& FailureText,
               std::int32_t PieceSize, const Progress& progress, const SplitOptions& options, std::string& SuccessNote)
{
    return ReportingFailure(FailureText,
                            [&] { Split(FileToSplit, FirstNumber, PieceSize, progress, options, SuccessNote); });
}

}  // namespace quorvel::Module1
