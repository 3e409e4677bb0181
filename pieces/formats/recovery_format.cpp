/*
 * Writes and reads the header of a recovery file, and works out which blocks each recovery file
 * carries. A header is a fixed part, then the path, the piece digests, the block entries and a
 * digest of everything before it. Reading goes in stages: the fixed part gives the header's size,
 * the whole header is then fetched and its digest compared, and only after that are the fields
 * taken one by one and checked against each other. Encoder and decoder share no table of fields,
 * so their order and widths must be changed together.
 */
#include "formats/recovery_format.h"
#include "formats/template_format.h"

#include "formats/little_endian.h"
#include "os/errors.h"
#include "os/file_system.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace quorvel {

namespace {

constexpr std::size_t kDigestSize = 32;
// An entry is a two-byte group, a two-byte index and the block's digest.
constexpr std::size_t kEntrySize = 4 + kDigestSize;

// The size of all that follows the fixed part, its closing digest included. A 20-byte path, 10
// pieces and 2 blocks take 20 + 320 + 72 + 32 = 444 bytes.
std::uint64_t VariableSize(std::uint64_t pathLength, std::uint64_t pieces, std::uint64_t blocks)
{
    return pathLength + kDigestSize * pieces + kEntrySize * blocks + kDigestSize;
}

// Appends to a vector the caller owns, which must outlive the writer. The one-argument Put writes
// as many bytes as its argument's type has, so changing the type of a field passed without a cast
// changes the file format.
class Writer {
public:
    explicit Writer(std::vector<unsigned char>& out) : out_(out) {}
    template <typename T>
    void Put(T value)
    {
        const std::size_t at = out_.size();
        out_.resize(at + sizeof(T));
        // The address is taken after the resize, which may have moved the storage.
        PutLittleEndian(out_.data() + at, value);
    }
    void Put(const void* bytes, std::size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(bytes);
        out_.insert(out_.end(), p, p + size);
    }

private:
    std::vector<unsigned char>& out_;
};

// Walks through the bytes without owning them or checking their end; DecodeRecoveryHeader compares
// the size with the header's full size before it makes one.
class Reader {
public:
    // The caller has checked that `bytes` holds everything taken.
    explicit Reader(const unsigned char* bytes) : bytes_(bytes) {}
    template <typename T>
    T Get()
    {
        const T value = GetLittleEndian<T>(Take(sizeof(T)));
        return value;
    }
    const unsigned char* Take(std::size_t size)
    {
        const unsigned char* at = bytes_ + used_;
        used_ += size;
        return at;
    }
    Digest GetDigest()
    {
        Digest digest;
        std::memcpy(digest.data(), Take(kDigestSize), kDigestSize);
        return digest;
    }

private:
    const unsigned char* bytes_;
    std::size_t used_ = 0;
};

Digest HashOf(const unsigned char* bytes, std::size_t size)
{
    Sha256 hasher;
    hasher.Update(bytes, size);
    return hasher.Final();
}

}  // namespace

std::uint64_t RecoveryHeader::HeaderSize() const
{
    return kRecoveryFixedSize + VariableSize(sourcePath.size(), pieceDigests.size(), blocks.size());
}

TemplateHeader TemplateFromRecovery(const RecoveryHeader& recovery)
{
    TemplateHeader header;
    // Only the low 32 bits of the length survive, read as a signed number: 3,000,000,000 becomes
    // -1,294,967,296. The full length remains in the recovery header's plan.
    header.SourceLength = static_cast<std::int32_t>(static_cast<std::uint32_t>(recovery.plan.dataBytes));
    header.SourcePath = recovery.sourcePath;
    header.PieceCount = static_cast<std::int16_t>(recovery.plan.pieces);
    header.FirstNumber = recovery.firstNumber;
    return header;
}

// The digests must come in piece order, since another order gives another identity. File number
// and block list are left out, so the recovery files of one set share one identity.
Digest SetIdentity(const std::vector<Digest>& pieceDigests, const Digest& sourceDigest, std::uint64_t length)
{
    Sha256 hasher;
    for (const auto& digest : pieceDigests) hasher.Update(digest.data(), digest.size());
    hasher.Update(sourceDigest.data(), sourceDigest.size());
    unsigned char bytes[8];
    PutLittleEndian(bytes, length);
    hasher.Update(bytes, sizeof bytes);
    return hasher.Final();
}

std::vector<unsigned char> EncodeRecoveryHeader(const RecoveryHeader& header)
{
    // The length is stored in 16 bits; without this check a path of 70,000 bytes would be recorded
    // as 4,464 long and every later field would be read from the wrong place.
    if (header.sourcePath.size() > std::numeric_limits<std::uint16_t>::max())
        throw Refusal("The path " + Quoted(header.sourcePath) + " is too long to be recorded");
    std::vector<unsigned char> out;
    out.reserve(static_cast<std::size_t>(header.HeaderSize()));
    Writer w(out);
    // RecoveryHeaderSize reads the version, piece count, block count and path length at the fixed
    // offsets 8, 14, 40 and 44, so nothing before them may move or change width.
    w.Put(kRecoveryMagic, sizeof kRecoveryMagic);
    w.Put(kRecoveryVersion);
    w.Put(static_cast<std::uint16_t>(header.plan.perGroup));
    w.Put(static_cast<std::uint16_t>(header.plan.groups));
    w.Put(static_cast<std::uint16_t>(header.plan.pieces));
    w.Put(header.firstNumber);
    w.Put(header.plan.blockSize);
    w.Put(header.plan.dataBytes);
    w.Put(header.fileNumber);
    w.Put(header.fileCount);
    w.Put(static_cast<std::uint32_t>(header.blocks.size()));
    w.Put(static_cast<std::uint16_t>(header.sourcePath.size()));
    w.Put(header.identity.data(), kDigestSize);
    w.Put(header.sourceDigest.data(), kDigestSize);
    w.Put(header.sourcePath.data(), header.sourcePath.size());
    for (const auto& digest : header.pieceDigests) w.Put(digest.data(), kDigestSize);
    for (const auto& block : header.blocks) {
        w.Put(static_cast<std::uint16_t>(block.group));
        w.Put(static_cast<std::uint16_t>(block.index));
        w.Put(block.digest.data(), kDigestSize);
    }
    // Taken before it is appended, so the digest covers every byte but its own.
    const Digest own = HashOf(out.data(), out.size());
    w.Put(own.data(), kDigestSize);
    return out;
}

std::uint64_t RecoveryHeaderSize(const unsigned char* fixed, std::size_t size, const std::string& fileName)
{
    // The size is tested first, so neither the comparison nor the offsets below reach past the
    // bytes given.
    if (size < kRecoveryFixedSize || std::memcmp(fixed, kRecoveryMagic, sizeof kRecoveryMagic) != 0)
        throw Refusal(Quoted(fileName) + " is not a recovery file");
    const auto version = GetLittleEndian<std::uint16_t>(fixed + 8);
    if (version != kRecoveryVersion)
        throw Refusal(Quoted(fileName) + " is a recovery file of version " + std::to_string(version) +
                      ", which this program does not know (it knows version " + std::to_string(kRecoveryVersion) + ")");
    const auto pieces = GetLittleEndian<std::uint16_t>(fixed + 14);
    const auto blocks = GetLittleEndian<std::uint32_t>(fixed + 40);
    const auto pathLength = GetLittleEndian<std::uint16_t>(fixed + 44);
    // These counts have not been checked against the header's digest yet. Bounding them here
    // bounds the returned size, from which ReadRecoveryHeader allocates its buffer.
    if (pieces < 1 || pieces > kMostPieces || blocks < 1 || blocks > static_cast<std::uint32_t>(kMostPieces))
        throw Refusal(Quoted(fileName) + " is damaged: it claims " + std::to_string(pieces) + " pieces and " +
                      std::to_string(blocks) + " blocks");
    return kRecoveryFixedSize + VariableSize(pathLength, pieces, blocks);
}

RecoveryHeader DecodeRecoveryHeader(const unsigned char* bytes, std::size_t size, const std::string& fileName)
{
    const std::uint64_t headerSize = RecoveryHeaderSize(bytes, size, fileName);
    const std::string damaged = Quoted(fileName) + " is damaged: ";
    if (size < headerSize)
        throw Refusal(damaged + "it ends inside its header (" + std::to_string(size) + " of " +
                      std::to_string(headerSize) + " bytes)");
    const auto ownAt = static_cast<std::size_t>(headerSize - kDigestSize);
    // A match shows only that the bytes are those that were hashed, not that the values make sense
    // together, so each field is still checked below.
    if (std::memcmp(HashOf(bytes, ownAt).data(), bytes + ownAt, kDigestSize) != 0)
        throw Refusal(damaged + "its header does not match its own checksum");

    Reader r(bytes);
    // Skips the magic and the version, which RecoveryHeaderSize has already checked.
    r.Take(sizeof kRecoveryMagic + 2);
    RecoveryHeader header;
    const auto perGroup = r.Get<std::uint16_t>();
    const auto groups = r.Get<std::uint16_t>();
    const auto pieces = r.Get<std::uint16_t>();
    header.firstNumber = r.Get<std::int32_t>();
    const auto blockSize = r.Get<std::uint32_t>();
    const auto dataBytes = r.Get<std::uint64_t>();
    header.fileNumber = r.Get<std::uint32_t>();
    header.fileCount = r.Get<std::uint32_t>();
    const auto blockCount = r.Get<std::uint32_t>();
    const auto pathLength = r.Get<std::uint16_t>();
    header.identity = r.GetDigest();
    header.sourceDigest = r.GetDigest();

    if (blockSize < 1 || blockSize > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        throw Refusal(damaged + "its block size is " + std::to_string(blockSize));
    if (perGroup < 1 || perGroup >= kLargestCodeWord)
        throw Refusal(damaged + "it claims " + std::to_string(perGroup) + " recovery blocks per group");
    // The plan is worked out again from the recorded numbers; what it rejects is reported as
    // damage to this file.
    try {
        header.plan = MakeRecoveryPlan(pieces, blockSize, dataBytes, perGroup, groups);
    } catch (const std::runtime_error& error) {
        throw Refusal(damaged + error.what());
    }
    if (!PieceNumbersFit(header.firstNumber, pieces))
        throw Refusal(damaged + "its piece numbers (from " + std::to_string(header.firstNumber) + ") are out of range");
    if (header.fileCount < 1 || header.fileNumber >= header.fileCount)
        throw Refusal(damaged + "it claims to be recovery file " + std::to_string(header.fileNumber) + " of " +
                      std::to_string(header.fileCount));
    // Zero blocks were already refused by RecoveryHeaderSize.
    if (blockCount > static_cast<std::uint64_t>(header.plan.Blocks()))
        throw Refusal(damaged + "it claims " + std::to_string(blockCount) + " blocks, more than the set has");

    header.sourcePath.assign(reinterpret_cast<const char*>(r.Take(pathLength)), pathLength);
    // A NUL would cut the path short wherever it is passed on as a C string.
    if (header.sourcePath.find('\0') != std::string::npos)
        throw Refusal(damaged + "its recorded path holds a NUL byte");
    header.pieceDigests.resize(pieces);
    for (auto& digest : header.pieceDigests) digest = r.GetDigest();
    // Computed afresh from the digests just read, so a header cannot carry one set's identity with
    // another set's checksums.
    if (SetIdentity(header.pieceDigests, header.sourceDigest, dataBytes) != header.identity)
        throw Refusal(damaged + "its set identity does not match the checksums it carries");
    header.blocks.resize(blockCount);
    for (auto& block : header.blocks) {
        block.group = r.Get<std::uint16_t>();
        block.index = r.Get<std::uint16_t>();
        block.digest = r.GetDigest();
        // Keeps both numbers within the plan, so later code can use them as indices into it.
        if (block.group >= header.plan.groups || block.index >= header.plan.perGroup)
            throw Refusal(damaged + "it lists block " + std::to_string(block.index) + " of group " +
                          std::to_string(block.group) + ", which the set does not have");
    }
    return header;
}

// A file shorter than the magic answers false here, where ReadRecoveryHeader throws a Refusal.
bool StartsAsRecoveryFile(const File& file)
{
    char magic[sizeof kRecoveryMagic] = {};
    return file.ReadAt(0, magic, sizeof magic) == sizeof magic && std::memcmp(magic, kRecoveryMagic, sizeof magic) == 0;
}

RecoveryHeader ReadRecoveryHeader(const File& file)
{
    unsigned char fixed[kRecoveryFixedSize];
    const std::size_t got = file.ReadAt(0, fixed, sizeof fixed);
    const std::uint64_t headerSize = RecoveryHeaderSize(fixed, got, file.path());
    std::vector<unsigned char> bytes(static_cast<std::size_t>(headerSize));
    // The second read starts again at 0, as the digest covers the fixed part too. The count really
    // read is passed on, so a file that ends early is reported as such instead of having the
    // buffer's zeros decoded.
    const std::size_t size = file.ReadAt(0, bytes.data(), bytes.size());
    return DecodeRecoveryHeader(bytes.data(), size, file.path());
}

std::vector<RecoveryBlockEntry> RecoveryLayout::BlocksOf(const RecoveryPlan& plan, std::uint32_t number) const
{
    // Files are numbered run by run within each block index. With 10 groups, 4 to a file and 3
    // runs, file 5 has index 1 and run 2, and so holds block 1 of groups 8 and 9; the minimum
    // stops the last run at the final group. The digests are left for the caller to fill in.
    const auto index = static_cast<std::int32_t>(number / static_cast<std::uint32_t>(runs));
    const auto run = static_cast<std::int32_t>(number % static_cast<std::uint32_t>(runs));
    std::vector<RecoveryBlockEntry> blocks;
    for (std::int32_t g = run * groupsPerFile; g < std::min(plan.groups, (run + 1) * groupsPerFile); ++g)
        blocks.push_back({g, index, {}});
    return blocks;
}

RecoveryLayout LayOutRecovery(const RecoveryPlan& plan)
{
    RecoveryLayout layout;
    // A block larger than kLargestRecoveryFile makes the quotient 0, which is raised to one group
    // a file. The plan must have a block size and at least one group, or the division and the
    // clamp are undefined.
    layout.groupsPerFile =
        static_cast<std::int32_t>(std::clamp<std::uint64_t>(kLargestRecoveryFile / plan.blockSize, 1, plan.groups));
    // Rounds up so that a last, partly filled run is counted: 10 groups at 4 a file give (10 + 3)
    // / 4 = 3 runs.
    layout.runs = (plan.groups + layout.groupsPerFile - 1) / layout.groupsPerFile;
    return layout;
}

}  // namespace quorvel
