#include "data_mover.h"
#include "failure_handler.h"
#include "file_handle.h"
#include "file_names.h"
#include "module1.h"
#include "piece_format.h"
#include "replacing_file.h"
#include "template_format.h"
#include "work_sharing.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace quorvel::Module1 {

namespace {

constexpr std::int64_t kMostPieces = std::numeric_limits<std::int16_t>::max();
constexpr std::int64_t kLargestNumber = std::numeric_limits<std::int32_t>::max();

// Pieces are separate files, so the kernel copies into several of them at
// once; small files are not worth a thread.
unsigned ThreadsFor(std::uint64_t length)
{
    constexpr std::uint64_t kWorthAThread = 64u << 20;
    if (length < kWorthAThread) return 1;
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

void RefuseBadArguments(std::int32_t firstNumber, std::int32_t pieceSize)
{
    if (pieceSize <= 0)
        throw IoError("The piece size must be at least 1 byte; " + std::to_string(pieceSize) + " was given");
    if (firstNumber < 0)
        throw IoError("The first piece number cannot be negative; " + std::to_string(firstNumber) +
                      " was given");
}

// A piece or template name may already be a link to (or another name of) the
// file being split; writing it would destroy the very data being split.
void RefuseOverwritingSource(const std::string& target, const struct stat& source)
{
    const auto existing = StatPath(target);
    if (existing && SameFile(*existing, source))
        throw IoError("Cannot write " + Quoted(target) + ": it is the file being split");
}

void WriteOnePiece(const File& source, std::uint64_t offset, std::uint32_t size, const std::string& name,
                   const struct stat& sourceStatus, DataMover& mover, ProgressMeter& meter)
{
    File piece = File::OpenForWriting(name);
    if (SameFile(piece.OpenedStatus(), sourceStatus))
        throw IoError("Cannot write " + Quoted(name) + ": it is the file being split");
    if (piece.OpenedStatus().st_size != 0) piece.Truncate(0);
    piece.WriteAt(0, EncodePieceHeader(size).data(), kPieceHeaderSize);
    mover.Copy(source, offset, piece, kPieceHeaderSize, size, meter);
    piece.WriteAt(kPieceHeaderSize + size, EncodePieceTrailer(static_cast<std::int32_t>(size)).data(),
                  kPieceTrailerSize);
    piece.Close();
}

void Split(const std::string& path, std::int32_t firstNumber, std::int32_t pieceSize, const Progress& progress)
{
    RefuseBadArguments(firstNumber, pieceSize);

    File source = File::OpenForReading(path);
    const struct stat sourceStatus = source.OpenedStatus();
    const auto length = static_cast<std::uint64_t>(sourceStatus.st_size);
    const auto size = static_cast<std::uint64_t>(pieceSize);
    // Up to one byte over a piece is refused, although it would make two.
    if (length <= size + 1) throw IoError(kTooSmall);

    const auto count = static_cast<std::int64_t>((length + size - 1) / size);
    if (count > kMostPieces)
        throw IoError(Quoted(path) + " is too large to split into pieces of " + std::to_string(size) +
                      " bytes: it would need " + std::to_string(count) + " pieces, and a template records at most " +
                      std::to_string(kMostPieces));
    if (firstNumber + count - 1 > kLargestNumber)
        throw IoError("Piece numbers starting at " + std::to_string(firstNumber) + " would run past " +
                      std::to_string(kLargestNumber));

    for (std::int64_t k = 0; k < count; ++k) RefuseOverwritingSource(PieceName(path, firstNumber + k), sourceStatus);
    RefuseOverwritingSource(TemplateName(path), sourceStatus);

    // A template left by an earlier split of this path would otherwise
    // vouch for pieces this split is about to rewrite, should it fail.
    RemoveIfPresent(TemplateName(path), "the old template");

    source.AdviseSequential();
    ProgressMeter meter(progress, length, "The split was stopped before it finished; no template was written");
    const unsigned threads = ThreadsFor(length);
    std::vector<DataMover> movers(threads);
    ShareWork(count, threads, [&](std::int64_t k, unsigned worker) {
        const std::uint64_t offset = static_cast<std::uint64_t>(k) * size;
        const auto pieceLength = static_cast<std::uint32_t>(std::min(size, length - offset));
        WriteOnePiece(source, offset, pieceLength, PieceName(path, firstNumber + k), sourceStatus, movers[worker],
                      meter);
    });
    meter.Finish();

    // The template goes last and appears whole, so a set of pieces without a
    // template is known to be unfinished.
    TemplateHeader header;
    header.SourceLength = static_cast<std::int32_t>(static_cast<std::uint32_t>(source.Status().st_size));
    header.SourcePath = path;
    header.PieceCount = static_cast<std::int16_t>(count);
    header.FirstNumber = firstNumber;
    source.Close();
    ReplacingFile templateFile(TemplateName(path));
    WriteTemplate(templateFile.file(), header);
    templateFile.Commit();
}

}  // namespace

bool SplitFile(const std::string& FileToSplit, std::int32_t FirstNumber, std::string& FailureText,
               std::int32_t PieceSize, const Progress& progress)
{
    return ReportingFailure(FailureText, [&] { Split(FileToSplit, FirstNumber, PieceSize, progress); });
}

}  // namespace quorvel::Module1
