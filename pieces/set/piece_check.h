#pragma once
// The check of a piece file, for every stage that reads pieces: finding a
// set, a glue, a verify, a repair, recovery data made from a set. Each thing
// a piece can turn out to be has one verdict and one wording, made here, so
// that every stage says the same of the same file.

#include "base/sha256.h"
#include "formats/piece_format.h"
#include "os/file_system.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

class ProgressMeter;
struct HashingCopy;

enum class PieceFault {
    None,
    Missing,      // no file of its name
    NotAFile,     // a folder or a special file stands under its name
    WrongLength,  // a file of another length than the set says the piece has
    Malformed,    // its header and trailer disagree with each other or with its length
    Damaged,      // its bytes do not hash to its checksum
    Changed,      // it changed after it was checked, or while it was read
    Unreadable,   // opening or reading it failed (`error` says how)
};

struct PieceVerdict {
    PieceFault fault = PieceFault::None;
    std::string text;  // the line for the user, naming the file; empty when sound
    int error = 0;     // errno, for Unreadable

    // What was read of it, where it got that far.
    std::uint64_t fileSize = 0;
    std::uint32_t dataBytes = 0;    // from a header found sound (also of a damaged piece)
    std::uint64_t fingerprint = 0;  // FileFingerprint of the file read
    std::optional<Digest> digest;   // of the whole file, when hashed for it (see PieceExpectation::hash)

    bool Sound() const { return fault == PieceFault::None; }
};

// The wording of each verdict, written once.
PieceVerdict PieceMissing(const std::string& name);
PieceVerdict PieceNotAFile(const std::string& name, FileKind kind);
PieceVerdict PieceOfWrongLength(const std::string& name, std::uint64_t size, std::uint64_t pieceSize);
PieceVerdict PieceMalformed(std::string problem);
// `against`: "its checksum", or where the checksum file lists it.
PieceVerdict PieceDamaged(const std::string& name, const std::string& against);
PieceVerdict PieceChanged(const std::string& name, const std::string& how);
// How a piece whose header gave `gave` data bytes when the set was found,
// and now gives `gives`, has changed.
std::string HeaderNowGives(std::uint32_t gives, std::uint32_t gave);
// A failure met opening or reading it: missing (ENOENT), a folder, or
// unreadable with the failure's own text.
PieceVerdict PieceFailure(const std::string& name, const std::exception& failure);

// What a piece file must be.
struct PieceExpectation {
    std::string name;
    // Its data bytes, when known beforehand: from the recovery data, or
    // from its own header when the set was found (`checkedBefore`; a file
    // that now says otherwise has changed since).
    std::optional<std::uint32_t> dataBytes;
    bool checkedBefore = false;
    // The SHA-256 of the whole file (header, data, trailer), when known,
    // and where it comes from, for the verdict.
    const Digest* digest = nullptr;
    std::string digestFrom;
    // Hashed whole even without a digest to match: the verdict then gives
    // the digest found.
    bool hash = false;
};

// Where a piece's data goes as it is read: a glue's output, at the piece's
// place in the split file. Data is written exactly as it was hashed, so a
// sound piece's place holds what its checksum vouched for.
struct PieceOutput {
    const File* file = nullptr;
    std::uint64_t offset = 0;
};

// Checks an open piece file in one reading: its length, header and trailer
// from the very bytes hashed, then its digest; its data goes to `output`
// when given (a piece of up to a few MiB only once it proves sound). Without
// a digest, an output or `hash`, only the header and trailer are read. A
// file that is shorter than its length said when read has changed. `heldOpen`: the file
// has been open since the set was found, so its length is looked up again.
// The meter advances by the bytes hashed and hears a stop. A failure to
// write the output, running out of descriptors and a stop go to the
// caller; anything else wrong with the piece is the verdict.
PieceVerdict CheckPiece(const File& file, bool heldOpen, const PieceExpectation& expected, HashingCopy& hasher,
                        ProgressMeter& meter, PieceOutput output = {});

// The same, opening the file by its name first.
PieceVerdict CheckPieceNamed(const PieceExpectation& expected, HashingCopy& hasher, ProgressMeter& meter,
                             PieceOutput output = {});

// What can be known of a piece without opening it: whether it is there, a
// regular file, of `dataBytes` data bytes.
PieceVerdict SurveyPiece(const std::string& name, std::uint32_t dataBytes);

// Whether the piece `name` is sound in itself: its header and trailer
// agree with its length, whatever length a set gives it.
bool SoundOfItsOwnLength(const std::string& name, ProgressMeter& meter);

// A piece read a part at a time, by a rebuilding or an encoding that goes
// through a set's pieces a column at a time, and checked as a whole once
// its last part is read: its length when opened, then its digest over
// header, data and trailer (a header or trailer that is wrong cannot match
// it). After a failure the parts read as zeros and the verdict stands.
class PieceReading {
public:
    // Opens the piece and reads its header. `expected` must give its
    // length and its digest.
    explicit PieceReading(PieceExpectation expected);

    // The data at `offset` of the piece's data.
    void ReadPart(std::uint64_t offset, unsigned char* part, std::size_t size);
    // Reads the trailer and decides the digest; the verdict.
    const PieceVerdict& Finish();
    // Closes the file; parts read later open it again for each read.
    void LetGo();
    bool Held() const { return file_.IsOpen(); }

    const PieceVerdict& Verdict() const { return verdict_; }

private:
    template <typename Step>
    void Guarded(const Step& step);
    const File& Opened(File& once);

    PieceExpectation expected_;
    File file_;
    Sha256 hasher_;
    PieceVerdict verdict_;
};

// Reads the header and trailer of an open piece file and checks what every
// piece of a set satisfies: one dimension, lowest index 1, a trailer equal
// to the element count, and a file of exactly N + 14 bytes. Returns the
// problem, naming the file, or nothing; `header` gets what was read.
std::optional<std::string> PieceStructureProblem(const File& file, PieceHeader& header);
// The same check of a piece read whole into memory: `size` bytes at `bytes`.
std::optional<std::string> PieceStructureProblem(const std::string& name, const unsigned char* bytes, std::size_t size,
                                                 PieceHeader& header);

}  // namespace quorvel
