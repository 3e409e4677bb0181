#include "formats/file_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quorvel {
namespace {

struct NameCase {
    std::string path;
    std::int64_t number;
    std::string piece;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.piece; }

class PieceNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PieceNameTest, PadsToThreeDigitsAndAppends)
{
    EXPECT_EQ(PieceName(GetParam().path, GetParam().number), GetParam().piece);
}

INSTANTIATE_TEST_SUITE_P(Numbers, PieceNameTest,
                         ::testing::Values(NameCase{"/data/movie.avi", 0, "/data/movie.avi.000"},
                                           NameCase{"/data/movie.avi", 1, "/data/movie.avi.001"},
                                           NameCase{"/data/movie.avi", 99, "/data/movie.avi.099"},
                                           NameCase{"/data/movie.avi", 100, "/data/movie.avi.100"},
                                           NameCase{"/data/movie.avi", 999, "/data/movie.avi.999"},
                                           NameCase{"/data/movie.avi", 1000, "/data/movie.avi.1000"},
                                           NameCase{"/data/movie.avi", 2147483647, "/data/movie.avi.2147483647"},
                                           NameCase{"/data/readme", 0, "/data/readme.000"},
                                           NameCase{"/x.001", 0, "/x.001.000"},
                                           NameCase{"C:\\data\\movie.avi", 2, "C:\\data\\movie.avi.002"},
                                           NameCase{"", 0, ".000"}),
                         [](const auto& info) {
                             const NameCase& c = info.param;
                             if (c.path.empty()) return std::string("EmptyPath");
                             if (c.path.find('\\') != std::string::npos) return std::string("WindowsPath");
                             if (c.path == "/x.001") return std::string("PathEndingInANumber");
                             if (c.path == "/data/readme") return std::string("PathWithoutExtension");
                             return "Number" + std::to_string(c.number);
                         });

TEST(TemplateNameTest, AppendsLowerCaseTem)
{
    EXPECT_EQ(TemplateName("/data/movie.avi"), "/data/movie.avi.tem");
    EXPECT_EQ(TemplateName("/data/readme"), "/data/readme.tem");
}

struct PathPartsCase {
    std::string path;
    std::string folder;
    std::string fileName;
    std::string recordedFileName;
};

void PrintTo(const PathPartsCase& c, std::ostream* os) { *os << c.path; }

class PathPartsTest : public ::testing::TestWithParam<PathPartsCase> {};

TEST_P(PathPartsTest, SplitsAtTheRightSeparator)
{
    EXPECT_EQ(FolderOf(GetParam().path), GetParam().folder);
    EXPECT_EQ(FileNameOf(GetParam().path), GetParam().fileName);
    EXPECT_EQ(RecordedFileName(GetParam().path), GetParam().recordedFileName);
}

const char* const kPathPartsTestNames[] = {"LinuxPath", "BareName", "WindowsPath", "BackslashesInLinuxNames", "Root"};

INSTANTIATE_TEST_SUITE_P(Paths, PathPartsTest,
                         ::testing::Values(PathPartsCase{"/data/movie.avi", "/data/", "movie.avi", "movie.avi"},
                                           PathPartsCase{"movie.avi", "", "movie.avi", "movie.avi"},
                                           PathPartsCase{"C:\\data\\movie.avi", "", "C:\\data\\movie.avi", "movie.avi"},
                                           PathPartsCase{"/a\\b/c\\d.bin", "/a\\b/", "c\\d.bin", "d.bin"},
                                           PathPartsCase{"/", "/", "", ""}),
                         [](const auto& info) { return std::string(kPathPartsTestNames[info.index]); });

}  // namespace
}  // namespace quorvel
