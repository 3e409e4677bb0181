#include "checksum_file.h"
#include "data_mover.h"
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
// file system's limits, not a folder or a device, and not the file being
// split under another name (a link), which writing would destroy.
void RequireWritableName(const std::string& name, const struct stat& source)
{
    RequireNameWithinLimits(name);
    const auto existing = StatPath(name);
    if (!existing) return;
    if (SameFile(*existing, source)) throw Refusal("Cannot write " + Quoted(name) + ": it is the file being split");
    if (S_ISDIR(existing->st_mode)) throw SystemError("create", name, EISDIR);
    if (!S_ISREG(existing->st_mode)) throw Refusal(Quoted(name) + " is not a regular file");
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

    const struct stat& status = source.OpenedStatus();
    for (std::int64_t k = 0; k < plan.count; ++k) RequireWritableName(plan.Piece(k), status);
    RequireWritableName(TemplateName(path), status);
    if (options.writeChecksums) RequireWritableName(ChecksumName(path), status);
    return plan;
}

// What each thread writes with.
struct Writer {
    DataMover mover;
    HashingCopy copier;
};

void WriteOnePiece(const Plan& plan, std::int64_t k, const File& source, Writer& writer, WrittenPieces& written,
                   std::string& digest, ProgressMeter& meter)
{
    const std::string name = plan.Piece(k);
    const std::uint32_t size = plan.Length(k);
    written.Mark(k);
    File piece = File::OpenForWriting(name);
    if (SameFile(piece.OpenedStatus(), source.OpenedStatus()))
        throw Refusal("Cannot write " + Quoted(name) + ": it is the file being split");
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

void WriteTemplateFile(const Plan& plan)
{
    TemplateHeader header;
    header.SourceLength = static_cast<std::int32_t>(static_cast<std::uint32_t>(plan.length));
    header.SourcePath = plan.path;
    header.PieceCount = static_cast<std::int16_t>(plan.count);
    header.FirstNumber = plan.firstNumber;
    ReplacingFile file(TemplateName(plan.path));
    WriteTemplate(file.file(), header);
    file.Commit(plan.options.syncToDisk);
}

void WritePiecesAndSums(const Plan& plan, const File& source, WrittenPieces& written, const Progress& progress,
                        std::vector<std::string>& recoveryWritten)
{
    const bool hashing = plan.options.writeChecksums;
    const bool recovering = hashing && plan.options.recoveryPercent > 0;
    ProgressMeter meter(progress, plan.length, "The split was stopped before it finished");
    const unsigned threads = ThreadsFor(plan.length);
    std::vector<Writer> writers(threads);
    std::vector<std::string> digests(static_cast<std::size_t>(plan.count));
    std::string fileDigest;
    std::atomic<bool> abandoned{false};
    // With checksums, job 0 hashes the whole file, taken first so that it
    // runs beside the pieces rather than after them.
    const std::int64_t first = hashing ? 1 : 0;
    ShareWork(plan.count + first, threads, [&](std::int64_t job, unsigned worker) {
        try {
            if (job < first)
                fileDigest = HashWholeFile(source, plan.length, abandoned, meter);
            else
                WriteOnePiece(plan, job - first, source, writers[worker], written,
                              digests[static_cast<std::size_t>(job - first)], meter);
        } catch (...) {
            abandoned = true;
            throw;
        }
    });

    // A file that changed while it was read gives pieces of neither its old
    // nor its new content.
    if (!UnchangedSince(source.OpenedStatus(), source.Status()))
        throw Refusal(Quoted(plan.path) + " was changed while it was being split");
    if (!hashing) {
        meter.Finish();
        if (plan.options.report) *plan.options.report = "The set has no checksum file, and so no recovery data";
        return;
    }
    const SplitFacts facts{plan.path,  plan.firstNumber,      static_cast<std::uint32_t>(plan.pieceSize),
                           plan.count, plan.length,           digests,
                           fileDigest, &source.OpenedStatus()};
    SplitRecovery recovery;
    if (recovering) {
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
    meter.Finish();
    if (plan.options.report) *plan.options.report = recovering ? recovery.note : "The set has no recovery data";
    WriteChecksumFile(plan, facts, recovery);
}

void Split(const std::string& path, std::int32_t firstNumber, std::int32_t pieceSize, const Progress& progress,
           const SplitOptions& options)
{
    RefuseBadArguments(firstNumber, pieceSize);
    File source = File::OpenForReading(path);
    const Plan plan = MakePlan(path, firstNumber, pieceSize, source, options);
    // Two splits of one file at once would truncate each other's pieces.
    if (!source.TryLockExclusive())
        throw Refusal("Cannot split " + Quoted(path) + ": it is being split by another run of Quorvel");

    // A template or checksum file left by an earlier split of this path
    // would otherwise vouch for pieces this split is about to rewrite.
    RemoveIfPresent(TemplateName(path), "the old template");
    RemoveOldRecovery(path);
    if (FileNameOf(ChecksumName(path)).size() <= NAME_MAX) RemoveIfPresent(ChecksumName(path), "the old checksum file");

    source.AdviseSequential();
    WrittenPieces written(plan.count, [&plan](std::int64_t k) { return plan.Piece(k); });
    std::vector<std::string> recoveryWritten;
    try {
        WritePiecesAndSums(plan, source, written, progress, recoveryWritten);
        // The template goes last and appears whole, so a set of pieces
        // without a template is known to be unfinished.
        WriteTemplateFile(plan);
    } catch (...) {
        // Whatever stands under these names now was written by this run.
        std::string cleanup = written.RemoveAll();
        recoveryWritten.push_back(TemplateName(path));
        recoveryWritten.push_back(ChecksumName(path));
        for (const auto& name : recoveryWritten)
            if (::unlink(name.c_str()) != 0 && errno != ENOENT && errno != ENAMETOOLONG)
                cleanup += "; " + Quoted(name) + " could not be removed (" + std::strerror(errno) + ")";
        RethrowAdding(cleanup);
    }
    // Only read, so closing it cannot lose anything; this ends the lock.
    source = File();
}

}  // namespace

bool SplitFile(const std::string& FileToSplit, std::int32_t FirstNumber, std::string& FailureText,
               std::int32_t PieceSize, const Progress& progress, const SplitOptions& options)
{
    return ReportingFailure(FailureText, [&] { Split(FileToSplit, FirstNumber, PieceSize, progress, options); });
}

}  // namespace quorvel::Module1
