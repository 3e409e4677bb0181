// A re-split killed (as kill -9 kills: at once, nothing cleaned up) at each
// rename and each removal it makes, and then met by each command in turn:
// verify (from the template, the checksum file and a recovery file), glue,
// repair, a split of another file, or a settling killed itself. Whatever the
// moment, what stands afterwards is one whole set, the earlier one exactly
// as it was or the new one with nothing of the earlier one beside it; the
// private folder is gone; and nothing outside the journal is touched: a
// file of the user's and a folder only named like a private one.

#include "child_process.h"
#include "file_bytes.h"
#include "operations.h"
#include "set/split_commit.h"
#include "syscall_faults.h"
#include "temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>

namespace quorvel {
namespace {

using faults::Fault;
using support::Bytes;
using support::Pattern;
using support::ReadBytes;
using support::RegularFilesIn;
using support::TempDir;
using support::WriteBytes;
using ::testing::HasSubstr;

constexpr std::int32_t kPiece = 16 << 10;

// What follows the kill in the folder.
enum class Next { VerifyTemplate, VerifyChecksums, VerifyRecovery, Glue, Repair, SplitAnother, KilledSettling };
constexpr Next kEveryNext[] = {Next::VerifyTemplate, Next::VerifyChecksums, Next::VerifyRecovery, Next::Glue,
                               Next::Repair,         Next::SplitAnother,    Next::KilledSettling};

struct KillCase {
    const char* name;
    std::size_t earlierPieces;
    std::size_t newPieces;
    bool checksums;
    double recovery;
    const char* call;  // the call the split is killed at
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

using Files = std::map<std::string, Bytes>;

// Only the set's files: those named after "f" but "f" itself.
Files SetFiles(const std::string& folder)
{
    Files files = RegularFilesIn(folder);
    for (auto it = files.begin(); it != files.end();)
        it = it->first.rfind("f.", 0) == 0 ? std::next(it) : files.erase(it);
    return files;
}

std::vector<std::string> PrivateFolders(const std::string& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".quorvel-split-", 0) == 0 && name != ".quorvel-split-photos") found.push_back(name);
    }
    return found;
}

class KilledCommitSweep : public ::testing::TestWithParam<KillCase> {
protected:
    Module1::SplitOptions Options() const { return {GetParam().checksums, false, GetParam().recovery}; }

    // Meets the folder after the kill with `next`; every command must
    // settle it first, and none may fail for it.
    void Meet(const TempDir& dir, Next next, const Bytes& earlier, const Bytes& content)
    {
        std::string failure;
        Module1::VerifyReport report;
        const bool sums = GetParam().checksums;
        switch (next) {
        case Next::VerifyChecksums:
        case Next::VerifyRecovery:
        case Next::VerifyTemplate: {
            std::string named = dir / "f.tem";
            if (next == Next::VerifyChecksums && sums) named = dir / "f.sha256";
            if (next == Next::VerifyRecovery && sums && GetParam().recovery > 0) named = dir / "f.rec000";
            EXPECT_TRUE(Module1::VerifySet(named, report, failure))
                << failure << Module1::VerifyVerdict(report) << " (from " << named << ")";
            break;
        }
        case Next::Glue:
            ASSERT_TRUE(Module1::GlueFile(dir / "f.tem", dir / "glued", failure, {}, {false, -1})) << failure;
            EXPECT_TRUE(ReadBytes(dir / "glued") == content || ReadBytes(dir / "glued") == earlier)
                << "a mix of two splits glued";
            std::filesystem::remove(dir / "glued");
            break;
        case Next::Repair: {
            Module1::RepairReport repaired;
            const bool done = Module1::RepairSet(dir / "f.tem", repaired, failure, {}, {false});
            // A set without recovery data cannot be repaired, and needs none.
            if (GetParam().recovery > 0) {
                EXPECT_TRUE(done) << failure;
            }
            EXPECT_TRUE(repaired.done.empty()) << repaired.done.front();
            break;
        }
        case Next::SplitAnother:
            WriteBytes(dir / "other", Pattern(3 * kPiece, 9));
            ASSERT_TRUE(Module1::SplitFile(dir / "other", 0, failure, kPiece, {}, {true, false, 0})) << failure;
            for (const auto& name : RegularFilesIn(dir.root()))
                if (name.first.rfind("other", 0) == 0) std::filesystem::remove(dir / name.first);
            break;
        case Next::KilledSettling:
            // Killed again at each step of its own replay, then met again.
            for (long n = 1; n <= 4; ++n) {
                const auto outcome = support::RunInChild({}, [&] {
                    faults::ArmNamed(n % 2 ? "rename" : "unlink", (n + 1) / 2, Fault::Kill);
                    (void)SettleInterruptedSplits(dir.root() + "/");
                    faults::Disarm();
                    return 0;
                });
                ASSERT_TRUE(outcome.exited) << outcome.signal;
            }
            Meet(dir, Next::VerifyTemplate, earlier, content);
            break;
        }
    }
};

TEST_P(KilledCommitSweep, EveryKillEndsInOneWholeSet)
{
    const KillCase& c = GetParam();
    const Bytes earlierContent = Pattern(c.earlierPieces * kPiece - 100, 1);
    const Bytes newContent = Pattern(c.newPieces * kPiece - 50, 2);
    bool ranToTheEnd = false;
    for (long n = 1; !ranToTheEnd; ++n) {
        SCOPED_TRACE(std::string("killed at ") + c.call + " " + std::to_string(n));
        ASSERT_LT(n, 200) << "the split never ran to its end";
        TempDir dir;
        std::string failure;
        WriteBytes(dir / "f", earlierContent);
        ASSERT_TRUE(Module1::SplitFile(dir / "f", 0, failure, kPiece, {}, Options())) << failure;
        const Files earlier = SetFiles(dir.root());
        // The user's own, to be left alone whatever happens.
        WriteBytes(dir / "notes.txt", Pattern(10, 5));
        std::filesystem::create_directory(dir / ".quorvel-split-photos");
        WriteBytes(dir / ".quorvel-split-photos/f.tem", Pattern(40, 6));
        WriteBytes(dir / ".quorvel-split-photos/f.000.earlier", Pattern(50, 7));

        WriteBytes(dir / "f", newContent);
        const auto outcome = support::RunInChild({}, [&] {
            faults::ArmNamed(c.call, n, Fault::Kill);
            std::string childFailure;
            const bool done = Module1::SplitFile(dir / "f", 0, childFailure, kPiece, {}, Options());
            faults::Disarm();
            return done ? 0 : 1;
        });
        ASSERT_TRUE(outcome.exited) << outcome.signal;
        ranToTheEnd = outcome.status == 0;
        if (!ranToTheEnd) {
            ASSERT_EQ(outcome.status, faults::kKilledStatus);
        }
        // Past the point of no return the new set must stand; before it,
        // the earlier one.
        bool committing = ranToTheEnd;
        for (const auto& name : PrivateFolders(dir.root()))
            if (const auto journal = ReadJournal(CommitPlace{dir.root() + "/", dir / name}))
                committing = journal->state == CommitJournal::State::Committing;

        Meet(dir, kEveryNext[n % std::size(kEveryNext)], earlierContent, newContent);

        EXPECT_THAT(PrivateFolders(dir.root()), ::testing::IsEmpty());
        EXPECT_EQ(ReadBytes(dir / "notes.txt"), Pattern(10, 5));
        EXPECT_EQ(ReadBytes(dir / ".quorvel-split-photos/f.tem"), Pattern(40, 6));
        EXPECT_EQ(ReadBytes(dir / ".quorvel-split-photos/f.000.earlier"), Pattern(50, 7));
        const Files now = SetFiles(dir.root());
        if (!committing) {
            EXPECT_EQ(now, earlier) << "the earlier set was not put back as it was";
            continue;
        }
        // The new one, whole, and alone.
        std::size_t pieces = 0;
        for (const auto& file : now)
            if (file.first.find(".rec") == std::string::npos && file.first != "f.tem" && file.first != "f.sha256")
                ++pieces;
        EXPECT_EQ(pieces, c.newPieces) << "pieces of two splits side by side";
        EXPECT_EQ(now.count("f.sha256"), c.checksums ? 1u : 0u);
        Module1::VerifyReport report;
        EXPECT_TRUE(Module1::VerifySet(dir / "f.tem", report, failure)) << failure << Module1::VerifyVerdict(report);
        ASSERT_TRUE(Module1::GlueFile(dir / "f.tem", dir / "out", failure, {}, {false, -1})) << failure;
        EXPECT_EQ(ReadBytes(dir / "out"), newContent);
    }
}

INSTANTIATE_TEST_SUITE_P(Resplits, KilledCommitSweep,
                         ::testing::Values(KillCase{"IntoFewerPieces", 15, 10, true, 3.0, "rename"},
                                           KillCase{"IntoMorePieces", 10, 15, true, 3.0, "rename"},
                                           KillCase{"IntoAsManyPieces", 12, 12, true, 3.0, "rename"},
                                           KillCase{"WithoutRecoveryData", 12, 9, true, 0.0, "rename"},
                                           KillCase{"WithoutChecksums", 9, 12, false, 0.0, "rename"},
                                           KillCase{"AtEachRemoval", 12, 9, true, 3.0, "unlink"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
