// A split over an earlier set of the same name: until the new set is whole
// the earlier one stays exactly as it was, every file of it, whether the
// split is stopped or fails, of a file or of a stream; once it finishes the
// new set stands whole, with nothing of the earlier one that could be taken
// for it. Files under the set's names that no split wrote are refused
// before anything is written.

#include "file_bytes.h"
#include "formats/file_names.h"
#include "formats/recovery_format.h"
#include "operations.h"
#include "os/folders.h"
#include "program.h"
#include "temp_dir.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <thread>

namespace quorvel {
namespace {

using support::Bytes;
using support::Pattern;
using support::ReadBytes;
using support::TempDir;
using support::WriteBytes;
using ::testing::HasSubstr;

constexpr std::int32_t kPiece = 64 << 10;
constexpr std::size_t kLength = 40 * kPiece + 123;

std::map<std::string, Bytes> Snapshot(const TempDir& dir)
{
    std::map<std::string, Bytes> files;
    for (const auto& name : dir.Listing()) files[name] = name.back() == '/' ? Bytes{} : ReadBytes(dir / name);
    return files;
}

// Splits `content` under dir/f, from the file or through a pipe, stopping
// once `stopAfter` bytes were reported (never, when 0).
bool SplitOnce(const TempDir& dir, const Bytes& content, bool stream, std::uint64_t stopAfter, std::string& failure)
{
    const Progress progress = [stopAfter](std::uint64_t done, std::uint64_t) {
        return stopAfter == 0 || done < stopAfter;
    };
    std::string note;
    if (!stream) {
        WriteBytes(dir / "f", content);
        return Module1::SplitFile(dir / "f", 0, failure, kPiece, progress, {}, note);
    }
    int pipeEnds[2];
    support::MakePipe(pipeEnds);
    std::thread writer([&] {
        for (std::size_t at = 0; at < content.size(); at += 4096)
            if (!support::WriteToDescriptor(pipeEnds[1], content.data() + at,
                                            std::min<std::size_t>(4096, content.size() - at)))
                break;
        support::CloseDescriptor(pipeEnds[1]);
    });
    const bool done = Module1::SplitStream(pipeEnds[0], dir / "f", 0, failure, kPiece, progress, {}, note);
    support::CloseDescriptor(pipeEnds[0]);
    writer.join();
    return done;
}

struct ResplitCase {
    const char* name;
    bool stream;
};

// Named in test lists and failures by its name, not its bytes.
void PrintTo(const ResplitCase& c, std::ostream* os) { *os << c.name; }

class ResplitTest : public ::testing::TestWithParam<ResplitCase> {};

TEST_P(ResplitTest, StoppedResplitLeavesTheEarlierSetAsItWas)
{
    TempDir dir;
    std::string failure;
    ASSERT_TRUE(SplitOnce(dir, Pattern(kLength, 1), GetParam().stream, 0, failure)) << failure;
    const auto earlier = Snapshot(dir);
    ASSERT_TRUE(earlier.count("f.rec000"));

    for (const std::uint64_t stopAt : {std::uint64_t{1}, std::uint64_t{kLength / 2}, std::uint64_t{kLength}}) {
        SCOPED_TRACE("stopped at " + std::to_string(stopAt));
        failure.clear();
        EXPECT_FALSE(SplitOnce(dir, Pattern(kLength + 7 * kPiece, 2), GetParam().stream, stopAt, failure));
        EXPECT_THAT(failure, HasSubstr("stopped"));
        auto now = Snapshot(dir);
        // A split of the file rewrote the source itself; every other file
        // stands as it was.
        now.erase("f");
        auto before = earlier;
        before.erase("f");
        EXPECT_EQ(now, before);
    }
}

TEST_P(ResplitTest, FinishedResplitReplacesTheWholeSet)
{
    TempDir dir;
    std::string failure;
    // The earlier set is longer, with more pieces and recovery files than
    // the new one will have.
    ASSERT_TRUE(SplitOnce(dir, Pattern(3 * kLength, 1), GetParam().stream, 0, failure)) << failure;
    const Bytes content = Pattern(kLength, 3);
    ASSERT_TRUE(SplitOnce(dir, content, GetParam().stream, 0, failure)) << failure;

    Module1::VerifyReport report;
    ASSERT_TRUE(Module1::VerifySet(dir / "f.tem", report, failure)) << failure << Module1::VerifyVerdict(report);
    ASSERT_TRUE(Module1::GlueFile(dir / "f.tem", dir / "out", failure)) << failure;
    EXPECT_EQ(ReadBytes(dir / "out"), content);
    std::size_t pieces = 0;
    for (const auto& name : dir.Listing()) {
        EXPECT_NE(name.rfind(".quorvel-", 0), 0u) << name << " left behind";
        // None of the earlier set's pieces beyond the new ones stays, to be
        // copied with the set and taken for part of it.
        if (name.size() == 5 && name.rfind("f.", 0) == 0 && std::isdigit(static_cast<unsigned char>(name[2]))) ++pieces;
        // Recovery files are numbered from 0 without gaps; none of the
        // earlier set's may outlive it.
        if (name.rfind("f.rec", 0) == 0) {
            EXPECT_EQ(ReadBytes(dir / name).at(0), kRecoveryMagic[0]);
        }
    }
    EXPECT_EQ(pieces, (kLength + kPiece - 1) / kPiece);
}

INSTANTIATE_TEST_SUITE_P(Sources, ResplitTest,
                         ::testing::Values(ResplitCase{"OfAFile", false}, ResplitCase{"OfAStream", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two splits of streams under one name at once: each commits whole, one
// after the other, so what stands is one of them, never a mix.
TEST(RacingSplitTest, TwoSplitsOfOneNameLeaveOneWholeSet)
{
    TempDir dir;
    const Bytes first = Pattern(kLength, 11);
    const Bytes second = Pattern(kLength + 3 * kPiece, 12);
    std::string failures[2];
    bool done[2] = {false, false};
    std::thread a([&] { done[0] = SplitOnce(dir, first, true, 0, failures[0]); });
    std::thread b([&] { done[1] = SplitOnce(dir, second, true, 0, failures[1]); });
    a.join();
    b.join();
    ASSERT_TRUE(done[0] || done[1]) << failures[0] << " / " << failures[1];
    std::string failure;
    Module1::VerifyReport report;
    EXPECT_TRUE(Module1::VerifySet(dir / "f.tem", report, failure)) << failure << Module1::VerifyVerdict(report);
    ASSERT_TRUE(Module1::GlueFile(dir / "f.tem", dir / "out", failure)) << failure;
    const Bytes out = ReadBytes(dir / "out");
    EXPECT_TRUE(out == first || out == second);
}

// Splits of two files in one folder, again and again: neither ever meets
// the other's private folder as one to settle.
TEST(RacingSplitTest, SplitsOfTwoFilesInOneFolderNeverTrip)
{
    TempDir dir;
    WriteBytes(dir / "a", Pattern(3 * kPiece + 5, 1));
    WriteBytes(dir / "b", Pattern(2 * kPiece + 7, 2));
    std::string failures[2];
    auto loop = [&](const char* name, std::string& failure) {
        for (int round = 0; round < 40 && failure.empty(); ++round)
            if (!Module1::SplitFile(dir / name, 0, failure, kPiece, {}, {true, false, 3.0}) && failure.empty())
                failure = "failed without a word";
    };
    std::thread a(loop, "a", std::ref(failures[0]));
    std::thread b(loop, "b", std::ref(failures[1]));
    a.join();
    b.join();
    EXPECT_EQ(failures[0], "");
    EXPECT_EQ(failures[1], "");
}

// A set without checksums glued while it is split again, round after
// round: what comes out is one split's file, never pieces of two.
TEST(RacingSplitTest, AGlueDuringAResplitGluesOneSplitsFile)
{
    TempDir dir;
    const Bytes first = Pattern(kLength, 21);
    const Bytes second = Pattern(kLength, 22);
    std::string failure;
    WriteBytes(dir / "f", first);
    ASSERT_TRUE(Module1::SplitFile(dir / "f", 0, failure, kPiece, {}, {false, false, 0})) << failure;
    std::atomic<bool> done{false};
    std::thread splitting([&] {
        for (int round = 0; round < 100; ++round) {
            std::string why;
            WriteBytes(dir / "src", round % 2 ? first : second);
            std::filesystem::rename(dir / "src", dir / "f");
            (void)Module1::SplitFile(dir / "f", 0, why, kPiece, {}, {false, false, 0});
        }
        done = true;
    });
    int glued = 0;
    while (!done) {
        std::string why;
        if (!Module1::GlueFile(dir / "f.tem", dir / "out", why, {}, {false, -1})) continue;
        const Bytes out = ReadBytes(dir / "out");
        ++glued;
        ASSERT_TRUE(out == first || out == second) << "a mix of two splits glued, round " << glued;
    }
    splitting.join();
}

// The folder's commit lock as each holder meets another, taken on another
// thread (on Windows a lock belongs to its thread): readers share it, and a
// commit that takes it only if it is free gets it while no one else holds
// it. (That a commit waits for readers, and readers for a commit, the glue
// racing a re-split above shows.)
struct LockCase {
    const char* name;
    CommitLock::Mode held;
    CommitLock::Mode wanted;  // Shared or ExclusiveIfFree: neither waits here
    bool wantedGetsIt;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class CommitLockTest : public ::testing::TestWithParam<LockCase> {};

TEST_P(CommitLockTest, HoldersMeetAsTheyShould)
{
    TempDir dir;
    std::optional<CommitLock> holder(std::in_place, dir.root(), GetParam().held);
    ASSERT_TRUE(holder->Held());
    bool got = false;
    std::thread([&] { got = CommitLock(dir.root(), GetParam().wanted).Held(); }).join();
    EXPECT_EQ(got, GetParam().wantedGetsIt);
    holder.reset();
    std::thread([&] { got = CommitLock(dir.root(), CommitLock::Mode::ExclusiveIfFree).Held(); }).join();
    EXPECT_TRUE(got) << "the lock was not given up";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CommitLockTest,
    ::testing::Values(
        LockCase{"ReadersShare", CommitLock::Mode::Shared, CommitLock::Mode::Shared, true},
        LockCase{"AReaderKeepsACommitOff", CommitLock::Mode::Shared, CommitLock::Mode::ExclusiveIfFree, false},
        LockCase{"ACommitKeepsAnotherOff", CommitLock::Mode::Exclusive, CommitLock::Mode::ExclusiveIfFree, false},
        LockCase{"ACommitKeepsACommitThatWaitsForNoOneOff", CommitLock::Mode::ExclusiveIfFree,
                 CommitLock::Mode::ExclusiveIfFree, false}),
    [](const auto& info) { return std::string(info.param.name); });

#if !defined(_WIN32)
// The commit's lock on the set's folder is taken where folders can be
// locked: not on Windows.

// Whether another open of `folder` holds its lock: a split moving its set
// into place.
bool FolderLocked(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

// Another split of the same name may commit just before this one takes the
// folder, leaving more recovery files than this set has: they go too, as
// they are looked for only once the folder is this split's.
TEST(RacingSplitTest, RecoveryFilesLeftJustBeforeTheCommitGoToo)
{
    TempDir dir;
    std::string failure;
    ASSERT_TRUE(SplitOnce(dir, Pattern(kLength, 1), false, 0, failure)) << failure;
    const Bytes recovery = ReadBytes(dir / "f.rec000");
    std::string left;
    const Progress progress = [&](std::uint64_t, std::uint64_t) {
        if (left.empty() && FolderLocked(dir.root())) {
            int n = 0;
            while (std::filesystem::exists(RecoveryName(dir / "f", n))) ++n;
            left = RecoveryName(dir / "f", n);
            WriteBytes(left, recovery);
        }
        return true;
    };
    WriteBytes(dir / "f", Pattern(kLength, 2));
    std::string note;
    ASSERT_TRUE(Module1::SplitFile(dir / "f", 0, failure, kPiece, progress, {}, note)) << failure;
    ASSERT_FALSE(left.empty()) << "the split never locked its folder";
    EXPECT_FALSE(std::filesystem::exists(left)) << left << " outlived the set";
    Module1::VerifyReport report;
    EXPECT_TRUE(Module1::VerifySet(dir / "f.tem", report, failure)) << failure << Module1::VerifyVerdict(report);
}
#endif

// Where the file system ignores case (Windows; FAT and exFAT sticks), the
// set of "f" is the set of "F": a split of "F" is a split of it again, and
// the checksum file its lines name as "f..." is its own.
TEST(CaseIgnoringDiskTest, ANameInAnotherCaseIsTheSameSet)
{
    TempDir dir;
    std::string failure;
    Module1::SplitOptions options;
    options.syncToDisk = false;
    WriteBytes(dir / "f", Pattern(kLength, 1));
    ASSERT_TRUE(Module1::SplitFile(dir / "f", 0, failure, kPiece, {}, options)) << failure;
    if (!std::filesystem::exists(dir / "F")) GTEST_SKIP() << "this file system tells names in another case apart";
    const Bytes second = Pattern(kLength + 3 * kPiece, 2);
    WriteBytes(dir / "F", second);
    ASSERT_TRUE(Module1::SplitFile(dir / "F", 0, failure, kPiece, {}, options)) << failure;
    Module1::VerifyReport report;
    EXPECT_TRUE(Module1::VerifySet(dir / "F.tem", report, failure)) << failure << Module1::VerifyVerdict(report);
    ASSERT_TRUE(Module1::GlueFile(dir / "f.tem", dir / "out", failure, {}, {false, -1})) << failure;
    EXPECT_EQ(ReadBytes(dir / "out"), second);
}

// There, too, recovery files whose names a copy gave another case
// ("F.REC000", as FAT keeps short names) are the set's: a piece lost is
// rebuilt by a glue and a repair, and verify says it can be.
// "f" of `content` split in `dir` into pieces of kPiece bytes (with
// `recoveryPercent`, or the default): false, having split it, where the
// file system tells names in another case apart.
bool SplitWhereCaseIsIgnored(const TempDir& dir, const Bytes& content, std::optional<int> recoveryPercent = {})
{
    std::string failure;
    Module1::SplitOptions options;
    options.syncToDisk = false;
    if (recoveryPercent) options.recoveryPercent = *recoveryPercent;
    WriteBytes(dir / "f", content);
    if (!Module1::SplitFile(dir / "f", 0, failure, kPiece, {}, options)) throw std::runtime_error(failure);
    return std::filesystem::exists(dir / "F.tem");
}

// The recovery file "f.recNNN" as a copy may name it, "F.RECNNN": written
// afresh, as wine's rename to another case leaves the name as it was.
void InUpperCase(const TempDir& dir, const std::string& name)
{
    const Bytes bytes = ReadBytes(dir / name);
    std::filesystem::remove(dir / name);
    WriteBytes(dir / ("F.REC" + name.substr(5)), bytes);
}

TEST(CaseIgnoringDiskTest, RecoveryFilesInAnotherCaseAreTheSets)
{
    TempDir dir;
    std::string failure;
    const Bytes content = Pattern(kLength, 3);
    if (!SplitWhereCaseIsIgnored(dir, content)) GTEST_SKIP() << "this file system tells names in another case apart";
    std::filesystem::remove(dir / "f");
    std::filesystem::remove(dir / "f.007");
    for (const auto& name : dir.Listing())
        if (name.rfind("f.rec", 0) == 0) InUpperCase(dir, name);
    ASSERT_TRUE(std::filesystem::exists(dir / "F.REC000"));
    Module1::VerifyReport report;
    Module1::VerifySet(dir / "f.tem", report, failure);
    EXPECT_THAT(Module1::VerifyVerdict(report), HasSubstr("can be repaired from its recovery data")) << failure;
    ASSERT_TRUE(Module1::GlueFile(dir / "f.tem", dir / "out", failure, {}, {false, -1})) << failure;
    EXPECT_EQ(ReadBytes(dir / "out"), content);
    // The repair rebuilds the piece alone: the recovery files are the
    // set's own, whatever the case of their names.
    Module1::RepairReport repaired;
    Module1::RepairOptions repairOptions;
    repairOptions.syncToDisk = false;
    ASSERT_TRUE(Module1::RepairSet(dir / "f.tem", repaired, failure, {}, repairOptions)) << failure;
    EXPECT_EQ(repaired.done.size(), 1u) << ::testing::PrintToString(repaired.done);
    EXPECT_TRUE(Module1::VerifySet(dir / "f.tem", report, failure)) << failure << Module1::VerifyVerdict(report);
}

// There, a recovery file whose name a copy gave another case and that is
// not as its split wrote it is named once, for what is wrong with it, never
// as missing besides; and a repair makes the set whole again.
struct OtherCaseMishap {
    const char* name;
    std::function<void(const TempDir& dir)> befall;  // what happened to "F.REC001"
    const char* said;                                // what verify says of it
};

void PrintTo(const OtherCaseMishap& c, std::ostream* os) { *os << c.name; }

class CaseIgnoringMishapTest : public ::testing::TestWithParam<OtherCaseMishap> {};

TEST_P(CaseIgnoringMishapTest, VerifyNamesTheFileOnceAndRepairMakesTheSetWhole)
{
    TempDir dir;
    std::string failure;
    if (!SplitWhereCaseIsIgnored(dir, Pattern(kLength, 3), 10))
        GTEST_SKIP() << "this file system tells names in another case apart";
    ASSERT_TRUE(std::filesystem::exists(dir / "f.rec002"));
    InUpperCase(dir, "f.rec001");
    GetParam().befall(dir);

    Module1::VerifyReport report;
    EXPECT_FALSE(Module1::VerifySet(dir / "f.tem", report, failure)) << failure;
    EXPECT_THAT(report.problems, ::testing::Contains(HasSubstr(GetParam().said)));
    EXPECT_THAT(report.problems, ::testing::Not(::testing::Contains(HasSubstr("missing"))));
    EXPECT_TRUE(report.repairable) << Module1::VerifyVerdict(report);
    Module1::RepairReport repaired;
    Module1::RepairOptions repairOptions;
    repairOptions.syncToDisk = false;
    ASSERT_TRUE(Module1::RepairSet(dir / "f.tem", repaired, failure, {}, repairOptions)) << failure;
    EXPECT_TRUE(Module1::VerifySet(dir / "f.tem", report, failure)) << failure << Module1::VerifyVerdict(report);
}

INSTANTIATE_TEST_SUITE_P(
    Mishaps, CaseIgnoringMishapTest,
    ::testing::Values(OtherCaseMishap{"AnotherSplits",
                                      [](const TempDir& dir) {
                                          TempDir other;
                                          SplitWhereCaseIsIgnored(other, Pattern(kLength, 4), 10);
                                          std::filesystem::remove(dir / "F.REC001");
                                          std::filesystem::copy_file(other / "f.rec001", dir / "F.REC001");
                                      },
                                      "a recovery file of another split under this set's name"},
                      OtherCaseMishap{"Unreadable",
                                      [](const TempDir& dir) { std::filesystem::resize_file(dir / "F.REC001", 20); },
                                      "F.REC001"},
                      OtherCaseMishap{"Grew",
                                      [](const TempDir& dir) {
                                          Bytes bytes = ReadBytes(dir / "F.REC001");
                                          bytes.push_back('!');
                                          WriteBytes(dir / "F.REC001", bytes);
                                      },
                                      "bytes follow its recovery blocks"}),
    [](const auto& info) { return std::string(info.param.name); });

// Files under the names of the set's side files that are not an earlier
// split's: the split refuses, naming the file, and writes nothing.
struct ForeignCase {
    const char* name;
    const char* file;
    const char* content;
};

void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.file; }

class ForeignSideFileTest : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignSideFileTest, SplitRefusesBeforeWritingAnything)
{
    TempDir dir;
    WriteBytes(dir / "f", Pattern(kLength, 4));
    const std::string text = GetParam().content;
    WriteBytes(dir / GetParam().file, Bytes(text.begin(), text.end()));
    const auto before = Snapshot(dir);
    std::string failure;
    EXPECT_FALSE(Module1::SplitFile(dir / "f", 0, failure, kPiece));
    EXPECT_THAT(failure, HasSubstr(std::string("\"") + dir / GetParam().file + "\""));
    EXPECT_THAT(failure, HasSubstr("move or rename it"));
    EXPECT_EQ(Snapshot(dir), before);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ForeignSideFileTest,
    ::testing::Values(ForeignCase{"UsersOwnRecoveryFile", "f.rec000", "my notes, not recovery data\n"},
                      ForeignCase{"ShortFileUnderARecoveryName", "f.rec000", "QRVLRCV"},
                      ForeignCase{"UsersOwnChecksumFile", "f.sha256", "0123  something-else.iso\n"},
                      ForeignCase{"UsersOwnTemplate", "f.tem", "not a template at all, far too long to be one"},
                      ForeignCase{"UsersOwnFileUnderAPiecesName", "f.000", "notes\n"},
                      // A byte-order mark belongs before the first line alone.
                      ForeignCase{"ChecksumFileWithAByteOrderMarkInside", "f.sha256",
                                  "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa  f\n"
                                  "\xef\xbb\xbf"
                                  "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa  f.000\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
