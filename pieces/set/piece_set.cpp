#include "set/piece_set.h"

#include "base/progress_meter.h"
#include "base/work_sharing.h"
#include "formats/checksum_file.h"
#include "formats/file_names.h"
#include "formats/little_endian.h"
#include "formats/piece_format.h"
#include "os/errors.h"
#include "set/piece_check.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <limits>
#include <mutex>

namespace quorvel {

namespace {

// What a place held: the set, or how far the check got and why it stopped.
struct Attempt {
    std::optional<PieceSet> set;
    std::int64_t reached = -1;
    std::string failure;
};

Attempt TryPlace(const std::string& base, const TemplateHeader& header, bool keepOpen, ProgressMeter& meter)
{
    Attempt attempt;
    try {
        attempt.set = CheckPieces(base, header, keepOpen, meter, &attempt.reached);
    } catch (const std::runtime_error& error) {
        attempt.failure = error.what();
    }
    return attempt;
}

// Whether two bases name the same pieces: the same file name in the same
// folder, however the folder is spelt ("x" and "./x").
bool SamePlace(const std::string& a, const std::string& b)
{
    if (FileNameOf(a) != FileNameOf(b)) return false;
    auto folder = [](const std::string& path) { return FolderOf(path).empty() ? std::string(".") : FolderOf(path); };
    const auto first = StatPath(folder(a));
    const auto second = StatPath(folder(b));
    return first && second && SameFile(*first, *second);
}

}  // namespace

std::string PieceSet::Path(std::size_t k) const { return PieceName(base, firstNumber + static_cast<std::int64_t>(k)); }

std::uint64_t PieceSet::DataBytes() const
{
    std::uint64_t total = 0;
    for (const auto& piece : pieces) total += piece.size;
    return total;
}

bool PieceSet::MatchesRecordedLength(const TemplateHeader& header) const
{
    return static_cast<std::uint32_t>(DataBytes()) == static_cast<std::uint32_t>(header.SourceLength);
}

TemplateHeader ReadTemplateFile(const std::string& templatePath)
{
    File file = File::OpenForReading(templatePath);
    TemplateHeader header = ReadTemplate(file);
    file.Close();
    return CheckedTemplate(std::move(header), templatePath);
}

TemplateHeader CheckedTemplate(TemplateHeader header, const std::string& templatePath)
{
    if (header.PieceCount < 1)
        throw Refusal(Quoted(templatePath) + " records no pieces (its piece count is " +
                      std::to_string(header.PieceCount) + ")");
    if (!PieceNumbersFit(header.FirstNumber, header.PieceCount))
        throw Refusal(Quoted(templatePath) + " is damaged: its piece numbers (from " +
                      std::to_string(header.FirstNumber) + ") are out of range");
    // A path is never stored with a NUL; one would cut every piece name
    // short at the same place, so all pieces would name one file.
    if (header.SourcePath.find('\0') != std::string::npos)
        throw Refusal(Quoted(templatePath) + " is damaged: its recorded path " + Quoted(header.SourcePath) +
                      " holds a NUL byte");
    return header;
}

std::vector<std::string> CandidateBases(const TemplateHeader& header, const std::string& templatePath)
{
    std::vector<std::string> bases{header.SourcePath};
    const std::string folder = FolderOf(templatePath);
    for (const std::string& name : {FileNameOf(header.SourcePath), RecordedFileName(header.SourcePath)}) {
        const std::string beside = folder + name;
        if (name.empty()) continue;
        if (std::none_of(bases.begin(), bases.end(),
                         [&](const std::string& b) { return b == beside || SamePlace(b, beside); }))
            bases.push_back(beside);
    }
    return bases;
}

std::optional<std::string> RecordedLengthProblem(std::uint64_t dataBytes, const TemplateHeader& header,
                                                 const std::string& templatePath)
{
    const auto recorded = static_cast<std::uint32_t>(header.SourceLength);
    if (static_cast<std::uint32_t>(dataBytes) == recorded) return std::nullopt;
    return "The pieces hold " + std::to_string(dataBytes) +
           " data bytes in all, which does not agree with the length " + Quoted(templatePath) + " records (" +
           std::to_string(recorded) + ", the low 32 bits of the length)";
}

std::optional<std::string> FindChecksumFile(const std::string& base, const TemplateHeader& header,
                                            const std::string& templatePath)
{
    std::vector<std::string> places{ChecksumName(base)};
    for (const auto& other : CandidateBases(header, templatePath))
        if (FolderOf(other) == FolderOf(templatePath)) places.push_back(ChecksumName(other));
    for (const auto& place : places)
        if (LinkStatus(place)) return place;
    return std::nullopt;
}

std::string NoChecksumFileReason(const std::string& base)
{
    const std::string name = FileNameOf(ChecksumName(base));
    if (name.size() <= kNameLimit) return {};
    return "its name, " + Quoted(name) + ", would be " + OverTheNameLimit(name.size()) + ", so the set has none";
}

namespace {

// Pieces checked as one task: enough to make handing them out cost nothing,
// few enough that a check stopped by a missing piece wastes little.
constexpr std::int64_t kPiecesPerTask = 64;

// Opens piece k and checks its structure; throws what is wrong with it.
// `holdOpen` keeps it open for the copy. With `outOfDescriptors`, running
// out of descriptors sets it instead of throwing, so that the piece can be
// checked again once the held ones are given back.
void CheckOnePiece(PieceSet& set, std::size_t k, bool holdOpen, bool* outOfDescriptors)
{
    const std::string name = set.Path(k);
    File file;
    try {
        file = File::OpenForReading(name);
    } catch (const std::runtime_error& error) {
        // A missing piece is said as every command says it.
        if (ErrorNumber(error) == ENOENT) throw Refusal(PieceMissing(name).text);
        if (!outOfDescriptors || !IsTooManyOpen(ErrorNumber(error))) throw;
        *outOfDescriptors = true;
        return;
    }
    PieceHeader pieceHeader;
    if (const auto problem = PieceStructureProblem(file, pieceHeader)) throw Refusal(*problem);
    FoundPiece& piece = set.pieces[k];
    piece.size = pieceHeader.ElementCount;
    piece.identity = file.OpenedStatus().identity;
    if (holdOpen)
        piece.file = std::make_unique<File>(std::move(file));
    else
        file.Close();
}

}  // namespace

PieceSet CheckPieces(const std::string& base, const TemplateHeader& header, bool keepOpen, ProgressMeter& meter,
                     std::int64_t* reached)
{
    const std::int64_t count = header.PieceCount;
    PieceSet set{base, header.FirstNumber, {}};
    // Pieces are checked in tasks of a few, on more than one thread for a
    // set of many (opening a file and reading its header and trailer cost
    // more than copying a small piece). Every piece before the first one that
    // fails is checked, and none much past it: names are made as the check
    // goes, so a template that claims thousands of pieces costs little past
    // the first one missing.
    std::int64_t firstFailed = count;
    std::exception_ptr failure;
    std::mutex failureMutex;
    std::atomic<std::int64_t> lowestFailed{count};
    std::atomic<bool> holdOpen{keepOpen};
    std::vector<std::int64_t> retry;  // pieces met when descriptors ran out
    auto failed = [&](std::int64_t k) {
        std::lock_guard lock(failureMutex);
        if (k < firstFailed) {
            firstFailed = k;
            failure = std::current_exception();
            lowestFailed = k;
        }
    };

    set.pieces.resize(static_cast<std::size_t>(count));
    const std::int64_t tasks = (count + kPiecesPerTask - 1) / kPiecesPerTask;
    ShareWork(tasks, ThreadsForFiles(count), [&](std::int64_t task, unsigned) {
        const std::int64_t first = task * kPiecesPerTask;
        const std::int64_t last = std::min(count, first + kPiecesPerTask);
        std::int64_t checked = 0;
        for (std::int64_t k = first; k < last && k < lowestFailed; ++k, ++checked) {
            // A stop is heard before each file is opened.
            meter.CheckStop();
            bool outOfDescriptors = false;
            try {
                CheckOnePiece(set, static_cast<std::size_t>(k), holdOpen, keepOpen ? &outOfDescriptors : nullptr);
            } catch (const std::exception&) {
                failed(k);
                break;
            }
            if (outOfDescriptors) {
                // Hold none from here on; those held go back below, and this
                // piece is checked again then.
                holdOpen = false;
                std::lock_guard lock(failureMutex);
                retry.push_back(k);
            }
        }
        meter.Advance(static_cast<std::uint64_t>(checked));
    });
    if (!holdOpen)
        for (auto& piece : set.pieces) piece.file.reset();
    std::sort(retry.begin(), retry.end());
    for (const std::int64_t k : retry) {
        if (k >= firstFailed) break;
        meter.CheckStop();
        try {
            CheckOnePiece(set, static_cast<std::size_t>(k), false, nullptr);
        } catch (const std::exception&) {
            failed(k);
        }
    }
    if (reached) *reached = firstFailed;
    if (failure) {
        // A stop asked for meanwhile is what the caller hears.
        meter.CheckStop();
        std::rethrow_exception(failure);
    }
    return set;
}

bool CanHoldOpen(std::size_t pieces) { return pieces <= SpareDescriptors(); }

PieceSet FindPieceSet(const TemplateHeader& header, const std::vector<std::string>& places,
                      const PreferOther& preferOther, ProgressMeter& meter)
{
    const auto count = static_cast<std::size_t>(header.PieceCount);
    const bool keepOpen = CanHoldOpen(count);

    const std::vector<std::string>& bases = places;
    std::vector<Attempt> attempts;
    meter.StartPhase(Phase::ReadingHeaders, count);
    attempts.push_back(TryPlace(bases[0], header, keepOpen, meter));
    for (std::size_t i = 1; i < bases.size(); ++i) {
        // With the recorded set whole, a set beside the template matters only
        // if it really is another one.
        if (attempts[0].set) {
            const auto recordedFirst = StatPath(attempts[0].set->Path(0));
            const auto besideFirst = StatPath(PieceName(bases[i], header.FirstNumber));
            if (!besideFirst || (recordedFirst && SameFile(*recordedFirst, *besideFirst))) continue;
        }
        meter.StartPhase(Phase::ReadingHeaders, count);
        attempts.push_back(TryPlace(bases[i], header, false, meter));
        Attempt& other = attempts.back();
        if (!other.set) continue;
        if (!attempts[0].set) return std::move(*other.set);
        if (preferOther(*attempts[0].set, *other.set, meter)) return std::move(*other.set);
    }
    if (attempts[0].set) return std::move(*attempts[0].set);

    // No place holds the whole set: report the place that got furthest, the
    // recorded one when they tie.
    const Attempt* closest = &attempts[0];
    for (const auto& attempt : attempts)
        if (attempt.reached > closest->reached) closest = &attempt;
    std::string text = closest->failure;
    if (attempts.size() > 1)
        text += closest == &attempts[0]
                    ? " (nor is the set beside the template, as " + Quoted(bases[1] + ".*") + ")"
                    : " (the pieces are not where the split wrote them either, as " + Quoted(bases[0] + ".*") + ")";
    throw Refusal(text);
}

const File& OpenForCopy(PieceSet& set, std::size_t k)
{
    FoundPiece& piece = set.pieces[k];
    if (!piece.file) {
        const std::string path = set.Path(k);
        auto file = std::make_unique<File>(File::OpenForReading(path));
        // The very file checked, of the length checked: its header was read
        // then; reading it again costs more than the copy of a small piece.
        const FileStatus& now = file->OpenedStatus();
        if (SameFile(now.identity, piece.identity) && now.size == std::uint64_t{piece.size} + kPieceOverhead) {
            piece.file = std::move(file);
            return *piece.file;
        }
        PieceHeader header;
        header.ElementCount = piece.size;  // kept when the header cannot be read
        const auto problem = PieceStructureProblem(*file, header);
        if (header.ElementCount != piece.size)
            throw Refusal(PieceChanged(path, HeaderNowGives(header.ElementCount, piece.size)).text);
        if (problem) throw Refusal(PieceChanged(path, *problem).text);
        piece.file = std::move(file);
    }
    return *piece.file;
}

const File& OpenForHashing(PieceSet& set, std::size_t k, bool& heldOpen)
{
    FoundPiece& piece = set.pieces[k];
    heldOpen = static_cast<bool>(piece.file);
    if (!piece.file) piece.file = std::make_unique<File>(File::OpenForReading(set.Path(k)));
    return *piece.file;
}

void ReleasePiece(PieceSet& set, std::size_t k)
{
    if (auto& file = set.pieces[k].file) {
        file->Close();
        file.reset();
    }
}

}  // namespace quorvel
