/*
 * Pins the on-disk bytes of pieces and template files, in both directions. Pieces are checked
 * through a real split and through their header encoder and decoder; templates go through a file
 * and back, and through the encoder alone. Tables of damaged bytes then check that each reader
 * refuses bad input with a message naming the file and the fault. Expected bytes are written out
 * by hand, since an encoder and decoder that shared a mistake would still agree with each other.
 */
#include "file_bytes.h"
#include "formats/piece_format.h"
#include "formats/template_format.h"
#include "operations.h"
#include "os/errors.h"
#include "os/file_system.h"
#include "temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

namespace quorvel {

// Template headers in test lists by their fields, not their bytes.
void PrintTo(const TemplateHeader& h, std::ostream* os)
{
    *os << h.PieceCount << " pieces from " << h.FirstNumber << ", " << h.SourcePath.size() << "-byte path";
}

namespace {

using support::Bytes;
using support::ReadBytes;
using support::TempDir;
using support::WriteBytes;
using ::testing::HasSubstr;

// Four bytes cut at 2 make two pieces, and the first is compared whole: 10 header bytes, the 2
// data bytes AA BB, then 4 closing bytes, 16 in all.
TEST(PieceFormatTest, TwoBytePieceIsSixteenBytesOnDisk)
{
    TempDir dir;
    WriteBytes(dir / "f", {0xAA, 0xBB, 0xCC, 0xDD});
    std::string failure;
    ASSERT_TRUE(Module1::SplitFile(dir / "f", Module1::kFirstNumber, failure, 2)) << failure;
    const Bytes expected = {0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00,
                            0x00, 0x00, 0xAA, 0xBB, 0x02, 0x00, 0x00, 0x00};
    EXPECT_EQ(ReadBytes(dir / "f.000"), expected);
}

// Every byte of 0x01020304 differs, so a swapped order or a field at the wrong offset shows. The
// count sits at bytes 2 to 5, between a two-byte and a four-byte field that both hold 1.
TEST(PieceFormatTest, HeaderIsLittleEndian)
{
    const auto bytes = EncodePieceHeader(0x01020304);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), (Bytes{1, 0, 4, 3, 2, 1, 1, 0, 0, 0}));
    const PieceHeader header = DecodePieceHeader(bytes);
    EXPECT_EQ(header.Dimensions, 1);
    EXPECT_EQ(header.ElementCount, 0x01020304u);
    EXPECT_EQ(header.LowestIndex, 1);
}

struct DamagedPieceCase {
    const char* name;
    Bytes content;
    // A fragment the message must contain, so that a refusal for some other reason does not pass.
    const char* complaint;
};

// Named in test lists and failures by its name, not its bytes.
void PrintTo(const DamagedPieceCase& c, std::ostream* os) { *os << c.name; }

class DamagedPieceTest : public ::testing::TestWithParam<DamagedPieceCase> {};

// The header is read from an open file, not a buffer, because its count is judged against the
// file's real size.
TEST_P(DamagedPieceTest, IsRefusedNamingTheFile)
{
    TempDir dir;
    WriteBytes(dir / "p.000", GetParam().content);
    File file = File::OpenForReading(dir / "p.000");
    try {
        ReadPieceHeader(file);
        FAIL() << "accepted a damaged piece";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr(dir / "p.000"));
        EXPECT_THAT(e.what(), HasSubstr(GetParam().complaint));
    }
}

// The four-gigabyte claim also guards the size sum: 4294967295 plus the 14 bytes around the data
// wraps to 13 in 32 bits, which would seem to fit in a 20-byte file.
INSTANTIATE_TEST_SUITE_P(
    Pieces, DamagedPieceTest,
    ::testing::Values(DamagedPieceCase{"Empty", {}, "too short"},
                      DamagedPieceCase{"CutInHeader", {1, 0, 2, 0, 0}, "too short"},
                      DamagedPieceCase{"TwoDimensions", {2, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0xAA, 0xBB}, "damaged"},
                      DamagedPieceCase{"ClaimsFourGigabytesInTwenty",
                                       {1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                                       "should hold 4294967295 data bytes but is only 20"},
                      DamagedPieceCase{"DataCutShort", {1, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0xAA, 0xBB}, "should hold 3"}),
    [](const auto& info) { return std::string(info.param.name); });

class TemplateRoundTripTest : public ::testing::TestWithParam<TemplateHeader> {};

TEST_P(TemplateRoundTripTest, ReadGivesBackEveryField)
{
    TempDir dir;
    const TemplateHeader& written = GetParam();
    {
        // Closed before the size and content are read back below.
        File file = File::OpenForWriting(dir / "t.tem");
        WriteTemplate(file, written);
        file.Close();
    }
    // The fields around the path take 12 bytes: 4 for the source length, 2 for the path length, 2
    // for the piece count and 4 for the first number.
    EXPECT_EQ(ReadBytes(dir / "t.tem").size(), written.SourcePath.size() + 12);
    const TemplateHeader read = ReadTemplate(File::OpenForReading(dir / "t.tem"));
    EXPECT_EQ(read.SourceLength, written.SourceLength);
    EXPECT_EQ(read.SourcePath, written.SourcePath);
    EXPECT_EQ(read.PieceCount, written.PieceCount);
    EXPECT_EQ(read.FirstNumber, written.FirstNumber);
}

// Matched to the headers below by position, so both lists must keep the same order and length.
const char* const kTemplateRoundTripTestNames[] = {"Ordinary", "EmptyPath", "WindowsPathAndLimits", "BytesAndNegatives",
                                                   "LongPath"};

// The limits are the largest signed 16-bit and 32-bit values. The 14-byte path counts its
// literal's closing zero, so bytes that are not UTF-8 and a zero byte must both survive.
INSTANTIATE_TEST_SUITE_P(Headers, TemplateRoundTripTest,
                         ::testing::Values(TemplateHeader{5000000, "/data/movie.avi", 4, 0},
                                           TemplateHeader{0, "", 2, 0},
                                           TemplateHeader{-1, "C:\\data\\movie.avi", 32767, 2147483647},
                                           TemplateHeader{12, std::string("/tmp/\xff\xfe\x80 name", 14), -3, -7},
                                           TemplateHeader{1, std::string(4096, 'p'), 2, 1000}),
                         [](const auto& info) { return std::string(kTemplateRoundTripTestNames[info.index]); });

TEST(TemplateFormatTest, LayoutOfASeventeenCharacterPath)
{
    const TemplateHeader seventeen{0x01020304, "C:\\data\\movie.avi", 0x0506, 0x0708090A};
    const auto bytes = EncodeTemplate(seventeen);
    // 17 path bytes plus 12 make 29: the path fills bytes 6 to 22, and the piece count starts at
    // 23.
    ASSERT_EQ(bytes.size(), 29u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 6), (Bytes{4, 3, 2, 1, 17, 0}));
    EXPECT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 23), seventeen.SourcePath);
    EXPECT_EQ(Bytes(bytes.begin() + 23, bytes.end()), (Bytes{6, 5, 0x0A, 9, 8, 7}));
}

TEST(TemplateFormatTest, PathTooLongToRecordIsRefused)
{
    // The path length is stored in two bytes, so 65535 is the most it can record; 65536 would be
    // written as 0.
    EXPECT_THROW(EncodeTemplate(TemplateHeader{0, std::string(65536, 'x'), 2, 0}), Refusal);
}

struct DamagedTemplateCase {
    const char* name;
    Bytes content;
    const char* complaint;
};

// Named in test lists and failures by its name, not its bytes.
void PrintTo(const DamagedTemplateCase& c, std::ostream* os) { *os << c.name; }

class DamagedTemplateTest : public ::testing::TestWithParam<DamagedTemplateCase> {};

TEST_P(DamagedTemplateTest, IsRefusedNamingTheFile)
{
    const Bytes& bytes = GetParam().content;
    try {
        // The decoder works on memory, so the path given here only has to appear in the message
        // and no such file is needed.
        DecodeTemplate(bytes.data(), bytes.size(), "/x/t.tem");
        FAIL() << "accepted a damaged template";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("\"/x/t.tem\" is not a template file"));
        EXPECT_THAT(e.what(), HasSubstr(GetParam().complaint));
    }
}

// Eleven bytes is one below the smallest template. LastFieldCut has the minimum 12, but its
// one-byte path needs 13, so only a check that counts the path catches it.
INSTANTIATE_TEST_SUITE_P(
    Templates, DamagedTemplateTest,
    ::testing::Values(DamagedTemplateCase{"Empty", {}, "too short"},
                      DamagedTemplateCase{"ElevenBytes", Bytes(11, 0), "too short"},
                      DamagedTemplateCase{
                          "PathRunsPastEnd", {1, 0, 0, 0, 200, 0, 'a', 'b', 2, 0, 0, 0, 0, 0}, "runs past the end"},
                      DamagedTemplateCase{"LastFieldCut", {1, 0, 0, 0, 1, 0, 'a', 2, 0, 0, 0, 0}, "runs past the end"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
