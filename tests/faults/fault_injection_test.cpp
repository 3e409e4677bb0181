// Every system call of a split and of a glue, made to fail, be interrupted
// or move only part of its bytes, one at a time. Interruptions and short
// transfers must not change the result; a real failure must give false with
// the system's reason, leave the output path and the source as they were,
// write no template and no stray temporary file; and no descriptor may be
// left open either way.

#include "file_bytes.h"
#include "formats/template_format.h"
#include "operations.h"
#include "os/errors.h"
#include "os/file_system.h"
#include "set/split_commit.h"
#include "syscall_faults.h"
#include "temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

namespace quorvel {
namespace {

using faults::Fault;
using support::Bytes;
using support::Pattern;
using support::PieceFileBytes;
using support::ReadBytes;
using support::Slice;
using support::TempDir;
using support::WriteBytes;

int OpenDescriptors()
{
    int count = 0;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (::readdir(fds)) ++count;
        ::closedir(fds);
    }
    return count;
}

constexpr std::size_t kLength = 250;
constexpr std::int32_t kPiece = 100;

// One operation on a fresh folder, and what it must leave behind.
class Scenario {
public:
    virtual ~Scenario() = default;
    virtual void Prepare(const TempDir& dir) = 0;
    virtual bool Run(const TempDir& dir, std::string& failure) = 0;
    virtual void CheckDone(const TempDir& dir) = 0;
    virtual void CheckUntouched(const TempDir& dir, const std::set<std::string>& before) = 0;
    virtual bool InPlace(const std::string&) const { return false; }

    const Bytes content = Pattern(kLength, 11);
    // Given to the operation; answers whether to go on.
    Progress progress;
};

// With checksums the data is hashed through a buffer; without, the kernel
// copies it. Both paths meet every fault. Read as a stream from a
// descriptor (here of the file itself) under the file's name, the bytes
// must give the same set.
class SplitScenario : public Scenario {
public:
    SplitScenario(bool checksums, bool stream = false) : checksums_(checksums), stream_(stream) {}
    ~SplitScenario() override
    {
        if (input_ >= 0) ::close(input_);
    }
    void Prepare(const TempDir& dir) override
    {
        WriteBytes(dir / "src", content);
        if (stream_) input_ = ::open((dir / "src").c_str(), O_RDONLY | O_CLOEXEC);
    }
    bool Run(const TempDir& dir, std::string& failure) override
    {
        Module1::SplitOptions options;
        options.writeChecksums = checksums_;
        std::string note;
        return stream_ ? Module1::SplitStream(input_, dir / "src", 0, failure, kPiece, progress, options, note)
                       : Module1::SplitFile(dir / "src", 0, failure, kPiece, progress, options);
    }
    void CheckDone(const TempDir& dir) override
    {
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(ReadBytes(dir / ("src.00" + std::to_string(k))),
                      PieceFileBytes(Slice(content, k * kPiece, std::min<std::size_t>(kPiece, kLength - k * kPiece))));
        const auto tem = EncodeTemplate({static_cast<std::int32_t>(kLength), dir / "src", 3, 0});
        EXPECT_EQ(ReadBytes(dir / "src.tem"), Bytes(tem.begin(), tem.end()));
        // With checksums: the source, 3 pieces, a recovery file, the checksum
        // file and the template. Where cleaning up failed once the set
        // stood, the split's own folder stays with its journal, and the next
        // command in the folder finishes it, touching nothing of the set; or,
        // once the journal is gone, empty.
        (void)SettleInterruptedSplits(dir.root() + "/");
        std::size_t listed = 0;
        for (const auto& name : dir.Listing()) {
            if (name.rfind(".quorvel-split-", 0) == 0)
                EXPECT_TRUE(std::filesystem::is_empty(dir / name)) << name << " is not empty";
            else
                ++listed;
        }
        EXPECT_EQ(listed, checksums_ ? 7u : 5u);
        EXPECT_EQ(support::Exists(dir / "src.sha256"), checksums_);
    }
    // A split that fails removes the pieces it wrote: only the source stays.
    void CheckUntouched(const TempDir& dir, const std::set<std::string>&) override
    {
        EXPECT_EQ(ReadBytes(dir / "src"), content);
        EXPECT_EQ(dir.Listing(), std::set<std::string>{"src"});
    }

protected:
    bool checksums_;

private:
    bool stream_;
    int input_ = -1;
};

std::map<std::string, Bytes> Snapshot(const TempDir& dir)
{
    std::map<std::string, Bytes> files;
    for (const auto& name : dir.Listing()) files[name] = name.back() == '/' ? Bytes{} : ReadBytes(dir / name);
    return files;
}

// The same split over the set an earlier split of the file left: other
// bytes, three recovery files where the new set has one (or, without
// checksums, none and no checksum file). Until the commit every file of the
// earlier set stays exactly as it was, and nothing of the new one is left;
// after it the new set stands whole and nothing of the earlier one remains
// that could be taken for part of it, now or by the next split in the
// folder, which cleans up after this one. Never a mix.
class ReSplitScenario : public SplitScenario {
public:
    using SplitScenario::SplitScenario;
    void Prepare(const TempDir& dir) override
    {
        WriteBytes(dir / "src", Pattern(kLength, 5));
        std::string failure;
        Module1::SplitOptions options;
        options.recoveryPercent = 100;
        options.syncToDisk = false;
        ASSERT_TRUE(Module1::SplitFile(dir / "src", 0, failure, kPiece, {}, options)) << failure;
        ASSERT_TRUE(support::Exists(dir / "src.rec002"));
        SplitScenario::Prepare(dir);
        earlier_ = Snapshot(dir);
    }
    void CheckDone(const TempDir& dir) override
    {
        CheckNewSetStands(dir);
        // What this split could not remove once its set stood is the next
        // split's to clear away, never to put back.
        WriteBytes(dir / "other", Pattern(kLength, 7));
        std::string failure;
        ASSERT_TRUE(Module1::SplitFile(dir / "other", 0, failure, kPiece, {}, {false, false})) << failure;
        // Empty once its journal went, it is no one's to remove.
        for (const auto& name : dir.Listing())
            if (name.rfind(".quorvel-split-", 0) == 0) {
                EXPECT_TRUE(std::filesystem::is_empty(dir / name)) << name << " outlived the next split";
            }
        CheckNewSetStands(dir);
    }
    void CheckUntouched(const TempDir& dir, const std::set<std::string>&) override
    {
        const auto now = Snapshot(dir);
        for (const auto& [name, bytes] : now) EXPECT_TRUE(earlier_.count(name)) << name << " left behind";
        for (const auto& [name, bytes] : earlier_) {
            const auto found = now.find(name);
            if (found == now.end())
                ADD_FAILURE() << name << " of the earlier set is gone";
            else
                EXPECT_EQ(found->second, bytes) << name << " of the earlier set changed";
        }
    }

private:
    void CheckNewSetStands(const TempDir& dir)
    {
        std::string failure;
        EXPECT_TRUE(Module1::GlueFile(dir / "src.tem", dir / "glued", failure, {}, {false})) << failure;
        EXPECT_EQ(ReadBytes(dir / "glued"), content);
        std::remove((dir / "glued").c_str());
        Module1::VerifyReport report;
        EXPECT_TRUE(Module1::VerifySet(dir / "src.tem", report, failure)) << failure << Module1::VerifyVerdict(report);
        std::set<std::string> set = {"src", "src.000", "src.001", "src.002", "src.tem"};
        if (checksums_) set.insert({"src.rec000", "src.sha256"});
        for (const auto& name : dir.Listing()) {
            if (name.rfind("src", 0) == 0) {
                EXPECT_TRUE(set.count(name)) << name << " of the earlier set outlived it";
            }
        }
        for (const auto& name : set) EXPECT_TRUE(support::Exists(dir / name)) << name << " is missing";
    }

    std::map<std::string, Bytes> earlier_;
};

class GlueScenario : public Scenario {
public:
    explicit GlueScenario(bool checksums) : checksums_(checksums) {}
    void Prepare(const TempDir& dir) override
    {
        WriteBytes(dir / "src", content);
        std::string failure;
        Module1::SplitOptions options;
        options.writeChecksums = checksums_;
        ASSERT_TRUE(Module1::SplitFile(dir / "src", 0, failure, kPiece, {}, options)) << failure;
        WriteBytes(dir / "out", oldOutput);
    }
    bool Run(const TempDir& dir, std::string& failure) override
    {
        return Module1::GlueFile(dir / "src.tem", dir / "out", failure, progress);
    }
    void CheckDone(const TempDir& dir) override { EXPECT_EQ(ReadBytes(dir / "out"), content); }
    void CheckUntouched(const TempDir& dir, const std::set<std::string>& before) override
    {
        EXPECT_EQ(ReadBytes(dir / "out"), oldOutput);
        EXPECT_EQ(dir.Listing(), before);
    }
    // Making the rename durable failed: the new content is in place, and
    // the text must say so.
    bool InPlace(const std::string& failure) const override
    {
        return failure.find("holds the glued data") != std::string::npos;
    }

    const Bytes oldOutput = Pattern(40, 12);

protected:
    bool checksums_;
};

// A set that has lost its piece src.001: glued (rebuilt in memory) to a
// file or to a stream, or repaired from its recovery data; or one with a
// damaged recovery block, which a repair writes again as it checks the
// pieces.
enum class Recovery { None, GlueLostPiece, RepairLostPiece, StreamLostPiece, RepairDamagedRecovery };

class LostPieceScenario : public Scenario {
public:
    explicit LostPieceScenario(Recovery mode)
        : repair_(mode == Recovery::RepairLostPiece || mode == Recovery::RepairDamagedRecovery),
          stream_(mode == Recovery::StreamLostPiece), damage_(mode == Recovery::RepairDamagedRecovery),
          lost_(damage_ ? "src.rec000" : "src.001")
    {
    }
    ~LostPieceScenario() override
    {
        if (streamFd_ >= 0) ::close(streamFd_);
    }
    void Prepare(const TempDir& dir) override
    {
        WriteBytes(dir / "src", content);
        std::string failure;
        Module1::SplitOptions options;
        options.syncToDisk = false;
        ASSERT_TRUE(Module1::SplitFile(dir / "src", 0, failure, kPiece, {}, options)) << failure;
        WriteBytes(dir / "out", oldOutput_);
        lostFile_ = ReadBytes(dir / lost_);
        whole_ = dir.Listing();
        if (damage_) {
            damaged_ = lostFile_;
            damaged_.back() ^= 0x01;  // in its last block
            WriteBytes(dir / lost_, damaged_);
        } else {
            std::remove((dir / lost_).c_str());
        }
        if (stream_) {
            streamFd_ = ::open((dir / "stream").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(streamFd_, 0);
        }
    }
    bool Run(const TempDir& dir, std::string& failure) override
    {
        if (stream_) {
            Module1::GlueOptions options;
            options.outputDescriptor = streamFd_;
            return Module1::GlueFile(dir / "src.tem", "-", failure, {}, options);
        }
        if (!repair_) return Module1::GlueFile(dir / "src.tem", dir / "out", failure);
        Module1::RepairReport report;
        return Module1::RepairSet(dir / "src.tem", report, failure);
    }
    void CheckDone(const TempDir& dir) override
    {
        if (repair_) {
            EXPECT_EQ(ReadBytes(dir / lost_), lostFile_);
            EXPECT_EQ(dir.Listing(), whole_);
        } else {
            EXPECT_EQ(ReadBytes(dir / (stream_ ? "stream" : "out")), content);
            EXPECT_FALSE(support::Exists(dir / lost_)) << "a glue changes no file of the set";
        }
    }
    // Nothing is left half done: a repair puts in place only a piece that
    // matched its checksum, so the piece is either still lost or exactly
    // right; the rest of the set is as it was. A stream that failed holds
    // the start of the file and nothing else.
    void CheckUntouched(const TempDir& dir, const std::set<std::string>& before) override
    {
        if (damage_) {
            const Bytes now = ReadBytes(dir / lost_);
            EXPECT_TRUE(now == lostFile_ || now == damaged_) << "a recovery file half written";
            EXPECT_EQ(dir.Listing(), whole_);
        } else if (repair_ && support::Exists(dir / lost_)) {
            EXPECT_EQ(ReadBytes(dir / lost_), lostFile_);
            EXPECT_EQ(dir.Listing(), whole_);
        } else {
            EXPECT_EQ(dir.Listing(), before);
        }
        EXPECT_EQ(ReadBytes(dir / "out"), oldOutput_);
        if (stream_) {
            const Bytes streamed = ReadBytes(dir / "stream");
            EXPECT_TRUE(streamed.size() <= content.size() &&
                        std::equal(streamed.begin(), streamed.end(), content.begin()))
                << "the stream holds bytes that are not the file's";
        }
    }
    bool InPlace(const std::string& failure) const override
    {
        return !repair_ && !stream_ && failure.find("holds the glued data") != std::string::npos;
    }

private:
    bool repair_;
    bool stream_;
    bool damage_;
    std::string lost_;
    Bytes damaged_;
    int streamFd_ = -1;
    Bytes lostFile_;
    std::set<std::string> whole_;
    const Bytes oldOutput_ = Pattern(40, 12);
};

// A set that travelled with its template (in "t/") while the original was
// split again with other bytes: both places hold a whole set, and the glue
// hashes both to choose the one its checksum file vouches for.
class TwoSetGlueScenario : public GlueScenario {
public:
    TwoSetGlueScenario() : GlueScenario(true) {}
    void Prepare(const TempDir& dir) override
    {
        GlueScenario::Prepare(dir);
        std::filesystem::create_directory(dir / "t");
        for (const char* suffix : {".000", ".001", ".002", ".sha256", ".tem"})
            std::filesystem::rename(dir / ("src" + std::string(suffix)), dir / ("t/src" + std::string(suffix)));
        WriteBytes(dir / "src", Pattern(kLength, 99));
        std::string failure;
        ASSERT_TRUE(Module1::SplitFile(dir / "src", 0, failure, kPiece, {}, {false, false})) << failure;
    }
    bool Run(const TempDir& dir, std::string& failure) override
    {
        return Module1::GlueFile(dir / "t/src.tem", dir / "out", failure, progress);
    }
};

// To a stream (standard output): verified first, then written in order to
// a descriptor the glue does not own.
class StreamGlueScenario : public GlueScenario {
public:
    explicit StreamGlueScenario(bool checksums) : GlueScenario(checksums) {}
    ~StreamGlueScenario() override
    {
        if (stream_ >= 0) ::close(stream_);
    }
    void Prepare(const TempDir& dir) override
    {
        GlueScenario::Prepare(dir);
        stream_ = ::open((dir / "stream").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(stream_, 0);
    }
    bool Run(const TempDir& dir, std::string& failure) override
    {
        Module1::GlueOptions options;
        options.outputDescriptor = stream_;
        return Module1::GlueFile(dir / "src.tem", "-", failure, progress, options);
    }
    void CheckDone(const TempDir& dir) override
    {
        EXPECT_EQ(ReadBytes(dir / "stream"), content);
        EXPECT_EQ(ReadBytes(dir / "out"), oldOutput);
    }

private:
    int stream_ = -1;
};

// Verify writes nothing; a stop anywhere ends it as a stop.
class VerifyScenario : public GlueScenario {
public:
    VerifyScenario() : GlueScenario(true) {}
    bool Run(const TempDir& dir, std::string& failure) override
    {
        Module1::VerifyReport report;
        return Module1::VerifySet(dir / "src.tem", report, failure, progress);
    }
    void CheckDone(const TempDir& dir) override { EXPECT_EQ(ReadBytes(dir / "out"), oldOutput); }
};

struct FaultCase {
    const char* name;
    bool glue;
    bool checksums;
    Fault fault;
    int error;
    bool stream = false;  // a glue to standard output, or a split of standard input
    Recovery recovery = Recovery::None;
    bool overEarlierSet = false;  // a split over the set of an earlier split
};

// Named in test lists and failures by its name, not its bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

std::unique_ptr<Scenario> NewScenario(bool glue, bool checksums, bool stream = false,
                                      Recovery recovery = Recovery::None, bool overEarlierSet = false);

class FaultInjectionTest : public ::testing::TestWithParam<FaultCase> {
protected:
    std::unique_ptr<Scenario> MakeScenario() const
    {
        const FaultCase& c = GetParam();
        return NewScenario(c.glue, c.checksums, c.stream, c.recovery, c.overEarlierSet);
    }
};

TEST_P(FaultInjectionTest, EveryCallInTurn)
{
    const FaultCase& c = GetParam();

    // A clean run tells which calls the operation makes.
    std::vector<std::string> calls;
    {
        TempDir dir;
        auto scenario = MakeScenario();
        scenario->Prepare(dir);
        std::string failure;
        faults::Arm(-1, c.fault, c.error);
        const bool done = scenario->Run(dir, failure);
        calls = faults::Disarm();
        ASSERT_TRUE(done) << failure;
        scenario->CheckDone(dir);
    }
    ASSERT_FALSE(calls.empty());

    int injected = 0;
    for (long i = 0; i < static_cast<long>(calls.size()); ++i) {
        if (!faults::CanMeet(calls[i], c.fault)) continue;
        SCOPED_TRACE("call " + std::to_string(i) + ": " + calls[i]);
        TempDir dir;
        auto scenario = MakeScenario();
        scenario->Prepare(dir);
        const auto before = dir.Listing();
        const int descriptors = OpenDescriptors();

        // Aimed by name and count, which stay fixed where two threads (a
        // stream's reader and writer) interleave their calls.
        std::string failure;
        faults::ArmNamed(calls[i], std::count(calls.begin(), calls.begin() + i + 1, calls[i]), c.fault, c.error);
        const bool done = scenario->Run(dir, failure);
        faults::Disarm();
        ASSERT_TRUE(faults::Hit()) << "the operation took another path than the clean run";
        ++injected;

        EXPECT_EQ(OpenDescriptors(), descriptors) << "descriptor left open";
        if (c.fault != Fault::Fail) {
            EXPECT_TRUE(done) << failure;
        }
        if (done) {
            EXPECT_EQ(failure, "");
            scenario->CheckDone(dir);
        } else {
            EXPECT_THAT(failure, ::testing::HasSubstr(std::strerror(c.error)));
            if (scenario->InPlace(failure)) {
                EXPECT_NE(std::find(calls.begin(), calls.begin() + i, "rename"), calls.begin() + i)
                    << "said to be in place before the rename";
                scenario->CheckDone(dir);
            } else {
                scenario->CheckUntouched(dir, before);
            }
        }
    }
    EXPECT_GT(injected, 0);
    RecordProperty("faults_injected", injected);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultInjectionTest,
    ::testing::Values(
        FaultCase{"SplitEIO", false, true, Fault::Fail, EIO},
        FaultCase{"SplitENOSPC", false, true, Fault::Fail, ENOSPC},
        FaultCase{"SplitEINTR", false, true, Fault::Interrupt, EINTR},
        FaultCase{"SplitShort", false, true, Fault::ShortTransfer, 0},
        FaultCase{"SplitWithoutChecksumsEIO", false, false, Fault::Fail, EIO},
        FaultCase{"SplitWithoutChecksumsEINTR", false, false, Fault::Interrupt, EINTR},
        FaultCase{"SplitWithoutChecksumsShort", false, false, Fault::ShortTransfer, 0},
        FaultCase{"SplitStreamEIO", false, true, Fault::Fail, EIO, true},
        FaultCase{"SplitStreamENOSPC", false, true, Fault::Fail, ENOSPC, true},
        FaultCase{"SplitStreamEINTR", false, true, Fault::Interrupt, EINTR, true},
        FaultCase{"SplitStreamShort", false, true, Fault::ShortTransfer, 0, true},
        FaultCase{"SplitStreamWithoutChecksumsEIO", false, false, Fault::Fail, EIO, true},
        FaultCase{"ReSplitEIO", false, true, Fault::Fail, EIO, false, Recovery::None, true},
        FaultCase{"ReSplitENOSPC", false, true, Fault::Fail, ENOSPC, false, Recovery::None, true},
        FaultCase{"ReSplitEINTR", false, true, Fault::Interrupt, EINTR, false, Recovery::None, true},
        FaultCase{"ReSplitShort", false, true, Fault::ShortTransfer, 0, false, Recovery::None, true},
        FaultCase{"ReSplitWithoutChecksumsEIO", false, false, Fault::Fail, EIO, false, Recovery::None, true},
        FaultCase{"ReSplitStreamEIO", false, true, Fault::Fail, EIO, true, Recovery::None, true},
        FaultCase{"ReSplitStreamENOSPC", false, true, Fault::Fail, ENOSPC, true, Recovery::None, true},
        FaultCase{"ReSplitStreamShort", false, true, Fault::ShortTransfer, 0, true, Recovery::None, true},
        FaultCase{"GlueEIO", true, true, Fault::Fail, EIO}, FaultCase{"GlueENOSPC", true, true, Fault::Fail, ENOSPC},
        FaultCase{"GlueEINTR", true, true, Fault::Interrupt, EINTR},
        FaultCase{"GlueShort", true, true, Fault::ShortTransfer, 0},
        FaultCase{"GlueWithoutChecksumsEIO", true, false, Fault::Fail, EIO},
        FaultCase{"GlueWithoutChecksumsENOSPC", true, false, Fault::Fail, ENOSPC},
        FaultCase{"GlueWithoutChecksumsEINTR", true, false, Fault::Interrupt, EINTR},
        FaultCase{"GlueWithoutChecksumsShort", true, false, Fault::ShortTransfer, 0},
        FaultCase{"GlueStreamEIO", true, true, Fault::Fail, EIO, true},
        FaultCase{"GlueStreamEINTR", true, true, Fault::Interrupt, EINTR, true},
        FaultCase{"GlueStreamShort", true, true, Fault::ShortTransfer, 0, true},
        FaultCase{"GlueStreamWithoutChecksumsEIO", true, false, Fault::Fail, EIO, true},
        FaultCase{"GlueStreamWithoutChecksumsShort", true, false, Fault::ShortTransfer, 0, true},
        FaultCase{"GlueRebuildingEIO", true, true, Fault::Fail, EIO, false, Recovery::GlueLostPiece},
        FaultCase{"GlueRebuildingEINTR", true, true, Fault::Interrupt, EINTR, false, Recovery::GlueLostPiece},
        FaultCase{"GlueRebuildingShort", true, true, Fault::ShortTransfer, 0, false, Recovery::GlueLostPiece},
        FaultCase{"GlueStreamRebuildingEIO", true, true, Fault::Fail, EIO, true, Recovery::StreamLostPiece},
        FaultCase{"GlueStreamRebuildingEINTR", true, true, Fault::Interrupt, EINTR, true, Recovery::StreamLostPiece},
        FaultCase{"GlueStreamRebuildingShort", true, true, Fault::ShortTransfer, 0, true, Recovery::StreamLostPiece},
        FaultCase{"RepairEIO", true, true, Fault::Fail, EIO, false, Recovery::RepairLostPiece},
        FaultCase{"RepairENOSPC", true, true, Fault::Fail, ENOSPC, false, Recovery::RepairLostPiece},
        FaultCase{"RepairEINTR", true, true, Fault::Interrupt, EINTR, false, Recovery::RepairLostPiece},
        FaultCase{"RepairShort", true, true, Fault::ShortTransfer, 0, false, Recovery::RepairLostPiece},
        FaultCase{"RepairRecoveryBlockEIO", true, true, Fault::Fail, EIO, false, Recovery::RepairDamagedRecovery},
        FaultCase{"RepairRecoveryBlockENOSPC", true, true, Fault::Fail, ENOSPC, false, Recovery::RepairDamagedRecovery},
        FaultCase{"RepairRecoveryBlockShort", true, true, Fault::ShortTransfer, 0, false,
                  Recovery::RepairDamagedRecovery}),
    [](const auto& info) { return std::string(info.param.name); });

// A failure, then the cleanup's own unlink failing too: the text must still
// give the first failure, then say what could not be removed.
class DoubleFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DoubleFaultTest, CleanupFailureIsReportedAfterTheFirst)
{
    const FaultCase& c = GetParam();
    std::vector<std::string> calls;
    {
        TempDir dir;
        auto scenario = NewScenario(c.glue, c.checksums);
        scenario->Prepare(dir);
        std::string failure;
        faults::Arm(-1, c.fault, c.error);
        ASSERT_TRUE(scenario->Run(dir, failure)) << failure;
        calls = faults::Disarm();
    }
    int leftBehind = 0;
    for (long i = 0; i < static_cast<long>(calls.size()); ++i) {
        if (calls[i] != "pwrite" && calls[i] != "fdatasync" && calls[i] != "rename") continue;
        SCOPED_TRACE("call " + std::to_string(i) + ": " + calls[i]);
        TempDir dir;
        auto scenario = NewScenario(c.glue, c.checksums);
        scenario->Prepare(dir);
        const auto before = dir.Listing();
        std::string failure;
        faults::Arm(i, c.fault, c.error);
        faults::ThenFail("unlink", EACCES);
        const bool done = scenario->Run(dir, failure);
        faults::Disarm();
        ASSERT_FALSE(done);
        const auto first = failure.find(std::strerror(c.error));
        ASSERT_NE(first, std::string::npos) << failure;
        const auto after = dir.Listing();
        const bool left = c.glue ? after != before : after != std::set<std::string>{"src"};
        if (left) {
            ++leftBehind;
            const auto cleanup = failure.find("could not be removed");
            EXPECT_NE(cleanup, std::string::npos) << failure;
            EXPECT_GT(cleanup, first) << failure;
        }
    }
    EXPECT_GT(leftBehind, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, DoubleFaultTest,
                         ::testing::Values(FaultCase{"Split", false, true, Fault::Fail, EIO},
                                           FaultCase{"SplitWithoutChecksums", false, false, Fault::Fail, ENOSPC},
                                           FaultCase{"Glue", true, true, Fault::Fail, ENOSPC}),
                         [](const auto& info) { return std::string(info.param.name); });

// Success means on disk, with one flush of the device for the set. A split
// starts each file's writeback as it finishes it (the pieces, the recovery
// file, the checksum file, the template), asking the device to store
// nothing; once the template is written it waits for each file's writeback
// in turn, then flushes their file system once, before the first rename;
// then, the commit's journal and its private folder
// flushed, its folder after the renames. A glue waits for its output's
// writeback, flushes it, then its folder. Without sync, nothing is flushed.
struct SyncCase {
    const char* name;
    int kind;  // 0 a split, 1 a split of a stream, 2 a glue
    bool sync;
    long writebacks;       // sync_file_range: started, then waited for
    long fileSystemSyncs;  // syncfs: the split's files, all at once
    long dataSyncs;        // fdatasync: the glued file, or the commit's journal
    long syncs;            // fsync: folders
};

// Named in test lists and failures by its name, not its bytes.
void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }

class SyncTest : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SyncTest, FlushesEveryFileBeforeReportingSuccess)
{
    const SyncCase& c = GetParam();
    TempDir dir;
    WriteBytes(dir / "src", Pattern(kLength, 11));
    std::string failure;
    if (c.kind == 2) {
        ASSERT_TRUE(Module1::SplitFile(dir / "src", 0, failure, kPiece, {}, {true, false})) << failure;
    }
    const int input = ::open((dir / "src").c_str(), O_RDONLY | O_CLOEXEC);
    faults::Arm(-1, Fault::Fail);
    Module1::SplitOptions splitOptions;
    splitOptions.syncToDisk = c.sync;
    Module1::GlueOptions glueOptions;
    glueOptions.syncToDisk = c.sync;
    std::string note;
    const bool done = c.kind == 2 ? Module1::GlueFile(dir / "src.tem", dir / "out", failure, {}, glueOptions)
                      : c.kind == 1
                          ? Module1::SplitStream(input, dir / "src", 0, failure, kPiece, {}, splitOptions, note)
                          : Module1::SplitFile(dir / "src", 0, failure, kPiece, {}, splitOptions);
    const auto calls = faults::Disarm();
    ::close(input);
    ASSERT_TRUE(done) << failure;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "sync_file_range"), c.writebacks);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "syncfs"), c.fileSystemSyncs);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "fdatasync"), c.dataSyncs);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "fsync"), c.syncs);
    if (c.sync) {
        // The last rename is followed by the flush of its folder.
        const auto lastRename = std::find(calls.rbegin(), calls.rend(), "rename");
        ASSERT_NE(lastRename, calls.rend());
        EXPECT_NE(std::find(calls.rbegin(), lastRename, "fsync"), lastRename) << "folder not flushed after the rename";
    }
    if (c.fileSystemSyncs > 0) {
        // Every file written and its writeback done before the flush, and
        // the flush before the first rename, with nothing written between.
        const auto flush = std::find(calls.begin(), calls.end(), "syncfs");
        const auto firstRename = std::find(calls.begin(), calls.end(), "rename");
        EXPECT_LT(flush, firstRename);
        EXPECT_EQ(std::count(calls.begin(), flush, "sync_file_range"), c.writebacks);
        EXPECT_EQ(std::count(flush, firstRename, "copy_file_range"), 0);
        EXPECT_EQ(std::count(flush, firstRename, "pwrite"), 1) << "written after the flush, but the commit's journal";
    }
}

// A split of 3 pieces writes 6 files: 6 writebacks started, 6 waited for.
INSTANTIATE_TEST_SUITE_P(Sync, SyncTest,
                         ::testing::Values(SyncCase{"Split", 0, true, 6 + 6, 1, 1, 1 + 1},
                                           SyncCase{"SplitWithoutSync", 0, false, 0, 0, 0, 0},
                                           SyncCase{"SplitOfAStream", 1, true, 6 + 6, 1, 1, 1 + 1},
                                           SyncCase{"Glue", 2, true, 1, 0, 1, 1},
                                           SyncCase{"GlueWithoutSync", 2, false, 0, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A split of many pieces asks the device for no flush while it writes them,
// however long it runs: one flush of the file system once every file is
// written, one of the folder after the renames. Meanwhile the flushing phase
// counts the bytes whose writeback it waits for. A flush that fails fails
// the split and leaves nothing behind.
struct LongFlushCase {
    const char* name;
    bool stream;
    const char* failing;  // the call made to fail, or null
    long nth;             // which one of them
};

void PrintTo(const LongFlushCase& c, std::ostream* os) { *os << c.name; }

class LongFlushTest : public ::testing::TestWithParam<LongFlushCase> {};

// 70 pieces of 1 MiB (the last shorter), a checksum file and a template.
constexpr std::size_t kLongLength = (69u << 20) + 4321;
constexpr long kLongFiles = 70 + 2;

TEST_P(LongFlushTest, OneFlushOfTheFileSystemWhateverTheSize)
{
    const LongFlushCase& c = GetParam();
    TempDir dir;
    const Bytes content = Pattern(kLongLength, 5);
    WriteBytes(dir / "src", content);
    const int descriptors = OpenDescriptors();
    const int input = ::open((dir / "src").c_str(), O_RDONLY | O_CLOEXEC);
    Module1::SplitOptions options;
    options.recoveryPercent = 0;
    std::string failure;
    std::string note;
    std::uint64_t flushed = 0;
    std::uint64_t flushTotal = 0;
    int flushReports = 0;
    const Progress progress = [&](std::uint64_t done, std::uint64_t total, Phase phase) {
        if (phase == Phase::Flushing) {
            EXPECT_GE(done, flushed) << "the count went back";
            flushed = done;
            flushTotal = total;
            ++flushReports;
        }
        return true;
    };
    if (c.failing)
        faults::ArmNamed(c.failing, c.nth, Fault::Fail, EIO);
    else
        faults::Arm(-1, Fault::Fail);
    const bool done = c.stream ? Module1::SplitStream(input, dir / "src", 0, failure, 1 << 20, progress, options, note)
                               : Module1::SplitFile(dir / "src", 0, failure, 1 << 20, progress, options);
    const auto calls = faults::Disarm();
    ::close(input);
    EXPECT_EQ(OpenDescriptors(), descriptors) << "descriptor left open";
    if (c.failing) {
        ASSERT_TRUE(faults::Hit());
        EXPECT_FALSE(done);
        EXPECT_THAT(failure, ::testing::HasSubstr(std::strerror(EIO)));
        EXPECT_THAT(failure, ::testing::HasSubstr("; nothing it wrote was kept"));
        EXPECT_EQ(std::find(calls.begin(), calls.end(), "rename"), calls.end()) << "a file went into place";
        EXPECT_EQ(dir.Listing(), std::set<std::string>{"src"});
        EXPECT_EQ(ReadBytes(dir / "src"), content);
        return;
    }
    ASSERT_TRUE(done) << failure;
    const auto flush = std::find(calls.begin(), calls.end(), "syncfs");
    ASSERT_NE(flush, calls.end());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "syncfs"), 1);
    // After it, the commit's journal and its private folder, then the set's
    // folder once the files are in place.
    EXPECT_EQ(std::count(calls.begin(), flush, "fdatasync"), 0) << "a flush while the files were written";
    EXPECT_EQ(std::count(flush, calls.end(), "fdatasync"), 1);
    EXPECT_EQ(std::count(calls.begin(), flush, "fsync"), 0) << "a flush while the files were written";
    EXPECT_EQ(std::count(flush, calls.end(), "fsync"), 1 + 1);
    EXPECT_EQ(std::count(calls.begin(), flush, "sync_file_range"), 2 * kLongFiles);
    EXPECT_LT(flush, std::find(calls.begin(), calls.end(), "rename"));
    // Every byte of the set counted, a few MiB at a time.
    EXPECT_EQ(flushed, flushTotal);
    EXPECT_EQ(flushTotal, std::uint64_t{kLongLength} + 70 * 14 + std::filesystem::file_size(dir / "src.sha256") +
                              std::filesystem::file_size(dir / "src.tem"));
    EXPECT_GE(flushReports, 10);
    EXPECT_EQ(ReadBytes(dir / "src.069"), PieceFileBytes(Slice(content, 69u << 20, kLongLength - (69u << 20))));
}

INSTANTIATE_TEST_SUITE_P(Sync, LongFlushTest,
                         ::testing::Values(LongFlushCase{"Split", false, nullptr, 0},
                                           LongFlushCase{"SplitOfAStream", true, nullptr, 0},
                                           LongFlushCase{"FailingFlush", false, "syncfs", 1},
                                           LongFlushCase{"FailingFlushOfAStream", true, "syncfs", 1},
                                           // The first wait, once every file's writeback is started.
                                           LongFlushCase{"FailingWriteback", false, "sync_file_range", kLongFiles + 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file system that keeps no count of its blocks (statvfs gives 0 in all,
// as FAT through FUSE does) has unknown room, not none: the split goes
// ahead. One that counts and has none free is refused before anything is
// written, naming the file and the folder.
struct RoomCase {
    const char* name;
    Fault statvfs;
    bool splits;
};

void PrintTo(const RoomCase& c, std::ostream* os) { *os << c.name; }

class RoomTest : public ::testing::TestWithParam<RoomCase> {};

TEST_P(RoomTest, SplitsUnlessTheFileSystemSaysItIsFull)
{
    const RoomCase& c = GetParam();
    TempDir dir;
    const Bytes content = Pattern(kLength, 3);
    WriteBytes(dir / "src", content);
    std::string failure;
    faults::ArmNamed("statvfs", 1, c.statvfs);
    const bool done = Module1::SplitFile(dir / "src", 0, failure, kPiece, {}, {true, false});
    faults::Disarm();
    ASSERT_TRUE(faults::Hit()) << "the split did not ask how much room there is";
    if (c.splits) {
        ASSERT_TRUE(done) << failure;
        ASSERT_TRUE(Module1::GlueFile(dir / "src.tem", dir / "out", failure, {}, {false})) << failure;
        EXPECT_EQ(ReadBytes(dir / "out"), content);
        return;
    }
    EXPECT_FALSE(done);
    EXPECT_THAT(failure, ::testing::HasSubstr("Not enough room to split \"" + dir / "src" + "\""));
    EXPECT_THAT(failure, ::testing::HasSubstr(" in \"" + dir.root() + "/\", and 0.0 MB (0 bytes) are free"));
    EXPECT_EQ(dir.Listing(), std::set<std::string>{"src"});
}

INSTANTIATE_TEST_SUITE_P(Room, RoomTest,
                         ::testing::Values(RoomCase{"NoBlockCounts", Fault::UnknownRoom, true},
                                           RoomCase{"Full", Fault::NoRoom, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file system that cannot lengthen a file with ftruncate (FAT through
// FUSE answers EPERM) still writes past a file's end: File::Truncate writes
// the zeros instead. A file cannot be shortened that way, and any other
// failure stays the failure it was, naming the file.
struct TruncateCase {
    const char* name;
    int refusal;           // what ftruncate answers
    std::uint64_t length;  // asked for, of a file of 10 bytes
    int writeError;        // what writing answers afterwards, or 0
    int expectedError;     // 0: done
    const char* action;    // in the failure's text
};

void PrintTo(const TruncateCase& c, std::ostream* os) { *os << c.name; }

class TruncateTest : public ::testing::TestWithParam<TruncateCase> {};

TEST_P(TruncateTest, LengthensByWritingWhereFtruncateCannot)
{
    const TruncateCase& c = GetParam();
    TempDir dir;
    const Bytes start = Pattern(10, 9);
    WriteBytes(dir / "f", start);
    const File file = File::OpenForUpdating(dir / "f");
    faults::ArmNamed("ftruncate", 1, Fault::Fail, c.refusal);
    if (c.writeError) faults::ThenFail("pwrite", c.writeError);
    int error = 0;
    std::string text;
    try {
        file.Truncate(c.length);
    } catch (const SystemError& failure) {
        error = failure.error();
        text = failure.what();
        EXPECT_EQ(failure.path(), dir / "f");
    }
    faults::Disarm();
    ASSERT_TRUE(faults::Hit());
    EXPECT_EQ(error, c.expectedError) << text;
    if (c.expectedError) {
        EXPECT_THAT(text, ::testing::HasSubstr(std::string("Cannot ") + c.action + " \"" + dir / "f" + "\""));
        return;
    }
    Bytes expected = start;
    expected.resize(static_cast<std::size_t>(c.length), 0);
    EXPECT_EQ(ReadBytes(dir / "f"), expected);
}

INSTANTIATE_TEST_SUITE_P(Truncate, TruncateTest,
                         ::testing::Values(TruncateCase{"Lengthens", EPERM, 5000, 0, 0, ""},
                                           TruncateCase{"LengthensPastItsBuffer", EPERM, 300000, 0, 0, ""},
                                           TruncateCase{"LengthensWhereUnsupported", EOPNOTSUPP, 5000, 0, 0, ""},
                                           TruncateCase{"AlreadyThatLong", EPERM, 10, 0, 0, ""},
                                           TruncateCase{"CannotShorten", EPERM, 5, 0, EPERM, "truncate"},
                                           TruncateCase{"WritingFails", EPERM, 5000, ENOSPC, ENOSPC, "lengthen"},
                                           TruncateCase{"OtherFailure", EIO, 5000, 0, EIO, "truncate"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A glue onto such a file system, which cannot leave a gap past a file's
// end either: its output is set to its full length (the zeros written)
// before any piece goes in, so that sound pieces after a lost one, or a
// lost last piece, never leave one.
struct GapCase {
    const char* name;
    const char* lost;  // the piece lost, or null
};

void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }

class GlueWithoutGapsTest : public ::testing::TestWithParam<GapCase> {};

TEST_P(GlueWithoutGapsTest, GluesAllTheSame)
{
    const GapCase& c = GetParam();
    TempDir dir;
    // Pieces of 64 KiB, larger than a file system's cluster.
    const Bytes content = Pattern(5 * 65536 + 123, 13);
    WriteBytes(dir / "src", content);
    Module1::SplitOptions options;
    options.syncToDisk = false;
    options.recoveryPercent = 100;
    std::string failure;
    ASSERT_TRUE(Module1::SplitFile(dir / "src", 0, failure, 65536, {}, options)) << failure;
    if (c.lost) std::filesystem::remove(dir / c.lost);
    faults::RefuseGaps(true);
    const bool glued = Module1::GlueFile(dir / "src.tem", dir / "out", failure, {}, {true});
    faults::RefuseGaps(false);
    ASSERT_TRUE(glued) << failure;
    EXPECT_EQ(ReadBytes(dir / "out"), content);
}

INSTANTIATE_TEST_SUITE_P(Glues, GlueWithoutGapsTest,
                         ::testing::Values(GapCase{"WholeSet", nullptr}, GapCase{"LostFirstPiece", "src.000"},
                                           GapCase{"LostMiddlePiece", "src.002"}, GapCase{"LostLastPiece", "src.005"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Out of descriptors while checking the pieces: the glue gives up holding
// them open and reopens each for its copy, with an exact result.
TEST(DescriptorTest, RunningOutWhileCheckingFallsBackToReopening)
{
    GlueScenario scenario(true);
    TempDir clean;
    scenario.Prepare(clean);
    faults::Arm(-1, Fault::Fail);
    std::string failure;
    ASSERT_TRUE(scenario.Run(clean, failure)) << failure;
    const auto calls = faults::Disarm();
    // The template is the first file opened; the pieces come next.
    std::vector<long> pieceOpens;
    for (long i = 0; i < static_cast<long>(calls.size()); ++i)
        if (calls[i] == "open") pieceOpens.push_back(i);
    ASSERT_GE(pieceOpens.size(), 4u);
    for (long index : {pieceOpens[2], pieceOpens[3]}) {
        for (int error : {EMFILE, ENFILE}) {
            TempDir dir;
            scenario.Prepare(dir);
            faults::Arm(index, Fault::Fail, error);
            const bool done = scenario.Run(dir, failure);
            faults::Disarm();
            EXPECT_TRUE(done) << failure;
            scenario.CheckDone(dir);
        }
    }
}

// When the kernel will not copy between two files, the data goes through a
// buffer instead, and the result must be the same.
struct RefusalCase {
    const char* name;
    bool glue;
    int error;
};

// Named in test lists and failures by its name, not its bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class KernelCopyRefusedTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(KernelCopyRefusedTest, DataGoesThroughABufferInstead)
{
    // Only a set without checksums is copied by the kernel.
    std::unique_ptr<Scenario> scenario = NewScenario(GetParam().glue, false);
    TempDir dir;
    scenario->Prepare(dir);
    faults::Arm(-1, Fault::Fail);
    std::string failure;
    ASSERT_TRUE(scenario->Run(dir, failure));
    const auto calls = faults::Disarm();
    const auto first = std::find(calls.begin(), calls.end(), "copy_file_range");
    ASSERT_NE(first, calls.end());

    TempDir refused;
    scenario->Prepare(refused);
    faults::Arm(first - calls.begin(), Fault::Fail, GetParam().error);
    const bool done = scenario->Run(refused, failure);
    const auto after = faults::Disarm();
    EXPECT_TRUE(done) << failure;
    scenario->CheckDone(refused);
    EXPECT_EQ(std::count(after.begin(), after.end(), "copy_file_range"), 1) << "kept asking the kernel";
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, KernelCopyRefusedTest,
    ::testing::Values(RefusalCase{"SplitEXDEV", false, EXDEV}, RefusalCase{"SplitENOSYS", false, ENOSYS},
                      RefusalCase{"SplitEOPNOTSUPP", false, EOPNOTSUPP}, RefusalCase{"GlueEXDEV", true, EXDEV},
                      RefusalCase{"GlueEINVAL", true, EINVAL}, RefusalCase{"GlueEPERM", true, EPERM}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop that arrives during any call of a split: before the new set starts
// to go into place (the last flushes included) it undoes the split, so only
// what stood before is left; from then on, the split stands whole and is
// reported as done.
struct SplitStopCase {
    const char* name;
    bool checksums;
    bool stream = false;
    bool overEarlierSet = false;
};

void PrintTo(const SplitStopCase& c, std::ostream* os) { *os << c.name; }

class StopDuringCallTest : public ::testing::TestWithParam<SplitStopCase> {
protected:
    std::unique_ptr<Scenario> MakeScenario() const
    {
        const SplitStopCase& c = GetParam();
        auto scenario = NewScenario(false, c.checksums, c.stream, Recovery::None, c.overEarlierSet);
        scenario->progress = [](std::uint64_t, std::uint64_t) { return !faults::StopRequested(); };
        return scenario;
    }
};

TEST_P(StopDuringCallTest, UndoesTheSplitUntilTheTemplateIsInPlace)
{
    std::vector<std::string> calls;
    {
        TempDir dir;
        auto scenario = MakeScenario();
        scenario->Prepare(dir);
        std::string failure;
        faults::Arm(-1, Fault::Stop);
        ASSERT_TRUE(scenario->Run(dir, failure)) << failure;
        calls = faults::Disarm();
    }
    // The set goes into place once its folder is locked for it; the last
    // stop is heard right after that lock.
    const auto firstRename = std::find(calls.begin(), calls.end(), "rename");
    const auto lock = std::find(std::make_reverse_iterator(firstRename), calls.rend(), "flock");
    ASSERT_NE(lock, calls.rend());
    const long commitStart = calls.rend() - lock;
    for (long i = 0; i < static_cast<long>(calls.size()); ++i) {
        SCOPED_TRACE("stop during call " + std::to_string(i) + ": " + calls[i]);
        TempDir dir;
        auto scenario = MakeScenario();
        scenario->Prepare(dir);
        const int descriptors = OpenDescriptors();
        std::string failure;
        // Aimed by name and count, which stay fixed where a stream's reader
        // and writer interleave their calls.
        faults::ArmNamed(calls[i], std::count(calls.begin(), calls.begin() + i + 1, calls[i]), Fault::Stop);
        const bool done = scenario->Run(dir, failure);
        faults::Disarm();
        ASSERT_TRUE(faults::Hit());
        EXPECT_EQ(OpenDescriptors(), descriptors) << "descriptor left open";
        if (i < commitStart) {
            EXPECT_FALSE(done);
            EXPECT_THAT(failure, ::testing::HasSubstr("The split was stopped before it finished"));
            scenario->CheckUntouched(dir, {});
        } else {
            EXPECT_TRUE(done) << failure;
            scenario->CheckDone(dir);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Stops, StopDuringCallTest,
                         ::testing::Values(SplitStopCase{"WithChecksums", true},
                                           SplitStopCase{"WithoutChecksums", false},
                                           SplitStopCase{"OfAStream", true, true},
                                           SplitStopCase{"OverAnEarlierSet", true, false, true},
                                           SplitStopCase{"OverAnEarlierSetWithoutChecksums", false, false, true},
                                           SplitStopCase{"OfAStreamOverAnEarlierSet", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A re-split over an earlier set of the same file, with every call failing
// in turn. A failure before the first byte is written leaves every file as
// it was; whatever the failure, no file the split did not write changes,
// nothing is left that it wrote, the earlier template never stands beside
// a changed or missing piece, and a failure that changed nothing says it
// removed nothing.
TEST(EarlierSetTest, FailedReSplitNeverBreaksTheEarlierSetSilently)
{
    auto prepare = [](const TempDir& dir) {
        WriteBytes(dir / "src", Pattern(kLength, 5));
        std::string failure;
        ASSERT_TRUE(Module1::SplitFile(dir / "src", 0, failure, kPiece)) << failure;
        WriteBytes(dir / "src", Pattern(kLength, 6));
    };
    auto snapshot = [](const TempDir& dir) {
        std::map<std::string, Bytes> files;
        for (const auto& name : dir.Listing()) files[name] = ReadBytes(dir / name);
        return files;
    };
    std::vector<std::string> calls;
    {
        TempDir dir;
        prepare(dir);
        std::string failure;
        faults::Arm(-1, Fault::Fail);
        ASSERT_TRUE(Module1::SplitFile(dir / "src", 0, failure, kPiece)) << failure;
        calls = faults::Disarm();
    }
    const long firstByte = std::find_if(calls.begin(), calls.end(),
                                        [](const std::string& call) {
                                            return call == "ftruncate" || call == "pwrite" || call == "copy_file_range";
                                        }) -
                           calls.begin();
    int whole = 0;
    for (long i = 0; i < static_cast<long>(calls.size()); ++i) {
        SCOPED_TRACE("call " + std::to_string(i) + ": " + calls[i]);
        TempDir dir;
        prepare(dir);
        const auto before = snapshot(dir);
        std::string failure;
        faults::Arm(i, Fault::Fail, EIO);
        const bool done = Module1::SplitFile(dir / "src", 0, failure, kPiece);
        faults::Disarm();
        // Some calls fail harmlessly (advice, closing a file only read); the
        // sweep above checks the results of those.
        if (done) continue;
        const auto after = snapshot(dir);
        for (const auto& [name, bytes] : after) {
            ASSERT_TRUE(before.count(name)) << name << " left behind";
            EXPECT_EQ(bytes, before.at(name)) << name << " changed";
        }
        if (after.count("src.tem")) {
            for (const char* piece : {"src.000", "src.001", "src.002"})
                EXPECT_TRUE(after.count(piece)) << "the earlier template stands without " << piece;
        }
        // Up to the first byte written, only the removal of the earlier
        // template and checksum file may change anything.
        if (i < firstByte && calls[i] != "unlink") {
            EXPECT_EQ(after, before) << "changed by a split that failed before writing";
        }
        if (after == before) {
            ++whole;
            EXPECT_THAT(failure, ::testing::Not(::testing::HasSubstr("removed"))) << "nothing was removed";
        }
    }
    EXPECT_GT(whole, 0);
}

// A file large enough to be written by several threads, with a fault on a
// later write of a worker thread, where the calls of the threads interleave
// in no fixed order: every piece written is removed, and nothing is left
// open. The same when the file's bytes come as a stream, which one thread
// reads while the others hash it and write its pieces.
struct ThreadFaultCase {
    const char* name;
    bool checksums;
    const char* call;
    long nth;
    int error;
    bool stream = false;
};

void PrintTo(const ThreadFaultCase& c, std::ostream* os) { *os << c.name; }

class WorkerThreadFaultTest : public ::testing::TestWithParam<ThreadFaultCase> {};

TEST_P(WorkerThreadFaultTest, RemovesEveryPieceWritten)
{
    const ThreadFaultCase& c = GetParam();
    constexpr std::size_t kLarge = 72u << 20;
    TempDir dir;
    const Bytes content = Pattern(kLarge, 3);
    WriteBytes(dir / "src", content);
    const int descriptors = OpenDescriptors();
    Module1::SplitOptions options;
    options.writeChecksums = c.checksums;
    options.syncToDisk = false;
    std::string failure;
    const int input = c.stream ? ::open((dir / "src").c_str(), O_RDONLY | O_CLOEXEC) : -1;
    std::string note;
    faults::ArmOnOtherThread(c.call, c.nth, Fault::Fail, c.error);
    const bool done = c.stream ? Module1::SplitStream(input, dir / "src", 0, failure, 1 << 20, {}, options, note)
                               : Module1::SplitFile(dir / "src", 0, failure, 1 << 20, {}, options);
    faults::Disarm();
    if (input >= 0) ::close(input);
    if (!faults::Hit()) GTEST_SKIP() << "the split ran on one thread only";
    EXPECT_FALSE(done);
    EXPECT_THAT(failure, ::testing::HasSubstr(std::strerror(c.error)));
    EXPECT_THAT(failure, ::testing::HasSubstr("; nothing it wrote was kept"));
    EXPECT_EQ(dir.Listing(), std::set<std::string>{"src"});
    EXPECT_EQ(ReadBytes(dir / "src"), content);
    EXPECT_EQ(OpenDescriptors(), descriptors) << "descriptor left open";
}

INSTANTIATE_TEST_SUITE_P(Threads, WorkerThreadFaultTest,
                         ::testing::Values(ThreadFaultCase{"HashedWrite", true, "pwrite", 20, EIO},
                                           ThreadFaultCase{"KernelCopy", false, "copy_file_range", 12, ENOSPC},
                                           ThreadFaultCase{"PieceCreated", false, "open", 9, EIO},
                                           ThreadFaultCase{"StreamHashedWrite", true, "pwrite", 20, ENOSPC, true},
                                           ThreadFaultCase{"StreamWrite", false, "pwrite", 30, EIO, true},
                                           ThreadFaultCase{"StreamPieceCreated", true, "open", 9, EIO, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stream whose pieces cannot be written while its producer has gone
// silent: the split fails at once, as it would with the producer still
// sending, instead of waiting for the producer's next bytes. The producer
// keeps the pipe open and silent until the split has returned, so a split
// that waited for it would never return (and the suite's time limit fails
// the test).
TEST(WorkerThreadFaultTest, AStreamFailsWithoutWaitingForItsProducer)
{
    TempDir dir;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const Bytes sent = Pattern(3u << 20, 5);
    // Sends 3 MiB, then stays silent with the pipe open until the split ends.
    std::atomic<bool> splitEnded{false};
    std::thread producer([&] {
        for (std::size_t done = 0; done < sent.size();) {
            const ssize_t n = ::write(ends[1], sent.data() + done, sent.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        splitEnded.wait(false);
    });
    Module1::SplitOptions options;
    options.syncToDisk = false;
    std::string failure;
    std::string note;
    faults::ArmOnOtherThread("pwrite", 3, Fault::Fail, ENOSPC);
    const bool done = Module1::SplitStream(ends[0], dir / "x", 0, failure, 1 << 20, {}, options, note);
    faults::Disarm();
    splitEnded = true;
    splitEnded.notify_one();
    producer.join();
    if (!faults::Hit()) GTEST_SKIP() << "the split wrote on one thread only";
    ::close(ends[0]);
    ::close(ends[1]);
    EXPECT_FALSE(done);
    EXPECT_THAT(failure, ::testing::HasSubstr(std::strerror(ENOSPC)));
    EXPECT_EQ(dir.Listing(), std::set<std::string>{});
}

// A glue of a set large enough to be checked on several threads, with a
// fault on a call of a thread other than the caller's, in no fixed order
// with the others: a write of a checked piece that fails, a stop heard
// during one, a piece that cannot be read. A glue that fails or stops
// leaves the old output and no temporary file; a piece that cannot be read
// is rebuilt from the output the others were written to (all of them
// written by then), every byte of it written once. Nothing is left open.
struct GlueThreadFaultCase {
    const char* name;
    const char* call;
    long nth;
    Fault fault;
    int error;
    bool glued;  // the glue succeeds all the same
};

void PrintTo(const GlueThreadFaultCase& c, std::ostream* os) { *os << c.name; }

class GlueThreadFaultTest : public ::testing::TestWithParam<GlueThreadFaultCase> {};

TEST_P(GlueThreadFaultTest, LeavesTheOldOutputOrGluesEveryByteOnce)
{
    const GlueThreadFaultCase& c = GetParam();
    TempDir dir;
    const Bytes content = Pattern(72u << 20, 4);
    WriteBytes(dir / "src", content);
    Module1::SplitOptions split;
    split.syncToDisk = false;
    std::string failure;
    ASSERT_TRUE(Module1::SplitFile(dir / "src", 0, failure, 1 << 20, {}, split)) << failure;
    const Bytes oldOutput = Pattern(40, 12);
    WriteBytes(dir / "out", oldOutput);
    const auto before = dir.Listing();
    const int descriptors = OpenDescriptors();
    Module1::GlueOptions glue;
    glue.syncToDisk = false;
    const Progress answer = [](std::uint64_t, std::uint64_t) { return !faults::StopRequested(); };
    faults::ArmOnOtherThread(c.call, c.nth, c.fault, c.error);
    const bool done = Module1::GlueFile(dir / "src.tem", dir / "out", failure, answer, glue);
    const auto written = faults::BytesWritten();
    faults::Disarm();
    if (!faults::Hit()) GTEST_SKIP() << "the glue ran on one thread only";
    EXPECT_EQ(OpenDescriptors(), descriptors) << "descriptor left open";
    if (c.glued) {
        ASSERT_TRUE(done) << failure;
        EXPECT_EQ(ReadBytes(dir / "out"), content);
        EXPECT_EQ(written, content.size()) << "the output is written once";
    } else {
        EXPECT_FALSE(done);
        EXPECT_THAT(failure, ::testing::HasSubstr(c.fault == Fault::Stop ? "stopped" : std::strerror(c.error)));
        EXPECT_EQ(ReadBytes(dir / "out"), oldOutput);
        EXPECT_EQ(dir.Listing(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, GlueThreadFaultTest,
                         ::testing::Values(GlueThreadFaultCase{"WriteFails", "pwrite", 5, Fault::Fail, ENOSPC, false},
                                           GlueThreadFaultCase{"StopDuringAWrite", "pwrite", 5, Fault::Stop, 0, false},
                                           GlueThreadFaultCase{"PieceUnreadable", "pread", 30, Fault::Fail, EIO, true}),
                         [](const auto& info) { return std::string(info.param.name); });

std::unique_ptr<Scenario> NewScenario(bool glue, bool checksums, bool stream, Recovery recovery, bool overEarlierSet)
{
    if (recovery != Recovery::None) return std::make_unique<LostPieceScenario>(recovery);
    if (glue && stream) return std::make_unique<StreamGlueScenario>(checksums);
    if (glue) return std::make_unique<GlueScenario>(checksums);
    if (overEarlierSet) return std::make_unique<ReSplitScenario>(checksums, stream);
    return std::make_unique<SplitScenario>(checksums, stream);
}

// A stop (a signal, Cancel) arriving during each call in turn: every phase
// hears it before it opens another file, reading headers and choosing
// between two sets included. Before the output's rename (the commit point)
// it ends the glue with the old output as it was, even during the final
// flush; from the rename on, the glued file stands and is reported.
struct StopCase {
    const char* name;
    std::function<std::unique_ptr<GlueScenario>()> make;
    // The call that commits the result, its last one in the run: the
    // output's rename, or for a stream the close once all is written;
    // nullptr for verify, which never commits.
    const char* commitCall;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopTest, StopDuringEveryCall)
{
    const StopCase& c = GetParam();
    const Progress answer = [](std::uint64_t, std::uint64_t) { return !faults::StopRequested(); };
    std::vector<std::string> calls;
    {
        TempDir dir;
        auto scenario = c.make();
        scenario->Prepare(dir);
        scenario->progress = answer;
        std::string failure;
        faults::Arm(-1, Fault::Stop);
        ASSERT_TRUE(scenario->Run(dir, failure)) << failure;
        calls = faults::Disarm();
        scenario->CheckDone(dir);
    }
    long commitAt = static_cast<long>(calls.size());
    if (c.commitCall) {
        const auto commit = std::find(calls.rbegin(), calls.rend(), c.commitCall);
        ASSERT_NE(commit, calls.rend());
        commitAt = calls.rend() - commit - 1;
    }

    for (long i = 0; i < static_cast<long>(calls.size()); ++i) {
        SCOPED_TRACE("stop during call " + std::to_string(i) + ": " + calls[i]);
        TempDir dir;
        auto scenario = c.make();
        scenario->Prepare(dir);
        scenario->progress = answer;
        const auto before = dir.Listing();
        const int descriptors = OpenDescriptors();
        std::string failure;
        faults::Arm(i, Fault::Stop);
        const bool done = scenario->Run(dir, failure);
        const auto seen = faults::Disarm();
        EXPECT_EQ(OpenDescriptors(), descriptors) << "descriptor left open";
        if (i < commitAt) {
            EXPECT_FALSE(done) << "a stop before the commit point was not heard";
            EXPECT_THAT(failure, ::testing::HasSubstr("stopped"));
            scenario->CheckUntouched(dir, before);
            // Heard before another file is opened: the pieces after the one
            // being read are not read at all.
            EXPECT_EQ(
                std::count(seen.begin() + std::min<long>(i + 1, static_cast<long>(seen.size())), seen.end(), "open"), 0)
                << "went on opening files after the stop";
        } else {
            EXPECT_TRUE(done) << "the result stands after the commit point: " << failure;
            scenario->CheckDone(dir);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StopTest,
    ::testing::Values(StopCase{"Glue", [] { return std::make_unique<GlueScenario>(true); }, "rename"},
                      StopCase{"GlueWithoutChecksums", [] { return std::make_unique<GlueScenario>(false); }, "rename"},
                      StopCase{"GlueChoosingBetweenTwoSets", [] { return std::make_unique<TwoSetGlueScenario>(); },
                               "rename"},
                      StopCase{"Verify", [] { return std::make_unique<VerifyScenario>(); }, nullptr},
                      StopCase{"Stream", [] { return std::make_unique<StreamGlueScenario>(true); }, "close"}),
    [](const auto& info) { return std::string(info.param.name); });

// A glue reads each piece's data once and writes the output once, whether
// or not a piece is rebuilt: when it turns to the recovery data it keeps
// what the checksums found, the rebuilding reads the sound pieces' data
// back from the output it wrote, and a damaged piece's data is never
// written there.
// Finding the set reads each header and trailer besides; without a
// checksum file to vouch for the recovery data, telling whether it is the
// set's reads one piece besides.
struct ReadOnceCase {
    const char* name;
    bool checksumFile;
    std::function<void(const TempDir&)> harm;  // to piece 4
    int sampled = -1;                          // the piece hashed to tell whose the recovery data is
};

void PrintTo(const ReadOnceCase& c, std::ostream* os) { *os << c.name; }

class ReadOnceTest : public ::testing::TestWithParam<ReadOnceCase> {};

std::string PieceNamed(const TempDir& dir, int k)
{
    char name[16];
    std::snprintf(name, sizeof name, "src.%03d", k);
    return dir / name;
}

void FlipAByteOfPiece4(const TempDir& dir)
{
    Bytes bytes = ReadBytes(PieceNamed(dir, 4));
    bytes[500000] ^= 1;
    WriteBytes(PieceNamed(dir, 4), bytes);
}

TEST_P(ReadOnceTest, AGlueReadsEachPieceOnce)
{
    const ReadOnceCase& c = GetParam();
    TempDir dir;
    // Pieces of the usual size, larger than a small piece read whole.
    const std::int32_t pieceSize = 1350000;
    const Bytes content = Pattern(5 * std::size_t{pieceSize} + 123, 7);
    WriteBytes(dir / "src", content);
    Module1::SplitOptions split;
    split.syncToDisk = false;
    split.recoveryPercent = 30;
    std::string failure;
    ASSERT_TRUE(Module1::SplitFile(dir / "src", 0, failure, pieceSize, {}, split)) << failure;
    if (!c.checksumFile) std::filesystem::remove(dir / "src.sha256");
    c.harm(dir);

    Module1::GlueOptions glue;
    glue.syncToDisk = false;
    faults::Arm(-1, Fault::Fail);
    const bool glued = Module1::GlueFile(dir / "src.tem", dir / "out", failure, {}, glue);
    const auto read = faults::BytesReadByPath();
    const auto written = faults::BytesWritten();
    faults::Disarm();
    ASSERT_TRUE(glued) << failure;
    EXPECT_EQ(ReadBytes(dir / "out"), content);
    EXPECT_EQ(written, content.size()) << "the output is written once";
    for (int k = 0; k <= 5; ++k) {
        const std::string piece = PieceNamed(dir, k);
        if (!std::filesystem::exists(piece)) continue;
        const auto size = std::filesystem::file_size(piece);
        const auto found = read.find(std::filesystem::canonical(piece).string());
        const unsigned long long bytes = (found == read.end() ? 0 : found->second) - (k == c.sampled ? size : 0);
        EXPECT_GE(bytes, size) << piece << " was not read whole";
        EXPECT_LE(bytes, size + 14) << piece << " was read more than once";
    }
}

INSTANTIATE_TEST_SUITE_P(Glues, ReadOnceTest,
                         ::testing::Values(ReadOnceCase{"Whole", true, [](const TempDir&) {}},
                                           ReadOnceCase{"DamagedPiece", true, FlipAByteOfPiece4},
                                           ReadOnceCase{"DamagedPieceWithoutChecksumFile", false, FlipAByteOfPiece4, 0},
                                           ReadOnceCase{"LostPiece", true,
                                                        [](const TempDir& dir) {
                                                            std::filesystem::remove(PieceNamed(dir, 4));
                                                        }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
