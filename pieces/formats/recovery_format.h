#pragma once
// A recovery file: a header that names the set and carries everything its
// template and checksum file hold, then recovery blocks of `blockSize`
// bytes back to back. All integers little-endian.
//
//   0   8  magic "QRVLRCVR"
//   8   2  format version, 1
//  10   2  recovery blocks per group (m)
//  12   2  groups (G)
//  14   2  piece count (M)
//  16   4  first piece number
//  20   4  block size: the piece size, data bytes
//  24   8  the split file's length
//  32   4  this file's number among the set's recovery files, from 0
//  36   4  how many recovery files the set has
//  40   4  recovery blocks in this file (B)
//  44   2  length n of the recorded path
//  46  32  the set's identity (below)
//  78  32  SHA-256 of the split file
// 110   n  the recorded path, as the template records it
//       32 x M   SHA-256 of every piece file, in order
//       36 x B   per block: group (2), index in its group (2), SHA-256 (32)
//       32       SHA-256 of all the header bytes before it
// then B blocks.
//
// The set's identity is the SHA-256 of the pieces' digests in order, then
// the split file's digest, then its length (8 bytes): the content of the
// set's checksum lines. A recovery file whose identity differs from the
// set's is of another split and is never used.

#include "base/sha256.h"
#include "erasure/recovery_plan.h"
#include "formats/file_names.h"
#include "formats/template_format.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

class File;

inline constexpr char kRecoveryMagic[8] = {'Q', 'R', 'V', 'L', 'R', 'C', 'V', 'R'};
inline constexpr std::uint16_t kRecoveryVersion = 1;
inline constexpr std::size_t kRecoveryFixedSize = 110;

struct RecoveryBlockEntry {
    std::int32_t group = 0;
    std::int32_t index = 0;
    Digest digest{};
};

struct RecoveryHeader {
    RecoveryPlan plan;
    std::int32_t firstNumber = 0;
    std::string sourcePath;
    std::uint32_t fileNumber = 0;
    std::uint32_t fileCount = 0;
    Digest identity{};
    Digest sourceDigest{};
    std::vector<Digest> pieceDigests;
    std::vector<RecoveryBlockEntry> blocks;

    std::uint64_t HeaderSize() const;
    // Where block `slot` of this file starts.
    std::uint64_t BlockOffset(std::size_t slot) const { return HeaderSize() + slot * std::uint64_t{plan.blockSize}; }
    std::uint64_t FileSize() const { return BlockOffset(blocks.size()); }
};

Digest SetIdentity(const std::vector<Digest>& pieceDigests, const Digest& sourceDigest, std::uint64_t length);

// What a recovery file records of its set, as its template records it.
TemplateHeader TemplateFromRecovery(const RecoveryHeader& recovery);

// Throws a Refusal when the header cannot be written (a path too long).
std::vector<unsigned char> EncodeRecoveryHeader(const RecoveryHeader& header);

// The whole header's size from its first kRecoveryFixedSize bytes; throws a
// Refusal naming `fileName` when they are not those of a recovery file.
std::uint64_t RecoveryHeaderSize(const unsigned char* fixed, std::size_t size, const std::string& fileName);
// Parses and checks a whole header: its own checksum, counts in range, a
// plan that is a valid code, blocks that belong to it. Throws a Refusal
// naming `fileName`.
RecoveryHeader DecodeRecoveryHeader(const unsigned char* bytes, std::size_t size, const std::string& fileName);

// Reads and checks the header of an open recovery file, and that the file
// is as long as its header says.
RecoveryHeader ReadRecoveryHeader(const File& file);

// Whether an open file starts with the recovery files' magic bytes: one of
// ours, sound or damaged, rather than anything else under such a name.
bool StartsAsRecoveryFile(const File& file);

// Recovery file names looked at, from "<path>.rec000" up, for a set's
// recovery files, the first of which may be lost.
inline constexpr std::int64_t kRecoveryNamesProbed = 1000;

// The most recovery blocks' bytes a recovery file holds, unless one block
// is larger.
inline constexpr std::uint64_t kLargestRecoveryFile = 64u << 20;

// Which recovery file holds which block. Files hold one block index each,
// for a run of groups, so that losing a whole file costs each group at
// most one block; a run is as many groups as fit in 64 MiB (at least one).
struct RecoveryLayout {
    std::int32_t groupsPerFile = 1;
    std::int32_t runs = 1;  // files per block index

    std::uint32_t Files(const RecoveryPlan& plan) const { return static_cast<std::uint32_t>(plan.perGroup * runs); }
    std::uint32_t FileOf(std::int32_t group, std::int32_t index) const
    {
        return static_cast<std::uint32_t>(index * runs + group / groupsPerFile);
    }
    std::size_t SlotOf(std::int32_t group) const { return static_cast<std::size_t>(group % groupsPerFile); }
    // The blocks of file `number`, in slot order.
    std::vector<RecoveryBlockEntry> BlocksOf(const RecoveryPlan& plan, std::uint32_t number) const;
};

RecoveryLayout LayOutRecovery(const RecoveryPlan& plan);

}  // namespace quorvel
