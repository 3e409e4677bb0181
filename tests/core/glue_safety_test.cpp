// What a glue must never do to the files a user has, and where it must agree
// with verify: an output that is one of its own inputs, a link to nothing,
// a private file made public for the length of a copy, leftovers of a
// killed run, a set whose structure verify would call damaged, a header
// changed between the check and the hashing.

#include "base/progress_meter.h"
#include "base/replacing_file.h"
#include "child_process.h"
#include "file_bytes.h"
#include "formats/file_names.h"
#include "operations.h"
#include "os/errors.h"
#include "set/piece_set.h"
#include "set/pieces_to_stream.h"
#include "set/set_checksums.h"
#include "temp_dir.h"
#include "template_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using support::Bytes;
using support::Exists;
using support::Pattern;
using support::PieceFileBytes;
using support::ReadBytes;
using support::TempDir;
using support::WriteBytes;
using support::WriteTemplateFile;
using ::testing::HasSubstr;

constexpr std::int32_t kSmallPiece = 100;

// "src" (350 bytes) split into src.000 .. src.003, with or without its
// checksum file.
struct Set {
    explicit Set(bool checksums = true, std::size_t length = 350) : content(Pattern(length, 3))
    {
        WriteBytes(dir / "src", content);
        Module1::SplitOptions options;
        options.writeChecksums = checksums;
        options.syncToDisk = false;
        std::string failure;
        if (!Module1::SplitFile(dir / "src", 0, failure, kSmallPiece, {}, options)) throw std::runtime_error(failure);
    }
    std::string piece(int k) const { return PieceName(dir / "src", k); }
    std::string templ() const { return dir / "src.tem"; }

    TempDir dir;
    Bytes content;
};

bool Glue(const std::string& templ, const std::string& output, std::string& failure, const Progress& progress = {})
{
    return Module1::GlueFile(templ, output, failure, progress, {false});
}

// Every file under the folder with its bytes, to show that nothing changed.
std::map<std::string, Bytes> Contents(const TempDir& dir)
{
    std::map<std::string, Bytes> contents;
    for (const auto& name : dir.Listing())
        if (name.back() != '/') contents[name] = ReadBytes(dir / name);
    return contents;
}

struct InputCase {
    const char* name;
    // Makes the output name (in the set's folder) lead to one of the inputs.
    std::function<std::string(const Set&)> output;
    const char* says;
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class InputAsOutputTest : public ::testing::TestWithParam<InputCase> {};

// As cat refuses "input file is output file", a glue refuses to write over
// what it reads, however the name reaches it, before anything is written.
TEST_P(InputAsOutputTest, IsRefusedBeforeAnythingIsWritten)
{
    Set set;
    const std::string output = GetParam().output(set);
    const auto before = Contents(set.dir);
    std::string failure;
    EXPECT_FALSE(Glue(set.templ(), output, failure));
    EXPECT_THAT(failure, HasSubstr("(the input file is the output file); nothing was written"));
    EXPECT_THAT(failure, HasSubstr(GetParam().says));
    EXPECT_EQ(Contents(set.dir), before);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, InputAsOutputTest,
    ::testing::Values(InputCase{"TheTemplate", [](const Set& s) { return s.templ(); }, "it is the template"},
                      InputCase{"TheFirstPiece", [](const Set& s) { return s.piece(0); }, "it is the piece"},
                      InputCase{"TheLastPiece", [](const Set& s) { return s.piece(3); }, "src.003\""},
                      InputCase{"TheChecksumFile", [](const Set& s) { return s.dir / "src.sha256"; },
                                "it is the set's checksum file"},
                      InputCase{"AHardLinkToAPiece",
                                [](const Set& s) {
                                    fs::create_hard_link(s.piece(2), s.dir / "out");
                                    return s.dir / "out";
                                },
                                "src.002\""},
                      InputCase{"ASymbolicLinkToTheTemplate",
                                [](const Set& s) {
                                    fs::create_symlink(s.templ(), s.dir / "out");
                                    return s.dir / "out";
                                },
                                "it is the template"},
                      InputCase{"ARecoveryFile",
                                [](const Set& s) {
                                    Module1::SplitOptions options;
                                    options.syncToDisk = false;
                                    options.recoveryPercent = 50;
                                    std::string failure;
                                    if (!Module1::SplitFile(s.dir / "src", 0, failure, kSmallPiece, {}, options))
                                        throw std::runtime_error(failure);
                                    return s.dir / "src.rec000";
                                },
                                "it is the set's recovery file \""},
                      // Unreadable, but the user's all the same.
                      InputCase{"AnEmptiedRecoveryFile",
                                [](const Set& s) {
                                    WriteBytes(s.dir / "src.rec003", {});
                                    return s.dir / "src.rec003";
                                },
                                "src.rec003\""},
                      InputCase{"TheTemplateByAnotherSpelling",
                                [](const Set& s) { return s.dir.root() + "/./src.tem"; }, "it is the template"}),
    [](const auto& info) { return std::string(info.param.name); });

// cp refuses to write through a link to nothing; so does a glue, instead of
// putting a regular file where the link was.
TEST(GlueOutputTest, DanglingLinkIsRefused)
{
    Set set;
    fs::create_symlink(set.dir / "nowhere", set.dir / "out");
    const auto before = set.dir.Listing();
    std::string failure;
    EXPECT_FALSE(Glue(set.templ(), set.dir / "out", failure));
    EXPECT_THAT(failure, HasSubstr("symbolic link to a file that does not exist"));
    EXPECT_TRUE(fs::is_symlink(set.dir / "out"));
    EXPECT_EQ(set.dir.Listing(), before);
}

// The new content of a private file is never readable by others, not even
// while it is being written.
TEST(GlueOutputTest, TemporaryFileHasTheModeOfTheFileItReplaces)
{
    Set set(true, 40000);
    WriteBytes(set.dir / "out", Pattern(10));
    ASSERT_EQ(::chmod((set.dir / "out").c_str(), 0600), 0);
    const mode_t oldMask = ::umask(022);
    std::vector<mode_t> seen;
    const Progress watch = [&](std::uint64_t, std::uint64_t, Phase phase) {
        if (phase != Phase::Copying) return true;
        for (const auto& name : set.dir.Listing())
            if (name.rfind(".out.quorvel-", 0) == 0) {
                struct stat st {};
                if (::stat((set.dir / name).c_str(), &st) == 0) seen.push_back(st.st_mode & 07777);
            }
        return true;
    };
    std::string failure;
    const bool glued = Glue(set.templ(), set.dir / "out", failure, watch);
    ::umask(oldMask);
    ASSERT_TRUE(glued) << failure;
    ASSERT_FALSE(seen.empty()) << "the temporary file was never seen";
    for (const mode_t mode : seen) EXPECT_EQ(mode, 0600u);
    EXPECT_EQ(fs::status(set.dir / "out").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A temporary file says what it was for, and stays within NAME_MAX however
// long the final name is.
TEST(TemporaryFileTest, IsNamedAfterTheFileItBecomes)
{
    EXPECT_EQ(TemporaryPrefix("/d/movie.avi"), "/d/.movie.avi.quorvel-");
    const std::string longest(NAME_MAX, 'x');
    const std::string name = FileNameOf(TemporaryPrefix("/d/" + longest)) + "abcdef";
    EXPECT_EQ(name.size(), std::size_t{NAME_MAX});
    // A name cut short is cut between characters, not inside one.
    std::string accented;
    while (accented.size() < NAME_MAX - 1) accented += "\xc3\xa9";
    const std::string cut = FileNameOf(TemporaryPrefix(accented));
    EXPECT_LE(cut.size() + 6, std::size_t{NAME_MAX});
    EXPECT_EQ(cut.substr(1, cut.size() - 10).size() % 2, 0u) << cut;

    Set set;
    const std::string output = set.dir / std::string(NAME_MAX, 'o');
    std::string failure;
    ASSERT_TRUE(Glue(set.templ(), output, failure)) << failure;
    EXPECT_EQ(ReadBytes(output), set.content);
}

// A killed run leaves its temporary file behind; the next run for the same
// final name removes it, unless it is locked (still being written), and
// leaves other names alone.
TEST(TemporaryFileTest, LeftoversOfAKilledRunAreRemovedByTheNextOne)
{
    Set set;
    const std::string abandoned = set.dir / ".out.quorvel-Ab12cd";
    const std::string inUse = set.dir / ".out.quorvel-Zz99zz";
    const std::string otherName = set.dir / ".other.quorvel-Ab12cd";
    const std::string notOurs = set.dir / ".out.quorvel-notours";
    for (const auto& path : {abandoned, inUse, otherName, notOurs}) WriteBytes(path, Pattern(5));
    const int held = ::open(inUse.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    std::string failure;
    ASSERT_TRUE(Glue(set.templ(), set.dir / "out", failure)) << failure;
    ::close(held);
    EXPECT_FALSE(Exists(abandoned));
    EXPECT_TRUE(Exists(inUse)) << "a temporary file still locked was removed";
    EXPECT_TRUE(Exists(otherName));
    EXPECT_TRUE(Exists(notOurs));
}

// While a glue writes, its temporary file is locked, so that another run
// cannot take it for a leftover.
TEST(TemporaryFileTest, IsLockedWhileBeingWritten)
{
    TempDir dir;
    ReplacingFile file(dir / "out");
    std::string temporary;
    for (const auto& name : dir.Listing()) temporary = name;
    ASSERT_EQ(temporary.rfind(".out.quorvel-", 0), 0u) << temporary;
    const int probe = ::open((dir / temporary).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
    RemoveAbandonedTemporaries(dir / "out");
    EXPECT_TRUE(Exists(dir / temporary));
    ::close(probe);
    file.Commit(false);
    EXPECT_EQ(dir.Listing(), std::set<std::string>{"out"});
}

// Another run's cleanup may find the temporary file in the instant between
// its creation and its lock, and remove it: the run takes another name.
TEST(TemporaryFileTest, ATemporaryFileRemovedBeforeItsLockIsMadeAgain)
{
    TempDir dir;
    int calls = 0;
    // Called before each creation and again right after it.
    ReplacingFile file(dir / "out", [&] {
        if (++calls != 2) return;
        for (const auto& name : dir.Listing()) ::unlink((dir / name).c_str());
    });
    EXPECT_GT(calls, 2);
    file.Commit(false);
    EXPECT_EQ(dir.Listing(), std::set<std::string>{"out"});
}

// The checks verify makes of a set's structure, made by a glue without a
// checksum file too, with the same words and the same verdict. A set whose
// pieces were written by hand, byte for byte as a split writes them, passes
// every one.
struct StructureCase {
    const char* name;
    std::function<void(const Set&)> damage;
    const char* says;  // nullptr: the set is sound
};

void PrintTo(const StructureCase& c, std::ostream* os) { *os << c.name; }

class StructureVerdictTest : public ::testing::TestWithParam<StructureCase> {};

void Patch(const std::string& path, std::size_t offset, std::initializer_list<unsigned char> bytes)
{
    Bytes content = ReadBytes(path);
    std::copy(bytes.begin(), bytes.end(), content.begin() + static_cast<std::ptrdiff_t>(offset));
    WriteBytes(path, content);
}

TEST_P(StructureVerdictTest, GlueAndVerifyAgree)
{
    const StructureCase& c = GetParam();
    Set set(false);
    c.damage(set);
    WriteBytes(set.dir / "out", Pattern(7, 2));
    const auto before = Contents(set.dir);

    std::string failure;
    const bool glued = Glue(set.templ(), set.dir / "out", failure);
    Module1::VerifyReport report;
    std::string verifyFailure;
    const bool whole = Module1::VerifySet(set.templ(), report, verifyFailure);
    ASSERT_EQ(verifyFailure, "");
    EXPECT_EQ(glued, whole) << failure;
    if (!c.says) {
        EXPECT_TRUE(glued) << failure;
        return;
    }
    EXPECT_THAT(failure, HasSubstr(c.says));
    ASSERT_FALSE(report.problems.empty());
    EXPECT_THAT(report.problems.front(), HasSubstr(c.says));
    EXPECT_EQ(Contents(set.dir), before);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, StructureVerdictTest,
    ::testing::Values(StructureCase{"Sound", [](const Set&) {}, nullptr},
                      StructureCase{"PiecesWrittenByHand",
                                    [](const Set& s) {
                                        for (int k = 0; k < 4; ++k) {
                                            const std::size_t n = k < 3 ? 100 : 50;
                                            WriteBytes(s.piece(k),
                                                       PieceFileBytes(support::Slice(s.content, 100 * k, n)));
                                        }
                                    },
                                    nullptr},
                      StructureCase{"LowestIndexZero", [](const Set& s) { Patch(s.piece(1), 6, {0}); },
                                    "src.001\": its header is damaged (1 dimensions, lowest index 0; both must be 1)"},
                      StructureCase{"TwoDimensions", [](const Set& s) { Patch(s.piece(2), 0, {2}); },
                                    "src.002\": its header is damaged (2 dimensions"},
                      StructureCase{"TrailerDisagrees", [](const Set& s) { Patch(s.piece(0), 110, {99}); },
                                    "src.000\": its trailer gives 99 data bytes, its header 100"},
                      StructureCase{"ElementCountLowered", [](const Set& s) { Patch(s.piece(1), 2, {90}); },
                                    "src.001\": it is 114 bytes long, but its header gives 90 data bytes"},
                      StructureCase{"PieceLongerThanItsHeader",
                                    [](const Set& s) {
                                        Bytes bytes = ReadBytes(s.piece(3));
                                        bytes.push_back(0);
                                        WriteBytes(s.piece(3), bytes);
                                    },
                                    "src.003\": it is 65 bytes long, but its header gives 50 data bytes"},
                      // A whole, sound piece of another length: only the sum shows it.
                      StructureCase{"ForeignLastPiece",
                                    [](const Set& s) { WriteBytes(s.piece(3), PieceFileBytes(Pattern(80, 4))); },
                                    "The pieces hold 380 data bytes in all, which does not agree with the length"},
                      StructureCase{"RecordedLengthOff",
                                    [](const Set& s) {
                                        WriteTemplateFile(s.templ(), {351, s.dir / "src", 4, 0});
                                    },
                                    "which does not agree with the length"}),
    [](const auto& info) { return std::string(info.param.name); });

// A set of many pieces is checked on several threads, a few pieces to a
// task. Whatever order the tasks finish in, the failure names the first
// piece that is wrong, every piece before it was checked, and a verify
// still names every damaged piece, those in one task included.
class ManyPieceSetTest : public ::testing::TestWithParam<bool> {};

TEST_P(ManyPieceSetTest, TheFirstWrongPieceIsNamedAndEveryDamagedOneReported)
{
    const bool keepOpen = GetParam();
    constexpr int kPieces = 700;
    Set set(true, kSmallPiece * (kPieces - 1) + 37);
    const TemplateHeader header = support::TemplateOnDisk(set.templ());
    ProgressMeter meter({}, 0, "stopped");
    {
        const PieceSet whole = CheckPieces(set.dir / "src", header, keepOpen, meter);
        ASSERT_EQ(whole.pieces.size(), std::size_t{kPieces});
        EXPECT_EQ(whole.DataBytes(), set.content.size());
        EXPECT_EQ(whole.pieces[kPieces - 1].size, 37u);
        EXPECT_EQ(static_cast<bool>(whole.pieces[300].file), keepOpen);
    }

    // Piece 650 missing, 130 with a damaged header: 130 is named.
    const Bytes kept = ReadBytes(set.piece(650));
    fs::remove(set.piece(650));
    Patch(set.piece(130), 0, {2});
    std::int64_t reached = -1;
    try {
        CheckPieces(set.dir / "src", header, keepOpen, meter, &reached);
        ADD_FAILURE() << "a damaged set was taken as whole";
    } catch (const Refusal& refusal) {
        EXPECT_THAT(refusal.what(), HasSubstr("src.130\": its header is damaged"));
    }
    EXPECT_EQ(reached, 130);

    // Put right in structure, but with data changed in three neighbours.
    Patch(set.piece(130), 0, {1});
    WriteBytes(set.piece(650), kept);
    for (const int k : {401, 402, 403}) Patch(set.piece(k), 20, {0xee});
    Module1::VerifyReport report;
    std::string failure;
    EXPECT_FALSE(Module1::VerifySet(set.templ(), report, failure)) << failure;
    std::string found;
    for (const auto& problem : report.problems) found += problem + "\n";
    EXPECT_EQ(report.problems.size(), 3u) << found;
    for (const char* name : {"src.401\": does not match", "src.402\": does not match", "src.403\": does not match"})
        EXPECT_THAT(found, HasSubstr(name));
}

INSTANTIATE_TEST_SUITE_P(HeldOrNot, ManyPieceSetTest, ::testing::Bool(), [](const auto& info) {
    return info.param ? std::string("KeptOpen") : std::string("Reopened");
});

// The lengths a glue places data by come from the headers it read when it
// found the set; the hashing reads each header again. A header that says
// another length by then (changed and changed back around the check) is a
// changed piece, which fails the glue, even though its digest matches.
TEST(VerifiedGlueTest, RefusesAPieceWhoseHashedHeaderDiffersFromThePlan)
{
    // Held open from the check (the hashing decodes the header it hashes),
    // or reopened for the copy (the reopening checks the header again).
    for (const bool keepOpen : {true, false}) {
        SCOPED_TRACE(keepOpen ? "kept open" : "reopened");
        Set set;
        const TemplateHeader header = support::TemplateOnDisk(set.templ());
        ProgressMeter meter({}, 0, "stopped");
        PieceSet pieces = CheckPieces(set.dir / "src", header, keepOpen, meter);
        pieces.pieces[1].size -= 4;
        pieces.pieces[2].size += 4;
        const SetChecksums sums = LoadSetChecksums(set.dir / "src.sha256", set.dir / "src", header);
        TempDir out;
        File output = File::OpenForWriting(out / "out");
        const std::vector<PieceVerdict> verdicts = CheckAgainstChecksums(pieces, sums, meter, &output);
        EXPECT_EQ(Unsound(verdicts), (std::vector<std::size_t>{1, 2}));
        for (const std::size_t k : {1, 2}) {
            EXPECT_EQ(verdicts[k].fault, PieceFault::Changed);
            EXPECT_THAT(verdicts[k].text,
                        HasSubstr(set.piece(static_cast<int>(k)) + "\" was changed while the set was being read"));
        }
    }
}

// A piece that grew or shrank after its check, with its header as it was,
// is caught by its digest or its length, held open or not.
TEST(VerifiedGlueTest, APieceWhoseLengthChangedAfterItsCheckIsCaught)
{
    for (const bool keepOpen : {true, false}) {
        for (const bool grew : {true, false}) {
            SCOPED_TRACE(std::string(keepOpen ? "kept open, " : "reopened, ") + (grew ? "grew" : "shrank"));
            Set set;
            const TemplateHeader header = support::TemplateOnDisk(set.templ());
            ProgressMeter meter({}, 0, "stopped");
            PieceSet pieces = CheckPieces(set.dir / "src", header, keepOpen, meter);
            Bytes bytes = ReadBytes(set.piece(1));
            if (grew)
                bytes.push_back(0);
            else
                bytes.pop_back();
            WriteBytes(set.piece(1), bytes);
            const SetChecksums sums = LoadSetChecksums(set.dir / "src.sha256", set.dir / "src", header);
            TempDir out;
            File output = File::OpenForWriting(out / "out");
            const std::vector<PieceVerdict> verdicts = CheckAgainstChecksums(pieces, sums, meter, &output);
            EXPECT_EQ(Unsound(verdicts), std::vector<std::size_t>{1});
            EXPECT_EQ(verdicts[1].fault, PieceFault::Changed) << verdicts[1].text;
        }
    }
}

// A stream cannot take anything back: a piece changed between the
// verification and its turn on the stream fails the glue before any of its
// bytes are written, however it was changed.
struct LateChange {
    const char* name;
    std::function<void(const Set&)> change;  // to piece 2
    const char* says;
};

void PrintTo(const LateChange& c, std::ostream* os) { *os << c.name; }

class StreamLateChangeTest : public ::testing::TestWithParam<LateChange> {};

TEST_P(StreamLateChangeTest, NothingOfTheChangedPieceIsWritten)
{
    Set set;
    const TemplateHeader header = support::TemplateOnDisk(set.templ());
    ProgressMeter meter({}, 0, "stopped");
    PieceSet pieces = CheckPieces(set.dir / "src", header, false, meter);
    const SetChecksums sums = LoadSetChecksums(set.dir / "src.sha256", set.dir / "src", header);
    const std::vector<PieceVerdict> verdicts = CheckAgainstChecksums(pieces, sums, meter);
    ASSERT_TRUE(Unsound(verdicts).empty());
    const std::vector<std::uint64_t> verified = Fingerprints(verdicts);

    GetParam().change(set);
    TempDir out;
    File stream = File::OpenForWriting(out / "stream");
    try {
        WritePiecesToStream(pieces, &verified, stream, meter);
        ADD_FAILURE() << "a piece changed after verification was streamed";
    } catch (const Refusal& refusal) {
        EXPECT_THAT(refusal.what(), HasSubstr("src.002\" was changed while the set was being read"));
        EXPECT_THAT(refusal.what(), HasSubstr(GetParam().says));
    } catch (const SystemError& error) {
        EXPECT_THAT(error.what(), HasSubstr(GetParam().says));
    }
    EXPECT_EQ(ReadBytes(out / "stream"), support::Slice(set.content, 0, 200)) << "only the pieces before it";
}

INSTANTIATE_TEST_SUITE_P(Changes, StreamLateChangeTest,
                         ::testing::Values(LateChange{"WrittenInPlace",
                                                      [](const Set& s) {
                                                          Bytes bytes = ReadBytes(s.piece(2));
                                                          bytes[50] ^= 1;
                                                          WriteBytes(s.piece(2), bytes);
                                                          // Past any doubt about the clock's tick.
                                                          const timespec times[2] = {{1, 0}, {1, 0}};
                                                          ::utimensat(AT_FDCWD, s.piece(2).c_str(), times, 0);
                                                      },
                                                      "written to or replaced after the set was verified"},
                                           LateChange{"ReplacedByAnotherFile",
                                                      [](const Set& s) {
                                                          Bytes bytes = ReadBytes(s.piece(2));
                                                          bytes[50] ^= 1;
                                                          WriteBytes(s.dir / "other", bytes);
                                                          fs::rename(s.dir / "other", s.piece(2));
                                                      },
                                                      "written to or replaced after the set was verified"},
                                           LateChange{"HeaderChanged", [](const Set& s) { Patch(s.piece(2), 2, {99}); },
                                                      "its header now gives 99 data bytes, where it gave 100"},
                                           LateChange{"Removed", [](const Set& s) { fs::remove(s.piece(2)); },
                                                      "No such file or directory"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Pieces with holes (a sparse file split by a tool that keeps them) glue
// to an output with holes where they had them, as cp --sparse=auto copies,
// and to the same bytes; the checksums are of the bytes, so they hold.
class SparseGlueTest : public ::testing::TestWithParam<bool> {};

TEST_P(SparseGlueTest, HolesInThePiecesStayHolesInTheOutput)
{
    constexpr std::size_t kMiB = 1u << 20;
    TempDir dir;
    Bytes content(4 * kMiB, 0);
    const Bytes data = Pattern(64 * 1024, 5);
    std::copy(data.begin(), data.end(), content.begin());
    std::copy(data.begin(), data.end(), content.begin() + 3 * kMiB);
    WriteBytes(dir / "src", content);
    Module1::SplitOptions options;
    options.writeChecksums = GetParam();
    options.syncToDisk = false;
    std::string failure;
    ASSERT_TRUE(Module1::SplitFile(dir / "src", 0, failure, static_cast<std::int32_t>(kMiB), {}, options)) << failure;
    // Every zero block of every piece becomes a hole; the bytes stay.
    for (int k = 0; k < 4; ++k) {
        const int fd = ::open(PieceName(dir / "src", k).c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const off_t from = k % 3 == 0 ? 16 * 4096 + 4096 : 4096;  // past the header and any data
        ASSERT_EQ(::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from, static_cast<off_t>(kMiB) - from),
                  0);
        ::close(fd);
    }
    ASSERT_EQ(Module1::GlueFile(dir / "src.tem", dir / "out", failure, {}, {false}), true) << failure;
    EXPECT_TRUE(ReadBytes(dir / "out") == content) << "the glued bytes differ";
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out").c_str(), &st), 0);
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), content.size());
    EXPECT_LE(static_cast<std::size_t>(st.st_blocks) * 512, 512 * 1024u) << "the holes were filled";
}

INSTANTIATE_TEST_SUITE_P(Sets, SparseGlueTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Verified" : "WithoutChecksums"; });

// A template whose pieces are all gone gets one line, not one per piece;
// pieces missing here and there get a line per run.
TEST(VerifyWordingTest, ConsecutiveMissingPiecesShareALine)
{
    TempDir dir;
    WriteTemplateFile(dir / "f.tem", {0, dir / "f", 32767, 0});
    Module1::VerifyReport report;
    std::string failure;
    EXPECT_FALSE(Module1::VerifySet(dir / "f.tem", report, failure));
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(report.problems[0], "\"" + dir / "f.000" + "\" to \"" + dir / "f.32766" + "\": missing (32767 pieces)");

    Set set(true, 750);  // src.000 .. src.007
    for (const int k : {1, 2, 3, 6}) fs::remove(set.piece(k));
    EXPECT_FALSE(Module1::VerifySet(set.templ(), report, failure));
    std::string found;
    for (const auto& problem : report.problems) found += problem + "\n";
    EXPECT_THAT(found, HasSubstr("src.001\" to \"" + set.piece(3) + "\": missing (3 pieces)\n"));
    EXPECT_THAT(found, HasSubstr("\"" + set.piece(6) + "\": missing\n"));
}

// The recorded place and the place beside the template may be one folder
// spelt two ways; the failure then speaks of one place only.
TEST(GlueWordingTest, OneFolderIsNotCalledTwoPlaces)
{
    Set set;
    fs::remove(set.piece(2));
    fs::remove(set.dir / "src.rec000");  // nothing to rebuild it from
    std::string failure;
    EXPECT_FALSE(Glue(set.dir.root() + "/./src.tem", set.dir / "out", failure));
    EXPECT_THAT(failure, HasSubstr("src.002\": missing"));
    EXPECT_THAT(failure, ::testing::Not(HasSubstr("beside the template")));
    EXPECT_THAT(failure, ::testing::Not(HasSubstr("not where the split wrote them")));
}

// A set whose checksum file's name would be too long for the file system
// was written without one; verify says so, and why.
TEST(VerifyWordingTest, SaysWhyASetWithALongNameHasNoChecksumFile)
{
    TempDir dir;
    const std::string source = dir / std::string(NAME_MAX - 5, 'n');
    WriteBytes(source, Pattern(350));
    Module1::SplitOptions options;
    options.writeChecksums = false;
    options.syncToDisk = false;
    std::string failure;
    ASSERT_TRUE(Module1::SplitFile(source, 0, failure, kSmallPiece, {}, options)) << failure;
    Module1::VerifyReport report;
    EXPECT_TRUE(Module1::VerifySet(TemplateName(source), report, failure)) << failure;
    EXPECT_THAT(Module1::VerifyVerdict(report),
                HasSubstr("no checksum file: its name, \"" + std::string(NAME_MAX - 5, 'n') +
                          ".sha256\", would be 257 bytes long, over the file-name limit (NAME_MAX) of 255 bytes"));
    ASSERT_TRUE(Glue(TemplateName(source), dir / "out", failure)) << failure;
}

// A set of more pieces than descriptors to spare is verified with each piece
// opened once, checked and hashed in one go; what verify says of it must not
// change: every missing and damaged piece named, in the same order and
// words, the same verdict.
struct FewDescriptorsVerifyCase {
    const char* name;
    std::function<void(const Set&)> damage;
};

void PrintTo(const FewDescriptorsVerifyCase& c, std::ostream* os) { *os << c.name; }

class FewDescriptorsVerifyTest : public ::testing::TestWithParam<FewDescriptorsVerifyCase> {};

std::string VerifyText(const std::string& templ)
{
    Module1::VerifyReport report;
    std::string failure;
    const bool whole = Module1::VerifySet(templ, report, failure);
    std::string text = (whole ? "whole\n" : "not whole\n") + failure + "\n";
    for (const auto& problem : report.problems) text += problem + "\n";
    return text + Module1::VerifyVerdict(report);
}

TEST_P(FewDescriptorsVerifyTest, SaysWhatItSaysWithDescriptorsToSpare)
{
    Set set(true, 60 * kSmallPiece - 7);  // 60 pieces
    GetParam().damage(set);
    const auto before = Contents(set.dir);
    const std::string expected = VerifyText(set.templ());

    // Room for a few files, not for the 60 pieces.
    const auto outcome = support::RunInChild({30, std::nullopt}, [&] {
        const std::string text = VerifyText(set.templ());
        WriteBytes(set.dir / "said", Bytes(text.begin(), text.end()));
        return 0;
    });
    ASSERT_TRUE(outcome.exited && outcome.status == 0) << outcome.signal;
    const Bytes said = ReadBytes(set.dir / "said");
    EXPECT_EQ(std::string(said.begin(), said.end()), expected);
    fs::remove(set.dir / "said");
    EXPECT_EQ(Contents(set.dir), before);
}

void Flip(const std::string& path, std::size_t offset)
{
    Bytes content = ReadBytes(path);
    content[offset] ^= 0x5A;
    WriteBytes(path, content);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, FewDescriptorsVerifyTest,
    ::testing::Values(FewDescriptorsVerifyCase{"Whole", [](const Set&) {}},
                      FewDescriptorsVerifyCase{"ManyThingsWrong",
                                               [](const Set& s) {
                                                   for (int k : {3, 4, 5, 40}) fs::remove(s.piece(k));
                                                   Flip(s.piece(7), 50);  // data: only its digest tells
                                                   Flip(s.piece(12), 0);  // header
                                                   Flip(s.piece(20), 4 + 10 + kSmallPiece - 1);  // trailer
                                                   fs::resize_file(s.piece(33), 60);
                                                   Bytes longer = ReadBytes(s.piece(59));
                                                   longer.push_back(1);
                                                   WriteBytes(s.piece(59), longer);
                                                   fs::create_directory(s.dir / "folder");
                                                   fs::remove(s.piece(50));
                                                   fs::rename(s.dir / "folder", s.piece(50));
                                               }},
                      FewDescriptorsVerifyCase{"FirstPieceMissing", [](const Set& s) { fs::remove(s.piece(0)); }},
                      FewDescriptorsVerifyCase{"LastPiecesMissing",
                                               [](const Set& s) {
                                                   for (int k = 30; k < 60; ++k) fs::remove(s.piece(k));
                                               }},
                      FewDescriptorsVerifyCase{"NoChecksumFile",
                                               [](const Set& s) {
                                                   fs::remove(s.dir / "src.sha256");
                                                   Flip(s.piece(9), 0);
                                               }},
                      FewDescriptorsVerifyCase{"ChecksumFileOfAnotherSet",
                                               [](const Set& s) {
                                                   WriteBytes(s.dir / "src.sha256", Bytes{'x', '\n'});
                                                   fs::remove(s.piece(2));
                                               }},
                      FewDescriptorsVerifyCase{
                          "PiecesOfAnotherLength",
                          [](const Set& s) {
                              // Sound on their own, and a checksum file to match.
                              const Bytes content = Pattern(60 * kSmallPiece - 7, 3);
                              WriteBytes(s.dir / "src", Bytes(content.begin(), content.end() - 50));
                              Module1::SplitOptions options;
                              options.syncToDisk = false;
                              std::string failure;
                              ASSERT_TRUE(Module1::SplitFile(s.dir / "src", 0, failure, kSmallPiece, {}, options));
                              Bytes templ = ReadBytes(s.dir / "src.tem");
                              templ[0] ^= 1;  // the recorded length
                              WriteBytes(s.dir / "src.tem", templ);
                          }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
