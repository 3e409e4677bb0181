/*
 * Feeds arbitrary bytes to the template, piece, glue, checksum and recovery header code, and
 * aborts through Require at the first property that does not hold. An entry point either meets a
 * refusal, whose text it mostly checks too, or takes the result and compares it with one reached
 * another way: the bytes encoded again, or what the deliberately simple readers PieceData and
 * WellFormedPiece find. Input that must be a file goes into a MemoryFile or a Folder, whose
 * destructors clean up on a normal return. The entry points share no state, so one input cannot
 * affect the next.
 */
#include "fuzz_checks.h"

#include "base/hashing_copy.h"
#include "base/progress_meter.h"
#include "base/sha256.h"
#include "formats/checksum_file.h"
#include "formats/file_names.h"
#include "formats/piece_format.h"
#include "formats/recovery_format.h"
#include "formats/template_format.h"
#include "operations.h"
#include "os/errors.h"
#include "os/file_system.h"
#include "set/piece_check.h"

#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace quorvel::fuzz {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Works in builds with NDEBUG too, where assert() would vanish. abort() runs no destructors, so a
// promise broken while a Folder exists leaves its files on disk.
void Require(bool holds, const char* promise)
{
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

// A file that lives only in memory, reachable by a path.
class MemoryFile {
public:
    // The descriptor's offset stays at the end after the write, but opening path() makes a new
    // open file that starts at 0. An empty input passes too: write returns 0, which equals the
    // size.
    MemoryFile(const std::uint8_t* data, std::size_t size) : fd_(::memfd_create("fuzz", MFD_CLOEXEC))
    {
        Require(fd_ >= 0, "memfd_create works");
        Require(::write(fd_, data, size) == static_cast<ssize_t>(size), "memfd takes the input");
    }
    ~MemoryFile() { ::close(fd_); }
    // Names the descriptor itself, so the path can be opened only while this object lives and only
    // from this process.
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

// A fresh folder, removed with its files afterwards (it never has subfolders).
class Folder {
public:
    Folder()
    {
        // In memory where there is such a place: a glue per input is many files.
        const std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        // mkdtemp replaces the X's in place, so it needs a writable buffer with a closing null
        // rather than a string literal; root_ is then read back from that buffer.
        std::vector<char> name(base.begin(), base.end());
        for (char c : std::string("/quorvel-fuzz-XXXXXX")) name.push_back(c);
        name.push_back('\0');
        Require(::mkdtemp(name.data()) != nullptr, "mkdtemp works");
        root_ = name.data();
    }
    ~Folder()
    {
        // Listing() has closed the directory and returned its own set of names before the first
        // unlink, so nothing is removed from under a running readdir. The rmdir after it succeeds
        // only once the folder is empty.
        for (const auto& name : Listing()) ::unlink((root_ + "/" + name).c_str());
        ::rmdir(root_.c_str());
    }
    std::string operator/(const std::string& name) const { return root_ + "/" + name; }
    // A sorted set, so that two listings compare with == whatever order readdir gives. A folder
    // that cannot be opened gives an empty set.
    std::set<std::string> Listing() const
    {
        std::set<std::string> names;
        if (DIR* dir = ::opendir(root_.c_str())) {
            while (const dirent* entry = ::readdir(dir))
                if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, "..")) names.insert(entry->d_name);
            ::closedir(dir);
        }
        return names;
    }

private:
    std::string root_;
};

// Empty bytes still create a file, of length 0, which is how an empty part of the input becomes an
// empty piece.
void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    Require(file != nullptr, "test file can be created");
    Require(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(), "test file can be written");
    std::fclose(file);
}

// A file that cannot be opened reads as empty, just as an empty one does; a caller that must tell
// them apart has to look at the listing.
Bytes ReadFile(const std::string& path)
{
    Bytes bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        std::uint8_t buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(file);
    }
    return bytes;
}

// Gives at least one part, so parts[0] exists even for an empty input. Separators side by side
// give empty parts: "abQSEPQSEPc" becomes "ab", "" and "c".
std::vector<Bytes> SplitAtSeparators(const std::uint8_t* data, std::size_t size)
{
    static const char separator[] = "QSEP";
    std::vector<Bytes> parts(1);
    for (std::size_t i = 0; i < size;) {
        // The length test comes first, so memcmp never reads past the end; a tail shorter than
        // four bytes is plain data.
        if (i + 4 <= size && std::memcmp(data + i, separator, 4) == 0) {
            parts.emplace_back();
            i += 4;
        } else {
            parts.back().push_back(data[i++]);
        }
    }
    return parts;
}

// The data a well-formed piece file holds, read the simple way; nothing when
// the glue must refuse it.
bool PieceData(const Bytes& file, Bytes& data)
{
    // Looser than WellFormedPiece: bytes 6 to 9 and whatever follows the data are not looked at.
    // The size test must come first, since the bytes up to index 5 are read right after it.
    if (file.size() < 10 || file[0] != 1 || file[1] != 0) return false;
    // Little-endian, widened to 64 bits before shifting so that neither the shift by 24 nor 10 + n
    // below can overflow. Bytes 02 01 00 00 give 2 + 256 = 258.
    const std::uint64_t n = std::uint64_t{file[2]} | std::uint64_t{file[3]} << 8 | std::uint64_t{file[4]} << 16 |
                            std::uint64_t{file[5]} << 24;
    if (file.size() < 10 + n) return false;
    data.assign(file.begin() + 10, file.begin() + 10 + static_cast<std::ptrdiff_t>(n));
    return true;
}

// Whether bytes are a sound piece file, read the simple way: one dimension,
// N data bytes from index 1, the trailer N again, N + 14 bytes in all.
bool WellFormedPiece(const Bytes& file, Bytes& data)
{
    const auto get32 = [&](std::size_t at) {
        return std::uint32_t{file[at]} | std::uint32_t{file[at + 1]} << 8 | std::uint32_t{file[at + 2]} << 16 |
               std::uint32_t{file[at + 3]} << 24;
    };
    // At least 14 bytes are needed before any field is read; get32(6) reaches as far as byte 9.
    if (file.size() < 14 || file[0] != 1 || file[1] != 0 || get32(6) != 1) return false;
    const std::uint32_t n = get32(2);
    // The exact size is tested before the trailer is read, which keeps that read inside the file.
    // The sum is 64-bit, so an n near 2^32 cannot wrap to a small size. With n = 5 the file has 19
    // bytes: data at 10 to 14, trailer at 15 to 18.
    if (file.size() != std::uint64_t{n} + 14 || get32(10 + std::size_t{n}) != n) return false;
    data.assign(file.begin() + 10, file.begin() + 10 + static_cast<std::ptrdiff_t>(n));
    return true;
}

}  // namespace

void CheckTemplateBytes(const std::uint8_t* data, std::size_t size)
{
    TemplateHeader header;
    try {
        header = DecodeTemplate(data, size, "fuzz.tem");
    } catch (const std::runtime_error& refused) {
        // Only std::runtime_error counts as a refusal. An exception not derived from it escapes
        // this function and ends the run as a failure.
        Require(std::strstr(refused.what(), "fuzz.tem") != nullptr, "a refusal names the template");
        return;
    }
    const auto encoded = EncodeTemplate(header);
    // Bytes after the template are allowed, so the encoding may be shorter than the input. This
    // test also keeps the memcmp below within `data`.
    Require(encoded.size() <= size, "a template is no longer than its bytes");
    Require(std::memcmp(encoded.data(), data, encoded.size()) == 0, "a template encodes back to its bytes");
}

void CheckPieceVerdicts(const std::uint8_t* data, std::size_t size)
{
    const MemoryFile memory(data, size);
    const std::string name = memory.path();
    Bytes expectedData;
    // expectedData stays empty when the piece is not well formed, and the output check further
    // down relies on the two going together.
    const bool wellFormed = WellFormedPiece(Bytes(data, data + size), expectedData);
    Sha256 sha;
    sha.Update(data, size);
    const Digest own = sha.Final();
    Digest other = own;
    // One flipped bit is enough to make a digest that surely differs from the input's own.
    other[0] ^= 1;

    HashingCopy hasher;
    // With no callback the meter only counts: it never reports and never throws Stopped.
    ProgressMeter meter(nullptr, 0, "stopped");
    // Runs one check and tests what holds for any verdict, whatever was expected. The file is
    // opened anew each time, while the hasher and meter are shared by all the runs, so state left
    // over from one could show in the next.
    const auto check = [&](PieceExpectation expected, PieceOutput output = {}) {
        expected.name = name;
        const PieceVerdict verdict = CheckPiece(File::OpenForReading(name), false, expected, hasher, meter, output);
        Require(verdict.Sound() == verdict.text.empty(), "a verdict has a text exactly when the piece is not sound");
        Require(verdict.Sound() || verdict.text.find(name) != std::string::npos, "a verdict names the piece");
        Require(!verdict.Sound() || verdict.dataBytes == expectedData.size(), "a sound piece gives its data bytes");
        return verdict;
    };

    // Its header and trailer alone, as a set is found; the same of its bytes
    // read into memory.
    const PieceVerdict structure = check({});
    Require(structure.Sound() == wellFormed, "the structure check passes exactly the well-formed pieces");
    PieceHeader header;
    // The inequality of two booleans means exactly one is true: a problem is found or the piece is
    // well formed, never both and never neither.
    Require(PieceStructureProblem(name, data, size, header).has_value() != wellFormed,
            "a piece in memory is judged as the same piece in a file");

    // Read and hashed for its digest, as a verify reads it.
    PieceExpectation hashed;
    hashed.hash = true;
    const PieceVerdict read = check(hashed);
    Require(read.Sound() == wellFormed, "a piece read whole is judged as its structure is");
    // The digest is tested for presence before it is read, so a sound verdict without one breaks
    // the promise instead of reading an empty optional.
    Require(!read.Sound() || (read.digest && *read.digest == own), "a sound piece's digest is that of its bytes");

    // Against its own digest, into a glue's output, with the length a set
    // of its size gives: only a well-formed piece passes, and the output
    // then holds exactly its data.
    Folder folder;
    const File out = File::OpenForWriting(folder / "out");
    PieceExpectation glued;
    // The expectation holds a pointer, so `own`, and `other` later, must outlive the checks that
    // use it.
    glued.digest = &own;
    glued.digestFrom = "its line";
    // Guarded because the subtraction is unsigned: an input smaller than the overhead would wrap
    // to a huge length. Such an input keeps the default dataBytes.
    if (size >= kPieceOverhead) glued.dataBytes = static_cast<std::uint32_t>(size - kPieceOverhead);
    const PieceVerdict copied = check(glued, PieceOutput{&out, 0});
    Require(copied.Sound() == wellFormed, "a piece matching its digest passes exactly when well formed");
    // (A piece of more than a few MiB goes out as it is hashed.)
    if (size <= kWholeFileLimit)
        Require(ReadFile(folder / "out") == (copied.Sound() ? expectedData : Bytes{}),
                "a glue's output gets a small piece's data only once it is checked, and then all of it");

    // Against any other digest, never.
    glued.digest = &other;
    const PieceVerdict damaged = check(glued);
    Require(!damaged.Sound(), "a piece that does not match its digest never passes");
    // A malformed piece may be refused for its structure instead, so the kind of fault is fixed
    // only for a well-formed one.
    Require(!wellFormed || damaged.fault == PieceFault::Damaged, "a well-formed piece of another digest is damaged");
}

// Lays the parts out as files, glues them, and rebuilds the result from the parts in memory. The
// template is decoded again outside any try block, so a glue that succeeds on a template the
// decoder refuses also ends the run as a failure.
void CheckGlueOverFiles(const std::uint8_t* data, std::size_t size)
{
    const auto parts = SplitAtSeparators(data, size);
    Folder folder;
    WriteFile(folder / "f.tem", parts[0]);
    // Part k becomes piece number k - 1, since parts[0] is the template: parts[1] is piece 0 and
    // parts[3] is piece 2.
    for (std::size_t k = 1; k < parts.size(); ++k) WriteFile(PieceName(folder / "f", std::int64_t(k) - 1), parts[k]);
    // Taken after the inputs are written and before the glue, so that any name it adds, "out" or a
    // temporary file, shows up as a difference.
    const auto before = folder.Listing();

    std::string failure;
    const bool done = Module1::GlueFile(folder / "f.tem", folder / "out", failure);
    if (!done) {
        Require(!failure.empty(), "a failure says why");
        Require(folder.Listing() == before, "a failed glue creates nothing");
        return;
    }
    // What a correct glue of these files gives, worked out independently.
    const TemplateHeader header = DecodeTemplate(parts[0].data(), parts[0].size(), "f.tem");
    Bytes expected;
    for (std::int64_t k = 0; k < header.PieceCount; ++k) {
        // Undoes the shift used when the files were written: with FirstNumber 2, the first piece
        // (k = 0) is parts[3], the file numbered 2.
        const std::int64_t file = header.FirstNumber + k + 1;  // parts[1] is f.000
        Bytes pieceData;
        // The range is tested before parts[file] is touched. The lower bound is 1, not 0, so the
        // template is never taken for a piece.
        Require(file >= 1 && file < static_cast<std::int64_t>(parts.size()) && PieceData(parts[file], pieceData),
                "a glue succeeds only when every piece is there and sound");
        expected.insert(expected.end(), pieceData.begin(), pieceData.end());
    }
    Require(ReadFile(folder / "out") == expected, "a glue writes exactly the pieces' data");
    Require(failure.empty(), "success leaves the failure text alone");
}

void CheckChecksumText(const std::uint8_t* data, std::size_t size)
{
    // Built from pointer and length, so null bytes in the input reach the parser instead of ending
    // the text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    ChecksumList list;
    try {
        list = ParseChecksumFile(text, "fuzz.sha256");
    } catch (const std::runtime_error& refused) {
        Require(std::strstr(refused.what(), "\"fuzz.sha256\"") != nullptr, "a refusal names the checksum file");
        Require(std::strstr(refused.what(), "line ") != nullptr, "a refusal names the line");
        return;
    }
    std::set<std::string> names;
    for (const auto& entry : list.entries) {
        Require(entry.hex.size() == 64 && entry.hex.find_first_not_of("0123456789abcdef") == std::string::npos,
                "a digest is 64 lower-case hex digits");
        Require(!entry.name.empty() && entry.name.find('/') == std::string::npos, "a name is a bare file name");
        // insert() gives false in `second` for a name already in the set, which is how a duplicate
        // is caught.
        Require(names.insert(entry.name).second, "a name is listed once");
    }
    // Not in a try block: a list that was accepted once must parse again after encoding, and a
    // refusal here escapes as a failure.
    const ChecksumList again = ParseChecksumFile(EncodeChecksumFile(list, "again"), "again.sha256");
    Require(again.length == list.length, "the length encodes back");
    // Must come before the loop, which indexes both lists by the positions of the first.
    Require(again.entries.size() == list.entries.size(), "every entry encodes back");
    for (std::size_t i = 0; i < list.entries.size(); ++i)
        Require(again.entries[i].name == list.entries[i].name && again.entries[i].hex == list.entries[i].hex,
                "an entry encodes back to itself");
}

namespace {

// Checks one header as it stands. It runs twice for an input whose checksum can be put right, so a
// refusal is an accepted outcome both times, provided it names the file.
void CheckOneRecoveryHeader(const std::uint8_t* data, std::size_t size)
{
    RecoveryHeader header;
    try {
        header = DecodeRecoveryHeader(data, size, "fuzz.rec000");
    } catch (const std::runtime_error& refused) {
        Require(std::strstr(refused.what(), "\"fuzz.rec000\"") != nullptr, "a refusal names the recovery file");
        return;
    }
    const RecoveryPlan& plan = header.plan;
    // No more groups than pieces, as each group needs at least one data row, which the loop below
    // checks group by group.
    Require(plan.pieces >= 1 && plan.groups >= 1 && plan.perGroup >= 1 && plan.groups <= plan.pieces,
            "a plan has pieces, groups and recovery blocks");
    for (std::int32_t g = 0; g < plan.groups; ++g)
        Require(plan.DataRows(g) >= 1 && plan.DataRows(g) + plan.perGroup <= kLargestCodeWord,
                "every group is a code word of at most 255 blocks");
    Require(plan.PieceLength(plan.pieces - 1) >= 1, "the last piece holds data");
    for (const auto& block : header.blocks)
        Require(block.group < plan.groups && block.index < plan.perGroup, "every block belongs to the set");
    Require(header.fileNumber < header.fileCount, "the file is one of its set");
    const auto again = EncodeRecoveryHeader(header);
    // The input may go on past the header, so only the encoded length is compared, and only after
    // the size tests show that `data` is long enough.
    Require(again.size() == header.HeaderSize() && again.size() <= size &&
                std::memcmp(again.data(), data, again.size()) == 0,
            "a header encodes back to the bytes it came from");
}

}  // namespace

void CheckRecoveryHeaderBytes(const std::uint8_t* data, std::size_t size)
{
    CheckOneRecoveryHeader(data, size);
    std::uint64_t headerSize = 0;
    try {
        headerSize = RecoveryHeaderSize(data, size, "fuzz.rec000");
    } catch (const std::runtime_error&) {
        // Without a header size there is no telling where the checksum lies, so there is nothing
        // to put right.
        return;
    }
    Require(headerSize <= (4u << 20), "a header is never larger than a few MiB");
    // The checksum to be replaced lies at the end of the header; a header cut short has no room
    // for it.
    if (headerSize > size) return;
    Bytes fixed(data, data + size);
    // The header's last 32 bytes hold the SHA-256 digest of all its bytes before them. For a
    // header of 132 bytes, bytes 0 to 99 are hashed and the digest goes to offset 100.
    const auto own = static_cast<std::size_t>(headerSize - 32);
    Sha256 hasher;
    hasher.Update(fixed.data(), own);
    const Digest digest = hasher.Final();
    // Written into a copy, as the input is const; bytes past the header stay as they were.
    std::memcpy(fixed.data() + own, digest.data(), digest.size());
    CheckOneRecoveryHeader(fixed.data(), fixed.size());
}

}  // namespace quorvel::fuzz
