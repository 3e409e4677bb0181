// What a path typed into a box means: "~", spaces typed after a name by
// mistake, relative and unclean paths, an empty box.

#include "file_bytes.h"
#include "temp_dir.h"
#include "typed_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace quorvel::desktop {
namespace {

using support::TempDir;
using support::WriteBytes;

struct Typed {
    const char* name;
    PathBox box;
    std::string typed;
    // With "W" for the working folder and "H" for the home folder.
    std::string meant;
};

void PrintTo(const Typed& c, std::ostream* os) { *os << c.name; }

class PathAsMeantTest : public testing::TestWithParam<Typed> {
protected:
    // W holds small.bin, "spaced.bin " (its name ends in a space) and data/;
    // H holds notes.bin.
    void SetUp() override
    {
        std::filesystem::create_directories(working_ / "data");
        std::filesystem::create_directories(home_ / "data");
        WriteBytes(working_ / "small.bin", {1});
        WriteBytes(working_ / "spaced.bin ", {1});
        WriteBytes(home_ / "notes.bin", {1});
    }
    std::string Expand(std::string text) const
    {
        for (const auto& [mark, folder] : {std::pair{'W', working_.root()}, std::pair{'H', home_.root()}})
            if (!text.empty() && text[0] == mark) text = folder + text.substr(1);
        return text;
    }
    TempDir working_;
    TempDir home_;
};

TEST_P(PathAsMeantTest, IsAbsoluteAndClean)
{
    const Typed& c = GetParam();
    const TypedPath meant = PathAsMeant(Expand(c.typed), c.box, home_.root(), working_.root());
    EXPECT_EQ(meant.problem, "");
    EXPECT_EQ(meant.path, Expand(c.meant));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathAsMeantTest,
    testing::Values(Typed{"AsTyped", PathBox::FileToSplit, "W/small.bin", "W/small.bin"},
                    Typed{"Relative", PathBox::FileToSplit, "small.bin", "W/small.bin"},
                    Typed{"Unclean", PathBox::Template, "data/.././small.bin", "W/small.bin"},
                    Typed{"Home", PathBox::FileToSplit, "~/notes.bin", "H/notes.bin"},
                    Typed{"HomeAlone", PathBox::NewFile, "~", "H"},
                    Typed{"TildeInsideStays", PathBox::FileToSplit, "data/~/x", "W/data/~/x"},
                    Typed{"TrailingSpacesWhereTheFileIsThere", PathBox::FileToSplit, "small.bin   ", "W/small.bin"},
                    Typed{"ANameThatEndsInASpaceIsKept", PathBox::FileToSplit, "spaced.bin ", "W/spaced.bin "},
                    Typed{"NeitherThereKeepsTheSpaces", PathBox::Template, "gone.tem  ", "W/gone.tem  "},
                    Typed{"NewFileWithoutTheSpaces", PathBox::NewFile, "copy.bin  ", "W/copy.bin"},
                    Typed{"NewFileNamedWithASpaceThatIsThere", PathBox::NewFile, "spaced.bin ", "W/spaced.bin "}),
    [](const testing::TestParamInfo<Typed>& info) { return info.param.name; });

// An empty box says what to enter instead of failing to open "".
TEST(PathAsMeant, AnEmptyBoxSaysWhatToEnter)
{
    for (const auto& [box, words] :
         {std::pair{PathBox::FileToSplit, "file to split"}, std::pair{PathBox::Template, "template"},
          std::pair{PathBox::NewFile, "file to create"}}) {
        for (const std::string typed : {"", "   "}) {
            const TypedPath meant = PathAsMeant(typed, box, "/home/a", "/work");
            EXPECT_EQ(meant.path, "");
            EXPECT_NE(meant.problem.find(words), std::string::npos) << meant.problem;
            EXPECT_NE(meant.problem.find("Browse"), std::string::npos) << meant.problem;
        }
    }
}

}  // namespace
}  // namespace quorvel::desktop
