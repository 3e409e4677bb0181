#include "base/data_mover.h"
#include "base/hashing_copy.h"
#include "base/progress_meter.h"
#include "base/reporting_failure.h"
#include "base/work_sharing.h"
#include "formats/piece_format.h"
#include "operations.h"
#include "operations/split_set.h"
#include "operations/stream_to_pieces.h"
#include "os/errors.h"
#include "os/file_system.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::Module1 {

namespace {

bool UnchangedSince(const FileStatus& start, const FileStatus& now)
{
    return start.size == now.size && start.modified == now.modified;
}

SplitPlan MakePlan(const std::string& path, std::int32_t firstNumber, std::int32_t pieceSize, const File& source,
                   const SplitOptions& options)
{
    SplitPlan plan;
    plan.path = path;
    plan.firstNumber = firstNumber;
    plan.pieceSize = static_cast<std::uint64_t>(pieceSize);
    plan.options = options;
    plan.length = static_cast<std::uint64_t>(source.OpenedStatus().size);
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

// A file's pieces are independent ranges of it, copied on several threads
// at once, each straight from the file.
class FileSource : public SplitSource {
public:
    FileSource(const SplitPlan& plan, const File& source) : plan_(plan), source_(source) {}

    std::int64_t MostPieces() const override { return plan_.count; }
    bool HasPiece(std::int64_t k) override { return k < plan_.count; }
    std::uint32_t ExpectedLength(std::int64_t k) const override { return plan_.Length(k); }

    std::uint32_t CopyPiece(std::int64_t k, const File& piece, PieceCopier& copier, bool hashing,
                            ProgressMeter& meter) override
    {
        const std::uint32_t size = plan_.Length(k);
        if (hashing) {
            // Holes in the file stay holes in its pieces.
            copier.copier.skipZeroBlocks = source_.OpenedSparse();
            copier.copier.Copy(source_, plan_.Offset(k), size, &piece, kPieceHeaderSize, meter);
        } else {
            copier.mover.CopyKeepingHoles(source_, plan_.Offset(k), piece, kPieceHeaderSize, size, meter);
        }
        return size;
    }

    std::string HashWhole(const std::atomic<bool>& failed, ProgressMeter& meter) override
    {
        return HashWholeFile(source_, plan_.length, failed, meter);
    }

    // A file that changed while it was read gives pieces of neither its old
    // nor its new content.
    void Finish(SplitPlan& plan) override
    {
        if (!UnchangedSince(source_.OpenedStatus(), source_.Status()))
            throw Refusal(Quoted(plan.path) + " was changed while it was being split");
    }

private:
    const SplitPlan& plan_;
    const File& source_;
};

void Split(const std::string& path, std::int32_t firstNumber, std::int32_t pieceSize, const Progress& progress,
           const SplitOptions& requested, SplitReport& report)
{
    RefuseBadArguments(firstNumber, pieceSize);
    SplitOptions options = requested;
    const std::string withoutChecksums = DropChecksumsThatCannotBeNamed(path, options);
    File source = File::OpenForReading(path);
    SplitPlan plan = MakePlan(path, firstNumber, pieceSize, source, options);
    // Two splits of one file at once would truncate each other's pieces.
    if (!source.TryLockExclusive())
        throw Refusal("Cannot split " + Quoted(path) + ": it is being split by another run of Quorvel");
    source.AdviseSequential();
    // The recovery data reads the file again, from the page cache where it
    // can.
    auto readSource = [&source, &plan](std::int64_t piece, std::uint64_t offset, unsigned char* buffer,
                                       std::size_t length) {
        source.ReadExactly(plan.Offset(piece) + offset, buffer, length);
    };
    RunSplit(
        plan, &source.OpenedStatus(), plan.count, progress,
        [&source](SplitPlan& p, PieceFiles& pieces, ProgressMeter& meter, PieceDigests& sums) {
            FileSource from(p, source);
            WriteSplitPieces(p, from, pieces, meter, sums);
        },
        readSource, report);
    // Only read, so closing it cannot lose anything; this ends the lock.
    source = File();
    // What the set survives, or why it has no checksum file (and so no
    // recovery data).
    if (!withoutChecksums.empty()) report.note = report.noChecksumReason = withoutChecksums;
}

void SplitInput(int input, const std::string& name, std::int32_t firstNumber, std::int32_t pieceSize,
                const Progress& progress, const SplitOptions& requested, SplitReport& report)
{
    RefuseBadArguments(firstNumber, pieceSize);
    if (name.empty()) throw Refusal("A stream needs a name for its pieces; none was given");
    SplitOptions options = requested;
    const std::string withoutChecksums = DropChecksumsThatCannotBeNamed(name, options);
    const File stream = File::Duplicate(input, "standard input");
    SplitPlan plan;
    plan.path = name;
    plan.firstNumber = firstNumber;
    plan.pieceSize = static_cast<std::uint64_t>(pieceSize);
    plan.options = options;
    // Standard input may be a file under one of the set's names, which
    // writing would destroy as it is read.
    const FileStatus& status = stream.OpenedStatus();
    const FileStatus* source = status.kind == FileKind::Regular ? &status : nullptr;
    // Every split has at least two pieces; names further on are checked as
    // the stream reaches them.
    // Its recovery data is read back from the pieces: a stream passes once.
    RunSplit(
        plan, source, 2, progress,
        [&stream](SplitPlan& p, PieceFiles& pieces, ProgressMeter& meter, PieceDigests& sums) {
            SplitStreamIntoPieces(stream, p, pieces, meter, sums);
        },
        {}, report);
    if (!withoutChecksums.empty()) report.note = report.noChecksumReason = withoutChecksums;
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
    SplitReport report;
    const bool done = SplitFile(FileToSplit, FirstNumber, FailureText, PieceSize, progress, options, report);
    if (done) SuccessNote = report.note;
    return done;
}

bool SplitFile(const std::string& FileToSplit, std::int32_t FirstNumber, std::string& FailureText,
               std::int32_t PieceSize, const Progress& progress, const SplitOptions& options, SplitReport& report)
{
    return ReportingFailure(FailureText,
                            [&] { Split(FileToSplit, FirstNumber, PieceSize, progress, options, report); });
}

bool SplitStream(int Input, const std::string& Name, std::int32_t FirstNumber, std::string& FailureText,
                 std::int32_t PieceSize, const Progress& progress, const SplitOptions& options,
                 std::string& SuccessNote)
{
    SplitReport report;
    const bool done = ReportingFailure(
        FailureText, [&] { SplitInput(Input, Name, FirstNumber, PieceSize, progress, options, report); });
    if (done) SuccessNote = report.note;
    return done;
}

}  // namespace quorvel::Module1
