// The file a Browse selects for the path in its box: the one the box names,
// in the folder the dialog opens in, however the path is written.

#include "browse_folder.h"
#include "file_bytes.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace quorvel::desktop {
namespace {

struct Browsed {
    const char* name;
    std::string box;
    // Relative to the working folder, which holds sets/movie.avi.tem.
    std::string selected;
};

void PrintTo(const Browsed& c, std::ostream* os) { *os << c.name; }

class FileToSelectTest : public testing::TestWithParam<Browsed> {};

TEST_P(FileToSelectTest, IsTheBoxsFileInTheFolderOpened)
{
    support::TempDir working;
    std::filesystem::create_directories(working / "sets/inner");
    support::WriteBytes(working / "sets/movie.avi.tem", {1});
    const std::string selected = FileToSelect(GetParam().box, working.root());
    EXPECT_EQ(selected, working / GetParam().selected);
    // Where a dialog shows it: beside the other files of the folder it opens.
    EXPECT_EQ(std::filesystem::path(selected).parent_path().string(), FolderToOpen(GetParam().box, working.root()));
}

INSTANTIATE_TEST_SUITE_P(Boxes, FileToSelectTest,
                         testing::Values(Browsed{"BareName", "movie.avi", "movie.avi"},
                                         Browsed{"InAFolder", "sets/movie.avi.tem", "sets/movie.avi.tem"},
                                         Browsed{"NotThereYet", "sets/new.bin", "sets/new.bin"},
                                         Browsed{"DotsResolved", "sets/inner/../movie.avi.tem", "sets/movie.avi.tem"},
                                         Browsed{"DotFolder", "./sets/movie.avi.tem", "sets/movie.avi.tem"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileToSelect, NothingForAnEmptyBoxAndAnAbsolutePathAsItIs)
{
    EXPECT_EQ(FileToSelect("", "/work"), "");
    EXPECT_EQ(FileToSelect("/data/sets/movie.avi.tem", "/work"), "/data/sets/movie.avi.tem");
}

}  // namespace
}  // namespace quorvel::desktop
