// A file named where a set's template belongs that is no template says
// what it is, for the window and quorvel-cli alike, instead of reading its
// bytes as a template's and calling it damaged.

#include "file_bytes.h"
#include "module1.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

using support::Pattern;
using support::TempDir;
using support::WriteBytes;

struct Named {
    const char* name;
    std::string file;  // in a folder holding x.bin split, and other.bin
    // What the failure says, with "D" for the folder.
    std::string said;
};

class NotATemplateTest : public testing::TestWithParam<Named> {
protected:
    void SetUp() override
    {
        WriteBytes(dir_ / "x.bin", Pattern(Module1::kPieceSize + 5000));
        WriteBytes(dir_ / "other.bin", Pattern(3000, 7));
        WriteBytes(dir_ / "notes.txt.tem", Pattern(3000, 9));
        std::string failure;
        ASSERT_TRUE(Module1::SplitFile(dir_ / "x.bin", Module1::kFirstNumber, failure, Module1::kPieceSize));
    }
    std::string Said() const
    {
        std::string said = GetParam().said;
        // Searched on past each folder put in: its own name may hold "D/".
        for (std::size_t at = 0; (at = said.find("D/", at)) != std::string::npos; at += dir_.root().size())
            said.replace(at, 1, dir_.root());
        return said;
    }
    TempDir dir_;
};

TEST_P(NotATemplateTest, GlueSaysWhatTheFileIs)
{
    std::string failure;
    EXPECT_FALSE(Module1::GlueFile(dir_ / GetParam().file, dir_ / "copy.bin", failure));
    EXPECT_EQ(failure.find(Said()), 0u) << failure;
}

TEST_P(NotATemplateTest, VerifySaysTheSame)
{
    std::string failure;
    Module1::VerifyReport report;
    EXPECT_FALSE(Module1::VerifySet(dir_ / GetParam().file, report, failure));
    EXPECT_EQ(failure.find(Said()), 0u) << failure;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotATemplateTest,
    testing::Values(
        Named{"APiece", "x.bin.000", "\"D/x.bin.000\" is a piece of a set, not its template: choose \"D/x.bin.tem\""},
        Named{"TheLastPiece", "x.bin.001",
              "\"D/x.bin.001\" is a piece of a set, not its template: choose \"D/x.bin.tem\""},
        Named{"TheSplitFileItself", "x.bin",
              "\"D/x.bin\" is not a Quorvel template, checksum file or recovery file: choose \"D/x.bin.tem\", its "
              "set's template"},
        Named{"AFileOfNoSet", "other.bin", "\"D/other.bin\" is not a Quorvel template, checksum file or recovery file"},
        Named{"ADamagedTemplateIsStillDamaged", "notes.txt.tem", "\"D/notes.txt.tem\" is not a template file: "}),
    [](const testing::TestParamInfo<Named>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvel
