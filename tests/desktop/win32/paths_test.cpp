// The behaviour layer's path rules on Windows, with names outside ASCII:
// a narrow path there is read in the system's code page unless it is taken
// as UTF-8, which every path the windows hand it is.

#include "browse_folder.h"
#include "file_names.h"
#include "outcome_words.h"
#include "temp_dir.h"
#include "typed_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace quorvel::desktop {
namespace {

// "данные" and "€": Cyrillic, and a sign outside every single-byte code page.
const std::string kFolder = "\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5";
const std::string kFile = "\xE2\x82\xAC.bin";

// The same file, however its separators are written.
std::filesystem::path Normal(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).lexically_normal();
}

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(Normal(folder()));
        std::ofstream(Normal(file())) << "abc";
    }
    std::string folder() const { return root / kFolder; }
    std::string file() const { return folder() + "\\" + kFile; }
    support::TempDir root;
};

TEST_F(PathsTest, BrowseOpensInAFolderNamedOutsideAscii)
{
    EXPECT_EQ(Normal(FolderToOpen(file(), "C:\\")), Normal(folder()));
    EXPECT_EQ(Normal(FolderToOpen(folder(), "C:\\")), Normal(folder()));
    EXPECT_EQ(Normal(FileToSelect(kFile, folder())), Normal(file()));
}

TEST_F(PathsTest, TypedPathsAndTheirFilesKeepTheirNames)
{
    const TypedPath meant = PathAsMeant(file() + " ", PathBox::FileToSplit, "", "C:\\");
    // The space typed after the name goes, as no file has it.
    EXPECT_EQ(Normal(meant.path), Normal(file()));
    EXPECT_TRUE(AsksBeforeReplacing(file()));
    EXPECT_EQ(ReplaceQuestion(file()), kFile + " already exists. Replace it?");
    EXPECT_EQ(Normal(ProposedNewFile("", folder() + "\\" + kFile + ".tem", folder())), Normal(file()));
}

}  // namespace
}  // namespace quorvel::desktop
