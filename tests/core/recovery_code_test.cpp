// Recovery data at the level of the code: how a set is planned, what a
// table of losses leaves rebuildable, the recovery file header, and the
// files written and found again on disk.

#include "base/progress_meter.h"
#include "erasure/column_coding.h"
#include "erasure/recovery_plan.h"
#include "erasure/reed_solomon.h"
#include "file_bytes.h"
#include "formats/file_names.h"
#include "formats/recovery_format.h"
#include "operations.h"
#include "recovery/checked_encoding.h"
#include "recovery/recovery_files.h"
#include "set/recovery_names.h"
#include "temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <ostream>
#include <regex>

namespace quorvel {
namespace {

using support::Bytes;
using support::Pattern;
using ::testing::HasSubstr;

// A set held in memory: the split file's bytes and its recovery blocks.
struct MemorySet {
    // The plan is made in the constructor body rather than in the initializer list, because it
    // needs the byte count of data, which is settled first.
    RecoveryPlan plan;
    Bytes data;
    // Keyed by group and then block index. Each entry is blockSize bytes long, even when the set's
    // last piece is short.
    std::map<std::pair<std::int32_t, std::int32_t>, Bytes> blocks;

    // Only the last piece may be short: 10 pieces of 100 bytes with a last length of 37 make 9 *
    // 100 + 37 = 937 bytes of data. The constructor leaves the set fully encoded, so a test can
    // start damaging it at once.
    MemorySet(std::int64_t pieces, std::uint32_t blockSize, std::uint32_t lastLength, std::int32_t perGroup,
              unsigned threads = 2)
        : data(Pattern(static_cast<std::size_t>((pieces - 1) * blockSize + lastLength), 7))
    {
        plan = MakeRecoveryPlan(pieces, blockSize, data.size(), perGroup);
        // Every block exists at full size before encoding starts, so the callback below only looks
        // entries up and at() throws for a block outside the plan. The 0xEE filling stays wherever
        // the encoder leaves a byte unwritten.
        for (std::int32_t g = 0; g < plan.groups; ++g)
            for (std::int32_t i = 0; i < plan.perGroup; ++i) blocks[{g, i}] = Bytes(blockSize, 0xEE);
        std::mutex mutex;
        ProgressMeter meter({}, 0, "");
        EncodeRecovery(
            plan, ReadFrom(data),
            [&](std::int32_t g, std::int32_t i, std::uint64_t offset, const unsigned char* bytes, std::size_t length) {
                // The encoder is given a thread count, so its callback may run on several threads
                // at once. The copy into the shared map is made under the lock.
                std::lock_guard lock(mutex);
                std::memcpy(blocks.at({g, i}).data() + offset, bytes, length);
            },
            threads, meter);
    }

    // Makes a piece reader over any buffer laid out like data, so that the same set can be read
    // intact or damaged. The reader keeps a pointer to this set and a reference to the buffer, and
    // both must outlive it.
    ReadPieceData ReadFrom(const Bytes& bytes) const
    {
        return [this, &bytes](std::int64_t piece, std::uint64_t offset, unsigned char* out, std::size_t length) {
            // A read is bounded by the piece's real length, not by blockSize: with a last piece of
            // 37 bytes, asking for bytes 0 to 100 of it is a failure. The assertion returns from
            // the lambda, so the copy below does not run past the buffer.
            ASSERT_LE(offset + length, plan.PieceLength(piece));
            std::memcpy(out, bytes.data() + static_cast<std::uint64_t>(piece) * plan.blockSize + offset, length);
        };
    }
};

// One row of the table: the shape of a set, what is lost from it, and the outcome. A case with a
// short group is built to lack exactly one block there. For example, pieces 1, 301, 598 and 4 of
// 600 all fall in group 1 of 3, so four losses meet three recovery blocks.
struct LossCase {
    const char* name;
    std::int64_t pieces;
    std::uint32_t blockSize;
    std::uint32_t lastLength;
    std::int32_t perGroup;
    std::vector<std::int64_t> lostPieces;
    std::vector<std::pair<std::int32_t, std::int32_t>> lostBlocks;  // group, index
    std::int32_t shortGroup;                                        // -1: everything can be rebuilt
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter, so it
// has to stay in the namespace of the type.
void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class LossTable : public ::testing::TestWithParam<LossCase> {};

// The lost pieces are wiped before rebuilding, so reading any of them (or a
// lost recovery block) instead of rebuilding it shows up as wrong data.
TEST_P(LossTable, RebuildsExactlyOrNamesWhatIsMissing)
{
    const LossCase& c = GetParam();
    MemorySet set(c.pieces, c.blockSize, c.lastLength, c.perGroup);
    // Starts with nothing marked lost. The flags set below must match the bytes wiped below, since
    // the rebuild is told of losses only through them.
    Losses losses = Losses::None(set.plan);
    Bytes damaged = set.data;
    for (auto k : c.lostPieces) {
        losses.piece[static_cast<std::size_t>(k)] = 1;
        const auto from = static_cast<std::size_t>(k) * c.blockSize;
        // The fill ends at the piece's own length. For piece 9 of 10, with 100-byte blocks and a
        // last length of 37, it covers bytes 900 to 937 and stops at the end of the buffer.
        std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(from),
                  damaged.begin() + static_cast<std::ptrdiff_t>(from + set.plan.PieceLength(k)), 0x5A);
    }
    for (auto [g, i] : c.lostBlocks) {
        // Block flags lie in one flat array, group after group: with 3 blocks per group, block 2
        // of group 2 is entry 2 * 3 + 2 = 8.
        losses.block[static_cast<std::size_t>(g * set.plan.perGroup + i)] = 1;
        std::fill(set.blocks[{g, i}].begin(), set.blocks[{g, i}].end(), 0xA5);
    }

    const auto accounts = AccountLosses(set.plan, losses);
    // Finds the first group with more lost pieces than usable recovery blocks, or the end if no
    // group is short. The iterator points into accounts, which must stay unchanged while it is
    // used.
    const auto lacking = std::find_if(accounts.begin(), accounts.end(), [](auto& a) { return a.Shortfall() > 0; });
    auto readBlock = [&](std::int32_t g, std::int32_t i, std::uint64_t offset, unsigned char* out, std::size_t length) {
        // Wiping alone would show a wrong read only as wrong output. This reports the forbidden
        // read itself, and leaves the output buffer unfilled.
        ASSERT_FALSE(losses.Block(set.plan, g, i)) << "a lost block was read";
        std::memcpy(out, set.blocks.at({g, i}).data() + offset, length);
    };
    Bytes rebuilt = damaged;
    std::mutex mutex;
    // Holds the offset expected next for each piece. A piece not seen before starts at 0, so a
    // first part that begins later, a gap and an overlap each fail the check in the sink.
    std::map<std::int64_t, std::uint64_t> next;  // each piece's data must arrive in order
    auto sink = [&](std::int64_t piece, std::uint64_t offset, const unsigned char* bytes, std::size_t length) {
        std::lock_guard lock(mutex);
        EXPECT_EQ(next[piece], offset);
        next[piece] = offset + length;
        // Writes over the damaged copy, so whatever the rebuild does not deliver keeps its 0x5A
        // filling and fails the final comparison.
        std::memcpy(rebuilt.data() + static_cast<std::uint64_t>(piece) * c.blockSize + offset, bytes, length);
    };
    ProgressMeter meter({}, 0, "");

    if (c.shortGroup >= 0) {
        ASSERT_NE(lacking, accounts.end());
        EXPECT_EQ(lacking->group, c.shortGroup);
        // With pieces 2 and 5 lost from group 2, and two of its three blocks lost as well, one
        // usable block faces two losses: 2 - 1 = 1.
        EXPECT_EQ(lacking->Shortfall(), 1);
        EXPECT_THAT(DescribeShortfall(*lacking, 0), HasSubstr("1 more piece or recovery block is needed"));
        try {
            // The accounts already show the shortfall, yet the rebuild is called all the same: it
            // must refuse by itself, with the group named in its message, rather than rely on its
            // caller having looked.
            RebuildPieces(set.plan, losses, accounts, set.ReadFrom(damaged), readBlock, sink, 2, meter);
            FAIL() << "a group short of blocks was rebuilt";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr("Group " + std::to_string(c.shortGroup) +
                                                " cannot be rebuilt: 1 more piece or recovery block is needed"));
        }
        return;
    }
    // The message after the assertion is evaluated only when the assertion fails, and then lacking
    // points to a real account. On success it is the end iterator and is not dereferenced.
    ASSERT_EQ(lacking, accounts.end()) << DescribeShortfall(*lacking, 0);
    RebuildPieces(set.plan, losses, accounts, set.ReadFrom(damaged), readBlock, sink, 2, meter);
    // Compares the whole set and not just the lost pieces, so a write that strays into a sound
    // piece is caught too.
    EXPECT_TRUE(rebuilt == set.data);
    // In-order delivery alone would allow a piece to stop early. Ending at the piece's length
    // shows that its last part came as well, at 37 bytes for a short last piece of that size.
    for (auto k : c.lostPieces) EXPECT_EQ(next[k], set.plan.PieceLength(k)) << "piece " << k;
}

// Gives count consecutive piece numbers starting at from: Run(100, 9) is 100 to 108. Spread over
// three groups that is three pieces each, while a tenth, 109, gives group 1 a fourth.
std::vector<std::int64_t> Run(std::int64_t from, std::int64_t count)
{
    std::vector<std::int64_t> run;
    for (std::int64_t k = from; k < from + count; ++k) run.push_back(k);
    return run;
}

// 600 pieces with 3 blocks per group make 3 groups of 200 (piece k in group
// k mod 3); 505 pieces with 2 per group make groups of 253 and 252.
INSTANTIATE_TEST_SUITE_P(
    Losses, LossTable,
    ::testing::Values(LossCase{"one_piece", 10, 100, 100, 2, {4}, {}, -1},
                      LossCase{"m_in_one_group", 600, 64, 64, 3, {1, 301, 598}, {}, -1},
                      LossCase{"m_plus_one_in_one_group", 600, 64, 64, 3, {1, 301, 598, 4}, {}, 1},
                      LossCase{"burst_of_m_times_G", 600, 64, 64, 3, Run(100, 9), {}, -1},
                      LossCase{"burst_one_longer", 600, 64, 64, 3, Run(100, 10), {}, 1},
                      LossCase{"damaged_blocks_within_the_bound", 600, 64, 64, 3, {2, 5}, {{2, 0}}, -1},
                      LossCase{"damaged_blocks_past_the_bound", 600, 64, 64, 3, {2, 5}, {{2, 0}, {2, 2}}, 2},
                      LossCase{"short_last_piece", 10, 100, 37, 2, {9, 0}, {}, -1},
                      LossCase{"unequal_groups", 505, 64, 10, 2, {504, 503, 0}, {}, -1},
                      LossCase{"columns_narrower_than_a_block", 5, 150000, 1234, 2, {1, 4}, {}, -1},
                      // Lost pieces of megabytes, too many to keep their
                      // sums for each thread: rebuilt a column at a time.
                      LossCase{"many_lost_pieces_of_megabytes", 6, 2000000, 777777, 4, {0, 2, 5}, {{0, 1}}, -1},
                      // Recovery rows too many to keep their sums for each
                      // thread: encoded a column window at a time.
                      LossCase{"recovery_rows_encoded_by_columns", 9, 2000000, 5, 7, {1, 8}, {{0, 6}}, -1},
                      LossCase{"blocks_of_one_byte", 40, 1, 1, 4, {0, 17, 39, 38}, {}, -1},
                      LossCase{"every_piece_of_a_tiny_set", 3, 100, 50, 252, {0, 1, 2}, {{0, 0}}, -1},
                      LossCase{"nothing_lost", 10, 100, 1, 1, {}, {{0, 0}}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Lost only for pieces that are gone, damaged for those still there.
struct LossWordsCase {
    const char* name;
    // Filled in as the group number, the numbers of its pieces that cannot be used, and its count
    // of usable recovery blocks.
    GroupAccount account;
    // How many of the account's pieces are missing altogether; the rest count as damaged. Three
    // listed pieces with one gone read as one lost and two damaged.
    std::int64_t gone;
    std::string words;
};

void PrintTo(const LossWordsCase& c, std::ostream* os) { *os << c.name; }

class ShortfallWords : public ::testing::TestWithParam<LossWordsCase> {};

TEST_P(ShortfallWords, SayLostOnlyForPiecesThatAreGone)
{
    // The whole sentence is compared, so singular and plural forms count as well as the numbers.
    // What is still needed is listed pieces less usable blocks: three pieces against two blocks
    // leave one.
    EXPECT_EQ(DescribeShortfall(GetParam().account, GetParam().gone), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, ShortfallWords,
    ::testing::Values(
        LossWordsCase{"AllGone",
                      {0, {1, 4}, 1},
                      2,
                      "2 pieces are lost; 1 recovery block is usable: 1 more piece or recovery block is needed"},
        LossWordsCase{"AllDamaged",
                      {0, {1, 4}, 0},
                      0,
                      "2 pieces are damaged; 0 recovery blocks are usable: 2 more pieces or recovery blocks are "
                      "needed"},
        LossWordsCase{"OneOfEach",
                      {0, {1, 4}, 1},
                      1,
                      "1 piece is lost and 1 is damaged; 1 recovery block is usable: 1 more piece or recovery block "
                      "is needed"},
        LossWordsCase{"OneGoneTwoDamaged",
                      {2, {2, 5, 8}, 2},
                      1,
                      "1 piece is lost and 2 are damaged; 2 recovery blocks are usable: 1 more piece or recovery "
                      "block is needed"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PlanCase {
    const char* name;
    std::int64_t pieces;
    std::uint32_t lastPiece;  // data bytes of the last of the pieces of 1000 bytes
    // A share of the data's bytes, not of its pieces, so a short last piece lowers what is needed.
    // Anything above 1000 counts as 1000.
    double percent;
    std::int32_t perGroup;
    std::int32_t groups;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class PlanTable : public ::testing::TestWithParam<PlanCase> {};

// The plan with the fewest groups that gives at least the percentage of
// the data asked for, never more than that rounded up to whole blocks in
// every group (and never less than one block per group), every code word
// within 255 blocks.
TEST_P(PlanTable, ChoosesTheFewestGroupsThatHoldWhatWasAsked)
{
    const PlanCase& c = GetParam();
    // Thirty pieces with a last one of 1 byte hold 29,001 bytes. At 1000 % that asks for 290.01
    // blocks, which two groups meet with 146 each, where full pieces would take 150.
    const std::uint64_t data = static_cast<std::uint64_t>(c.pieces - 1) * 1000 + c.lastPiece;
    const auto plan = PlanRecovery(c.pieces, 1000, data, c.percent);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->perGroup, c.perGroup);
    EXPECT_EQ(plan->groups, c.groups);
    // Groups may differ in size by one piece, so the limit is checked for each of them. 247 pieces
    // with 8 blocks fill a single word exactly, and 254 pieces need a second group.
    for (std::int32_t g = 0; g < plan->groups; ++g) EXPECT_LE(plan->DataRows(g) + plan->perGroup, 255);
    const double asked = static_cast<double>(data) * std::min(c.percent, 1000.0) / 100.0;  // bytes
    // The small allowance absorbs floating-point rounding when the plan gives exactly what was
    // asked.
    EXPECT_GE(static_cast<double>(plan->Blocks()) * 1000, asked - 1e-6);
    // Taking one block from every group must fall below the request: 24 - 4 = 20 blocks hold
    // 20,000 bytes, under the 23,880 asked for. With one block per group the subtraction leaves
    // nothing, and the comparison would say nothing.
    if (plan->perGroup > 1) {
        EXPECT_LT(static_cast<double>(plan->Blocks() - plan->groups) * 1000, asked)
            << "one block fewer in every group would still be enough";
    }
    // Passing the group count explicitly goes through the checks that refuse impossible counts, so
    // every plan chosen here has to be acceptable when built again from its own numbers.
    const auto again = MakeRecoveryPlan(plan->pieces, plan->blockSize, plan->dataBytes, plan->perGroup, plan->groups);
    EXPECT_EQ(again.groups, plan->groups) << "a recovery file's header can carry the plan";
}

INSTANTIATE_TEST_SUITE_P(Plans, PlanTable,
                         ::testing::Values(PlanCase{"DefaultForAFileOfAGigabyte", 796, 1000, 3.0, 6, 4},
                                           PlanCase{"AtLeastOneBlockForTwoPieces", 2, 1000, 3.0, 1, 1},
                                           PlanCase{"TwoGroupsWhenOneIsFull", 254, 1000, 3.0, 4, 2},
                                           PlanCase{"OneGroupWhileItFits", 247, 1000, 3.0, 8, 1},
                                           PlanCase{"ManyGroupsForTheLargestSet", 32767, 1000, 3.0, 8, 133},
                                           PlanCase{"HalfAsMuchAgain", 100, 1000, 50.0, 50, 1},
                                           PlanCase{"CappedAtTheMostThatCanBeAsked", 10, 1000, 100000.0, 100, 1},
                                           PlanCase{"OneBlockPerGroupForATinyPercentage", 32767, 1000, 0.001, 1, 130},
                                           // One group cannot hold 300 blocks beside 30 pieces;
                                           // two groups of 15 can, at 150 each.
                                           PlanCase{"TheMostForThirtyPieces", 30, 1000, 1000.0, 150, 2},
                                           PlanCase{"TheMostForThirtyPiecesTheLastShort", 30, 1, 1000.0, 146, 2},
                                           PlanCase{"MoreGroupsRatherThanMoreBlocks", 240, 1000, 10.0, 12, 2},
                                           PlanCase{"TheMostForTwoHundredPieces", 200, 1000, 1000.0, 223, 9},
                                           PlanCase{"TheMostForTheLargestSet", 65535, 1000, 1000.0, 231, 2838}),
                         [](const auto& info) { return std::string(info.param.name); });

// A plan's words claim what it survives and no more: never a run of more
// pieces than the set has.
struct SurvivalCase {
    const char* name;
    RecoveryPlan plan;
    std::string words;
};

void PrintTo(const SurvivalCase& c, std::ostream* os) { *os << c.name; }

class SurvivalWords : public ::testing::TestWithParam<SurvivalCase> {};

// The run of consecutive pieces is groups times blocks per group, 4 * 6 = 24, and becomes all the
// pieces once that product reaches their number. A single group gets no separate wording for a
// run.
TEST_P(SurvivalWords, StateTheGuaranteeWithinTheSet) { EXPECT_EQ(DescribeSurvival(GetParam().plan), GetParam().words); }

// The extra is recovery bytes over data bytes, and a recovery block counts in full even when the
// last piece is short: one block of 100 bytes for 950 bytes of data is 10.5 %.
INSTANTIATE_TEST_SUITE_P(
    Plans, SurvivalWords,
    ::testing::Values(
        SurvivalCase{"ManyGroups", MakeRecoveryPlan(796, 1350000, 796ull * 1350000, 6),
                     "any 6 lost or damaged pieces or recovery blocks in each of 4 groups of 199 pieces (every 4th "
                     "piece), or 24 consecutive pieces; 3.0 % extra"},
        SurvivalCase{"OneGroupWithAShortLastPiece", MakeRecoveryPlan(10, 100, 950, 1),
                     "any 1 lost or damaged piece or recovery block; 10.5 % extra"},
        SurvivalCase{"GroupsOfTwoSizes", MakeRecoveryPlan(505, 64, 505 * 64, 2),
                     "any 2 lost or damaged pieces or recovery blocks in each of 2 groups of 252 or 253 pieces "
                     "(every 2nd piece), or 4 consecutive pieces; 0.8 % extra"},
        SurvivalCase{"MoreBlocksThanPieces", MakeRecoveryPlan(30, 1000, 30000, 150, 2),
                     "any 150 lost or damaged pieces or recovery blocks in each of 2 groups of 15 pieces (every 2nd "
                     "piece), or all 30 pieces; 1000.0 % extra"},
        SurvivalCase{"AsManyBlocksAsPieces", MakeRecoveryPlan(30, 1000, 30000, 15, 2),
                     "any 15 lost or damaged pieces or recovery blocks in each of 2 groups of 15 pieces (every 2nd "
                     "piece), or all 30 pieces; 100.0 % extra"}),
    [](const auto& info) { return std::string(info.param.name); });

// A header naming a group count the plan cannot have is refused, and one
// with more groups than the fewest is read as it was written.
TEST(RecoveryPlan, GroupsBeyondWhatTheCodeWordsAllowAreRefused)
{
    EXPECT_THROW(MakeRecoveryPlan(30, 1000, 30000, 226, 1), std::runtime_error) << "30 + 226 blocks in one word";
    EXPECT_THROW(MakeRecoveryPlan(30, 1000, 30000, 2, 31), std::runtime_error) << "a group without a piece";
    // Zero given as a group count is an error, not a request to have the count chosen.
    EXPECT_THROW(MakeRecoveryPlan(30, 1000, 30000, 2, 0), std::runtime_error);
    // With no count given, the plan takes as many groups as the code words need: 30 + 226 = 256 is
    // one too many for a single group, while 15 + 226 = 241 fits in each of two.
    EXPECT_EQ(MakeRecoveryPlan(30, 1000, 30000, 226).groups, 2);
    // Thirty groups of one piece each is the upper end for 30 pieces, and it is kept although one
    // group would do.
    EXPECT_EQ(MakeRecoveryPlan(30, 1000, 30000, 2, 30).groups, 30);
}

// The rows a group is rebuilt from, in any order and any mix: all the
// sound data rows with as many recovery rows as rows are lost (the usual
// case, solved for the lost rows alone), or fewer data rows and more
// recovery rows (solved by inverting every used row).
struct RowsCase {
    const char* name;
    // Row numbers run through data and recovery together: 0 to 5 are data, 6 to 9 recovery. Six
    // rows are named in each case, as many as there are data rows, because that many are needed to
    // solve for the rest.
    std::vector<int> used;
    // Data rows to be computed. Their order is the order of the output buffers.
    std::vector<int> lost;
};

void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

class RebuildRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(RebuildRows, GiveBackTheLostDataExactly)
{
    const RowsCase& c = GetParam();
    constexpr int k = 6;
    constexpr int m = 4;
    constexpr std::size_t width = 200;
    const GroupCode code(k, m);
    std::vector<Bytes> rows;
    for (int r = 0; r < k; ++r) rows.push_back(Pattern(width, static_cast<unsigned>(r + 1)));
    for (int r = 0; r < m; ++r) rows.emplace_back(width, 0);
    std::vector<unsigned char*> data;
    std::vector<unsigned char*> recovery;
    for (int r = 0; r < k; ++r) data.push_back(rows[static_cast<std::size_t>(r)].data());
    for (int r = k; r < k + m; ++r) recovery.push_back(rows[static_cast<std::size_t>(r)].data());
    // Fills rows 6 to 9 from rows 0 to 5. The data rows are kept, to serve both as input and as
    // the answer to compare with.
    code.Encode(width, data.data(), recovery.data());

    // The tables depend on the order of the used and lost rows, so the pointers below are gathered
    // in exactly the same order. For the case that loses row 3, they combine data rows 0, 1, 2, 4
    // and 5 with recovery row 6.
    const auto tables = code.RebuildTables(c.used, c.lost);
    std::vector<unsigned char*> used;
    for (int row : c.used) used.push_back(rows[static_cast<std::size_t>(row)].data());
    // The results go to buffers of their own, since writing them over the original rows would
    // destroy what they are compared with.
    std::vector<Bytes> out(c.lost.size(), Bytes(width, 0));
    std::vector<unsigned char*> lost;
    for (auto& row : out) lost.push_back(row.data());
    GroupCode::Rebuild(tables, k, static_cast<int>(c.lost.size()), width, used.data(), lost.data());
    for (std::size_t i = 0; i < c.lost.size(); ++i)
        EXPECT_TRUE(out[i] == rows[static_cast<std::size_t>(c.lost[i])]) << "row " << c.lost[i];
}

INSTANTIATE_TEST_SUITE_P(Rows, RebuildRows,
                         ::testing::Values(RowsCase{"one_lost", {0, 1, 2, 4, 5, 6}, {3}},
                                           RowsCase{"one_lost_last_recovery_row", {0, 1, 2, 3, 4, 9}, {5}},
                                           RowsCase{"every_recovery_row", {1, 6, 7, 2, 8, 9}, {0, 5, 3, 4}},
                                           RowsCase{"recovery_rows_first", {8, 6, 0, 1, 3, 5}, {4, 2}},
                                           RowsCase{"a_sound_data_row_left_out", {0, 1, 2, 6, 7, 8}, {3, 4}},
                                           RowsCase{"no_data_row_used", {6, 7, 8, 9, 0, 1}, {2, 3}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Zero means no recovery data at all. It is not raised to the minimum of one block per group that
// even 0.001 % receives.
TEST(RecoveryPlan, NoneForZeroPercent) { EXPECT_FALSE(PlanRecovery(796, 1350000, 796ull * 1350000, 0)); }

// A small header with every part filled: 5 pieces of 100 bytes, the last of 50, in one group with
// 2 blocks. The line break in the path checks that the format carries such a character unchanged.
RecoveryHeader SampleHeader(std::uint32_t blocks = 2)
{
    RecoveryHeader header;
    header.plan = MakeRecoveryPlan(5, 100, 450, 2);
    header.firstNumber = 7;
    header.sourcePath = "/data/film\n.bin";
    header.fileNumber = 1;
    header.fileCount = 2;
    for (int k = 0; k < 5; ++k) {
        Digest d{};
        d.fill(static_cast<std::uint8_t>(k + 1));
        header.pieceDigests.push_back(d);
    }
    header.sourceDigest.fill(0x42);
    // Computed from the piece digests, the source digest and the data size, so it has to come
    // after the lines that fill them in.
    header.identity = SetIdentity(header.pieceDigests, header.sourceDigest, 450);
    for (std::uint32_t b = 0; b < blocks; ++b) header.blocks.push_back({0, static_cast<std::int32_t>(b), Digest{}});
    return header;
}

TEST(RecoveryFormat, HeaderRoundTripsAndEveryDamagedByteIsRefused)
{
    const RecoveryHeader header = SampleHeader();
    const auto bytes = EncodeRecoveryHeader(header);
    ASSERT_EQ(bytes.size(), header.HeaderSize());
    const RecoveryHeader back = DecodeRecoveryHeader(bytes.data(), bytes.size(), "x.rec001");
    // Encoding the decoded header again compares all the stored fields at once.
    EXPECT_EQ(EncodeRecoveryHeader(back), bytes);
    EXPECT_EQ(back.sourcePath, header.sourcePath);
    EXPECT_EQ(back.plan.dataBytes, 450u);
    // Flips the lowest bit of one byte at a time, over the whole header. A change must be noticed
    // wherever it falls, also where the altered value would still be plausible.
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        auto bad = bytes;
        bad[at] ^= 0x01;
        EXPECT_THROW(DecodeRecoveryHeader(bad.data(), bad.size(), "x.rec001"), std::runtime_error) << "byte " << at;
    }
    EXPECT_THROW(DecodeRecoveryHeader(bytes.data(), bytes.size() - 1, "x.rec001"), std::runtime_error);
    try {
        DecodeRecoveryHeader(bytes.data(), 20, "x.rec001");
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("\"x.rec001\" is not a recovery file"));
    }
}

// A recovery name never looks like a piece (FILE.<digits>), a template or a
// checksum file of any file, even for names that end in digits.
TEST(RecoveryFormat, NamesCannotBeTakenForAnyOtherFileOfASet)
{
    // The pattern has to match the whole name, so only what follows the last dot decides:
    // film.001.rec002 ends in rec002, which is not all digits.
    const std::regex piece(R"(.*\.-?[0-9]+)");
    for (const std::string base : {"film", "film.001", "a.rec", "x.007.rec000", "7"}) {
        // The numbers lie on both sides of 1000, where three digits no longer suffice.
        for (std::int64_t n : {0, 1, 999, 1000, 123456}) {
            const std::string name = RecoveryName(base, n);
            EXPECT_FALSE(std::regex_match(name, piece)) << name;
            // The length is tested first because size() - 4 would wrap around for a shorter name,
            // and compare throws when its start lies past the end.
            EXPECT_FALSE(name.size() >= 4 && name.compare(name.size() - 4, 4, ".tem") == 0) << name;
            EXPECT_FALSE(name.size() >= 7 && name.compare(name.size() - 7, 7, ".sha256") == 0) << name;
        }
    }
    EXPECT_EQ(RecoveryName("film.001", 2), "film.001.rec002");
}

// The layout puts one block index of a run of groups in each file, so a
// lost file costs each group at most one block.
TEST(RecoveryFormat, ALostFileCostsEachGroupAtMostOneBlock)
{
    for (const auto& plan :
         {MakeRecoveryPlan(796, 1350000, 796ull * 1350000, 6), MakeRecoveryPlan(32767, 1350000, 32767ull * 1350000, 8),
          MakeRecoveryPlan(600, 100u << 20, 600ull * (100u << 20), 3)}) {
        const RecoveryLayout layout = LayOutRecovery(plan);
        std::map<std::pair<std::int32_t, std::int32_t>, int> seen;
        for (std::uint32_t f = 0; f < layout.Files(plan); ++f) {
            std::set<std::int32_t> groups;
            const auto blocks = layout.BlocksOf(plan, f);
            // A file holds at most 64 MiB of blocks, or a single block if that is larger. Blocks
            // of 1,350,000 bytes allow up to 49 in a file, and blocks of 100 MiB only one.
            EXPECT_LE(blocks.size() * std::uint64_t{plan.blockSize},
                      std::max<std::uint64_t>(64u << 20, plan.blockSize));
            for (std::size_t slot = 0; slot < blocks.size(); ++slot) {
                // The insertion reports a group already met in this file. A second block of the
                // same group would make losing the file cost that group two.
                EXPECT_TRUE(groups.insert(blocks[slot].group).second);
                // FileOf and SlotOf must be the exact inverse of BlocksOf, or a block would be
                // looked for in the wrong place. The slot follows from the group alone, so it is
                // the same for every block index of that group.
                EXPECT_EQ(layout.FileOf(blocks[slot].group, blocks[slot].index), f);
                EXPECT_EQ(layout.SlotOf(blocks[slot].group), slot);
                ++seen[{blocks[slot].group, blocks[slot].index}];
            }
        }
        // The checks above tie each block to one file and one slot, so matching the total shows
        // that none was left out: 4 groups of 6 give 24.
        EXPECT_EQ(static_cast<std::int64_t>(seen.size()), plan.Blocks());
    }
}

struct CheckedEncodingCase {
    const char* name;
    std::size_t length;
    std::uint32_t pieceSize;
    double percent;
    unsigned threads;
    // A piece number that also serves as the file's number, because the split below starts
    // numbering at 0.
    std::int64_t damaged;  // -1: none
};

void PrintTo(const CheckedEncodingCase& c, std::ostream* os) { *os << c.name; }

class CheckedEncodingTest : public ::testing::TestWithParam<CheckedEncodingCase> {};

// Every block computed while the pieces are checked equals the block the
// split wrote; a damaged piece stops it, naming the piece, before anything
// of its group is handed on.
TEST_P(CheckedEncodingTest, GivesTheSplitsBlocksOrNamesTheFirstWrongPiece)
{
    const CheckedEncodingCase& c = GetParam();
    support::TempDir dir;
    const std::string base = dir / "f";
    support::WriteBytes(base, Pattern(c.length, 3));
    std::string failure;
    Module1::SplitOptions options;
    options.syncToDisk = false;
    options.recoveryPercent = c.percent;
    ASSERT_TRUE(Module1::SplitFile(base, 0, failure, c.pieceSize, {}, options)) << failure;
    ProgressMeter meter({}, 0, "");
    // The folder holds one set only, so the condition accepts every header.
    const auto found = FindRecovery(
        {{base, FindRecoveryNames(base)}}, [](const RecoveryHeader&) { return true; }, true, 1, meter);
    ASSERT_TRUE(found);
    const RecoveryPlan& plan = found->record.plan;
    if (c.damaged >= 0) {
        Bytes piece = support::ReadBytes(PieceName(base, c.damaged));
        // Changes one bit and keeps the length, so only the content can give the damage away. This
        // is done after the split, whose recovery blocks therefore still describe the sound piece.
        piece.at(piece.size() / 2) ^= 1;
        support::WriteBytes(PieceName(base, c.damaged), piece);
    }
    // Checked with the same plan and thread count that are passed to the encoding below.
    ASSERT_TRUE(EncodingWhileCheckingFits(plan, c.threads));

    std::mutex mutex;
    std::map<std::pair<std::int32_t, std::int32_t>, Bytes> blocks;
    auto write = [&](std::int32_t g, std::int32_t i, std::uint64_t offset, const unsigned char* bytes,
                     std::size_t length) {
        std::lock_guard lock(mutex);
        // An entry appears only when something is handed on for that block, which the damaged case
        // relies on. The block grows to the furthest byte received and never shrinks, so its parts
        // may arrive in any order.
        Bytes& block = blocks[{g, i}];
        block.resize(std::max<std::size_t>(block.size(), offset + length));
        std::memcpy(block.data() + offset, bytes, length);
    };
    auto name = [&](std::int64_t k) { return PieceName(base, k); };
    if (c.damaged >= 0) {
        try {
            EncodeWhileChecking(*found, name, write, c.threads, meter);
            FAIL() << "a damaged piece went unnoticed";
        } catch (const PieceNotSound& wrong) {
            EXPECT_EQ(wrong.name, PieceName(base, c.damaged));
        }
        // Blocks of other groups may already have been delivered, so only the damaged piece's
        // group is ruled out. Piece 599 of the set with three groups belongs to group 599 mod 3 =
        // 2.
        for (const auto& [where, block] : blocks) EXPECT_NE(where.first, plan.GroupOf(c.damaged));
        return;
    }
    EncodeWhileChecking(*found, name, write, c.threads, meter);
    RecoveryBlockReader reader(*found);
    // The loop below visits only blocks that arrived, so a block never computed would pass
    // unnoticed without this count.
    ASSERT_EQ(static_cast<std::int64_t>(blocks.size()), plan.Blocks());
    for (const auto& [where, block] : blocks) {
        // Reads the full block from the files the split wrote. A computed block that came out too
        // short then differs in size and fails the comparison.
        Bytes written(plan.blockSize);
        reader.Read(where.first, where.second, 0, written.data(), written.size());
        EXPECT_TRUE(block == written) << "group " << where.first << ", block " << where.second;
    }
}

// 600 pieces of 100 bytes in 3 groups, the last of 37 bytes; 21 pieces of
// 300,000 bytes, each read in three parts, the last of 1,234 bytes.
INSTANTIATE_TEST_SUITE_P(
    Sets, CheckedEncodingTest,
    ::testing::Values(CheckedEncodingCase{"ThreeGroupsOneThread", 599 * 100 + 37, 100, 1, 1, -1},
                      CheckedEncodingCase{"ThreeGroupsTwoThreads", 599 * 100 + 37, 100, 1, 2, -1},
                      CheckedEncodingCase{"LongPiecesTwoThreads", 20 * 300000 + 1234, 300000, 10, 2, -1},
                      CheckedEncodingCase{"DamagedInTheLastGroup", 599 * 100 + 37, 100, 1, 2, 599},
                      CheckedEncodingCase{"DamagedLongPiece", 20 * 300000 + 1234, 300000, 10, 2, 7}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
