/*
 * Decides whether a piece file is sound and words what is wrong when it is not. CheckPiece does it
 * in one reading: length, header, trailer, then digest, with the data going to an output when
 * there is one; CheckPieceNamed and SoundOfItsOwnLength open the file and go through it.
 * PieceReading spreads the work over calls: the constructor hashes the header, ReadPart the data
 * in file order, Finish the trailer, and only then is the digest compared. What is wrong with a
 * piece comes back as a PieceVerdict, while running out of descriptors is thrown to the caller.
 */
#include "set/piece_check.h"

#include "base/hashing_copy.h"
#include "base/progress_meter.h"
#include "formats/little_endian.h"
#include "os/errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quorvel {

namespace {

// Pieces up to this size (a piece of the usual 1,350,000 bytes among them)
// are read whole and checked before their data goes to an output.
constexpr std::uint64_t kCheckedBeforeWritten = 4u << 20;

// What is wrong with a piece of `fileSize` bytes whose header says `header`,
// before its trailer is looked at.
std::optional<std::string> HeaderProblem(const std::string& name, std::uint64_t fileSize, const PieceHeader& header)
{
    if (header.Dimensions != 1 || header.LowestIndex != 1)
        return Quoted(name) + ": its header is damaged (" + std::to_string(header.Dimensions) +
               " dimensions, lowest index " + std::to_string(header.LowestIndex) + "; both must be 1)";
    // Widened to 64 bits so that adding the overhead cannot wrap for a damaged count near the top
    // of 32 bits. A count of 1,350,000 asks for a file of 1,350,014 bytes.
    const std::uint64_t n = header.ElementCount;
    if (fileSize != n + kPieceOverhead)
        return Quoted(name) + ": it is " + std::to_string(fileSize) + " bytes long, but its header gives " +
               std::to_string(n) + " data bytes, which make a piece file of " + std::to_string(n + kPieceOverhead);
    return std::nullopt;
}

std::optional<std::string> TrailerProblem(const std::string& name, const PieceHeader& header,
                                          const unsigned char* trailer)
{
    // The stored length is signed, so a header count above 2,147,483,647 cannot match any trailer.
    const auto stored = GetLittleEndian<std::int32_t>(trailer);
    if (stored < 0 || static_cast<std::uint64_t>(stored) != header.ElementCount)
        return Quoted(name) + ": its trailer gives " + std::to_string(stored) + " data bytes, its header " +
               std::to_string(header.ElementCount);
    return std::nullopt;
}

std::string TooShort(const std::string& name, std::uint64_t fileSize)
{
    return Quoted(name) + ": too short to be a piece file (" + std::to_string(fileSize) + " bytes)";
}

// The structure of a file of `fileSize` bytes, read from the file.
std::optional<std::string> StructureProblem(const File& file, const std::string& name, std::uint64_t fileSize,
                                            PieceHeader& header)
{
    PieceHeaderBytes headerBytes{};
    if (file.ReadAt(0, headerBytes.data(), headerBytes.size()) != headerBytes.size()) return TooShort(name, fileSize);
    header = DecodePieceHeader(headerBytes);
    if (auto problem = HeaderProblem(name, fileSize, header)) return problem;
    PieceTrailerBytes trailer{};
    // HeaderProblem has just tied the count to the file's length, so the trailer is looked for
    // inside the file.
    file.ReadExactly(kPieceHeaderSize + header.ElementCount, trailer.data(), trailer.size());
    return TrailerProblem(name, header, trailer.data());
}

PieceVerdict Verdict(PieceFault fault, std::string text)
{
    PieceVerdict verdict;
    verdict.fault = fault;
    verdict.text = std::move(text);
    return verdict;
}

// A hasher left part-way (by a failure or a stop) would carry its bytes
// into the next piece's digest: this starts it afresh on the way out.
class FreshAfter {
public:
    explicit FreshAfter(Sha256& hasher) : hasher_(hasher) {}
    ~FreshAfter()
    {
        if (armed_) hasher_.Final();
    }
    FreshAfter(const FreshAfter&) = delete;
    FreshAfter& operator=(const FreshAfter&) = delete;
    Digest Final()
    {
        armed_ = false;
        return hasher_.Final();
    }

private:
    Sha256& hasher_;
    bool armed_ = true;
};

// Whether a failure belongs to the caller rather than to the piece.
bool CallersFailure(const std::runtime_error& error, const PieceOutput& output)
{
    // A system error that names the output's path comes from the output, not from the piece.
    // Without an output only running out of descriptors counts as the caller's.
    const auto* system = dynamic_cast<const SystemError*>(&error);
    if (output.file && system && system->path() == output.file->path()) return true;
    return IsTooManyOpen(ErrorNumber(error));
}

// The length the piece must have, checked against its header: a file that
// disagrees is of the wrong length, or changed since the set was checked.
std::optional<PieceVerdict> LengthProblem(const PieceExpectation& expected, std::uint64_t fileSize,
                                          const std::optional<std::uint32_t>& headerGives)
{
    if (!expected.dataBytes) return std::nullopt;
    const std::uint64_t planned = std::uint64_t{*expected.dataBytes} + kPieceOverhead;
    // The same mismatch gets its verdict by what was known: 1,350,000 expected data bytes plan a
    // file of 1,350,014, and one of 1,350,010 is Changed if it was checked before, WrongLength if
    // not.
    if (expected.checkedBefore) {
        if (fileSize != planned)
            return PieceChanged(expected.name, "it is now " + std::to_string(fileSize) + " bytes long, where it was " +
                                                   std::to_string(planned));
        if (headerGives && *headerGives != *expected.dataBytes)
            return PieceChanged(expected.name, HeaderNowGives(*headerGives, *expected.dataBytes));
        return std::nullopt;
    }
    if (fileSize != planned) return PieceOfWrongLength(expected.name, fileSize, planned);
    return std::nullopt;
}

}  // namespace

PieceVerdict PieceMissing(const std::string& name) { return Verdict(PieceFault::Missing, Quoted(name) + ": missing"); }

PieceVerdict PieceNotAFile(const std::string& name, FileKind kind)
{
    // A folder gets the text of the EISDIR error, which PieceFailure also maps to this verdict, so
    // both ways of meeting a folder read alike.
    if (kind == FileKind::Folder) return Verdict(PieceFault::NotAFile, SystemError("use", name, EISDIR).what());
    return Verdict(PieceFault::NotAFile, NotARegularFile(name));
}

PieceVerdict PieceOfWrongLength(const std::string& name, std::uint64_t size, std::uint64_t pieceSize)
{
    PieceVerdict verdict =
        Verdict(PieceFault::WrongLength, Quoted(name) + ": it is " + std::to_string(size) +
                                             " bytes long; the piece is " + std::to_string(pieceSize));
    verdict.fileSize = size;
    return verdict;
}

PieceVerdict PieceMalformed(std::string problem) { return Verdict(PieceFault::Malformed, std::move(problem)); }

PieceVerdict PieceDamaged(const std::string& name, const std::string& against)
{
    return Verdict(PieceFault::Damaged, Quoted(name) + ": does not match " + against);
}

PieceVerdict PieceChanged(const std::string& name, const std::string& how)
{
    return Verdict(PieceFault::Changed, Quoted(name) + " was changed while the set was being read: " + how);
}

std::string HeaderNowGives(std::uint32_t gives, std::uint32_t gave)
{
    return "its header now gives " + std::to_string(gives) + " data bytes, where it gave " + std::to_string(gave);
}

PieceVerdict PieceFailure(const std::string& name, const std::exception& failure)
{
    const int error = ErrorNumber(failure);
    if (error == ENOENT) return PieceMissing(name);
    if (error == EISDIR) return PieceNotAFile(name, FileKind::Folder);
    // Refused on opening, as a pipe or a device is.
    if (const auto status = error == 0 ? StatPath(name) : std::nullopt; status && status->kind != FileKind::Regular)
        return PieceNotAFile(name, status->kind);
    PieceVerdict verdict = Verdict(PieceFault::Unreadable, failure.what());
    verdict.error = error;
    return verdict;
}

PieceVerdict CheckPiece(const File& file, bool heldOpen, const PieceExpectation& expected, HashingCopy& hasher,
                        ProgressMeter& meter, PieceOutput output)
{
    const std::string& name = expected.name;
    // Whichever way this function is left, by a return or a throw, the shared hasher has been
    // finished and is ready for the next piece.
    FreshAfter fresh(hasher.hasher);
    PieceVerdict verdict;
    try {
        const FileStatus status = heldOpen ? file.Status() : file.OpenedStatus();
        if (status.kind != FileKind::Regular) return PieceNotAFile(name, status.kind);
        const std::uint64_t size = status.size;
        verdict.fileSize = size;
        verdict.fingerprint = FileFingerprint(status);
        // Puts what has been learned so far onto a verdict made elsewhere. It reads `verdict` at
        // the time of the call, so the data length stays 0 until header and trailer are found
        // sound, and a damaged piece still reports its length.
        auto decided = [&](PieceVerdict found) {
            found.fileSize = verdict.fileSize;
            found.fingerprint = verdict.fingerprint;
            found.dataBytes = verdict.dataBytes;
            return found;
        };
        if (auto wrong = LengthProblem(expected, size, std::nullopt)) return decided(std::move(*wrong));
        const bool reading = expected.digest || output.file || expected.hash;
        hasher.skipZeroBlocks = file.OpenedSparse();
        PieceHeader header;
        std::optional<std::string> problem;
        if (!reading) {
            // With an output the limit is 4,194,304 bytes, and a larger piece is written as it is
            // read; without one nothing is written, and only the whole-file limit counts.
            problem = StructureProblem(file, name, size, header);
        } else if (size <= (output.file ? kCheckedBeforeWritten : kWholeFileLimit)) {
            // A small piece (most, in a set of many) takes one read; one on
            // its way to an output is written only once its digest is known
            // to be right, so that a damaged piece's place is written once,
            // by its rebuilding.
            if (!hasher.ReadAndHashWhole(file, static_cast<std::size_t>(size), true))
                return decided(PieceChanged(name, "it is no longer " + std::to_string(size) + " bytes long"));
            meter.Advance(size);
            // Judged from the buffer that was hashed, not from a second read, so structure and
            // digest speak of the same bytes.
            problem = PieceStructureProblem(name, hasher.buffer.data(), static_cast<std::size_t>(size), header);
        } else {
            // Read header first: the data is placed by the header hashed, and
            // a header changed since the check must not place data the
            // digest never covered.
            PieceHeaderBytes headerBytes{};
            if (file.ReadAt(0, headerBytes.data(), headerBytes.size()) != headerBytes.size())
                return decided(PieceChanged(name, "it is now too short to hold a piece header"));
            // The hash runs over the file in order: header here, data in Copy, trailer last.
            // Leaving one out or swapping them would make a sound piece fail its digest.
            hasher.hasher.Update(headerBytes.data(), headerBytes.size());
            meter.Advance(headerBytes.size());
            header = DecodePieceHeader(headerBytes);
            problem = HeaderProblem(name, size, header);
            // ElementCount sets how much Copy writes at the output's offset, so an unsound or
            // unexpected count has to stop here, before data can spill into another piece's place.
            if (!problem) {
                if (auto wrong = LengthProblem(expected, size, header.ElementCount)) return decided(std::move(*wrong));
                hasher.Copy(file, kPieceHeaderSize, header.ElementCount, output.file, output.offset, meter);
                PieceTrailerBytes trailer{};
                file.ReadExactly(kPieceHeaderSize + header.ElementCount, trailer.data(), trailer.size());
                hasher.hasher.Update(trailer.data(), trailer.size());
                meter.Advance(trailer.size());
                problem = TrailerProblem(name, header, trailer.data());
            }
        }
        // Structure is judged before the digest, so a piece with a bad header or trailer is
        // Malformed even where its checksum would fail as well.
        if (problem) return decided(PieceMalformed(std::move(*problem)));
        if (auto wrong = LengthProblem(expected, size, header.ElementCount)) return decided(std::move(*wrong));
        verdict.dataBytes = header.ElementCount;
        if (expected.digest || expected.hash) {
            const Digest digest = fresh.Final();
            if (expected.hash) verdict.digest = digest;
            if (expected.digest && digest != *expected.digest) return decided(PieceDamaged(name, expected.digestFrom));
        }
        // This test must agree with the one that chose the whole read: with an output, the buffer
        // holds the entire file only up to this size. A larger piece was already written by Copy,
        // so its place may hold bad data when the verdict is Damaged.
        if (output.file && size <= kCheckedBeforeWritten)
            hasher.WriteFromBuffer(*output.file, output.offset, kPieceHeaderSize, header.ElementCount);
    } catch (const HashingFailed&) {
        throw;  // no verdict on the piece
    } catch (const EndedEarly& error) {
        // EndedEarly is a runtime_error too, so this handler has to stand before the general one,
        // which would put it through PieceFailure.
        if (CallersFailure(error, output)) throw;
        // The file is shorter than it was when its length was looked up.
        return PieceChanged(name, "it ended before all of it was read");
    } catch (const std::runtime_error& error) {
        if (CallersFailure(error, output)) throw;
        PieceVerdict failed = PieceFailure(name, error);
        failed.fileSize = verdict.fileSize;
        failed.fingerprint = verdict.fingerprint;
        return failed;
    }
    return verdict;
}

PieceVerdict CheckPieceNamed(const PieceExpectation& expected, HashingCopy& hasher, ProgressMeter& meter,
                             PieceOutput output)
{
    File file;
    try {
        file = File::OpenForReading(expected.name);
    } catch (const std::runtime_error& error) {
        // A lack of descriptors says nothing about this piece, so it goes to the caller; any other
        // runtime_error on opening becomes the verdict.
        if (IsTooManyOpen(ErrorNumber(error))) throw;
        return PieceFailure(expected.name, error);
    }
    return CheckPiece(file, false, expected, hasher, meter, output);
}

PieceVerdict SurveyPiece(const std::string& name, std::uint32_t dataBytes)
{
    int error = 0;
    const auto status = StatPath(name, &error);
    if (!status) {
        if (error == ENOENT) return PieceMissing(name);
        PieceVerdict verdict = Verdict(PieceFault::Unreadable, SystemError("examine", name, error).what());
        verdict.error = error;
        return verdict;
    }
    if (status->kind != FileKind::Regular) return PieceNotAFile(name, status->kind);
    const std::uint64_t size = std::uint64_t{dataBytes} + kPieceOverhead;
    if (status->size != size) return PieceOfWrongLength(name, status->size, size);
    // A default verdict is sound, but here only as far as kind and length go: the contents were
    // not looked at, and no size or fingerprint is filled in.
    return {};
}

bool SoundOfItsOwnLength(const std::string& name, ProgressMeter& meter)
{
    ProgressMeter stopOnly = StopsOnlyOf(meter);
    HashingCopy hasher;
    // With no length, digest, output or `hash` asked for, CheckPiece reads only the header and
    // trailer, so damage within the data goes unnoticed here.
    return CheckPieceNamed({name, std::nullopt, false, nullptr, {}}, hasher, stopOnly).Sound();
}

// The digest is kept as a pointer, not copied, so it must stay alive until Finish has compared it.
PieceReading::PieceReading(PieceExpectation expected) : expected_(std::move(expected))
{
    if (!expected_.dataBytes || !expected_.digest)
        throw std::logic_error("a piece read in parts needs its length and digest");
    Guarded([&] {
        file_ = File::OpenForReading(expected_.name);
        const std::uint64_t size = file_.OpenedStatus().size;
        verdict_.fileSize = size;
        verdict_.fingerprint = FileFingerprint(file_.OpenedStatus());
        if (file_.OpenedStatus().kind != FileKind::Regular) {
            verdict_ = PieceNotAFile(expected_.name, file_.OpenedStatus().kind);
        } else if (auto wrong = LengthProblem(expected_, size, std::nullopt)) {
            verdict_ = std::move(*wrong);
        } else {
            // The header is hashed but not decoded: a wrong one shows up as a digest mismatch in
            // Finish.
            PieceHeaderBytes header{};
            file_.ReadExactly(0, header.data(), header.size());
            hasher_.Update(header.data(), header.size());
        }
    });
    if (!verdict_.Sound()) LetGo();
}

// Runs one step unless an earlier one has failed, and turns its failure into the standing verdict,
// so the first fault found is the one reported. Running out of descriptors is rethrown and leaves
// the verdict as it was.
template <typename Step>
void PieceReading::Guarded(const Step& step)
{
    if (!verdict_.Sound()) return;
    try {
        step();
    } catch (const std::runtime_error& error) {
        if (IsTooManyOpen(ErrorNumber(error))) throw;
        verdict_ = PieceFailure(expected_.name, error);
        LetGo();
    }
}

// `once` belongs to the caller and holds a file reopened for a single read; the returned reference
// must not outlive it.
const File& PieceReading::Opened(File& once)
{
    if (file_.IsOpen()) return file_;
    once = File::OpenForReading(expected_.name);
    return once;
}

// Parts must be asked for in ascending order from 0, without gap or overlap, because each is added
// to the hash as it comes: after 100 bytes at offset 0 the next offset is 100. The hash moves only
// once the read has succeeded, so a call that threw for want of descriptors can be repeated.
void PieceReading::ReadPart(std::uint64_t offset, unsigned char* part, std::size_t size)
{
    Guarded([&] {
        File once;
        Opened(once).ReadExactly(kPieceHeaderSize + offset, part, size);
        hasher_.Update(part, size);
    });
    // The whole part is cleared, so nothing a failed read may have left in it is taken for data.
    if (!verdict_.Sound()) std::memset(part, 0, size);
}

// To be called once, after the last part: it takes the digest out of the hasher, so a second call
// would hash the trailer alone and turn a sound verdict into Damaged.
const PieceVerdict& PieceReading::Finish()
{
    Guarded([&] {
        File once;
        PieceTrailerBytes trailer{};
        Opened(once).ReadExactly(kPieceHeaderSize + std::uint64_t{*expected_.dataBytes}, trailer.data(),
                                 trailer.size());
        hasher_.Update(trailer.data(), trailer.size());
    });
    LetGo();
    const Digest digest = hasher_.Final();
    // An earlier failure keeps its verdict: the hash is then incomplete, and a mismatch would mean
    // nothing.
    if (verdict_.Sound() && expected_.digest && digest != *expected_.digest)
        verdict_ = PieceDamaged(expected_.name, expected_.digestFrom);
    if (verdict_.Sound()) verdict_.dataBytes = *expected_.dataBytes;
    return verdict_;
}

void PieceReading::LetGo() { file_ = File(); }

std::optional<std::string> PieceStructureProblem(const File& file, PieceHeader& header)
{
    return StructureProblem(file, file.path(), file.OpenedStatus().size, header);
}

std::optional<std::string> PieceStructureProblem(const std::string& name, const unsigned char* bytes, std::size_t size,
                                                 PieceHeader& header)
{
    PieceHeaderBytes headerBytes{};
    if (size < headerBytes.size()) return TooShort(name, size);
    std::copy(bytes, bytes + headerBytes.size(), headerBytes.begin());
    header = DecodePieceHeader(headerBytes);
    // This must return before the trailer is located: the count from a damaged header could point
    // past the end of the buffer, and HeaderProblem is what ties it to `size`.
    if (auto problem = HeaderProblem(name, size, header)) return problem;
    return TrailerProblem(name, header, bytes + kPieceHeaderSize + header.ElementCount);
}

}  // namespace quorvel
