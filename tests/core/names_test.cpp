#include "formats/file_names.h"
#include "os/errors.h"
#include "os/file_system.h"
#if defined(_WIN32)
#include "os/windows/wide_names.h"

#include <filesystem>
#endif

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

// GoogleTest finds this by argument-dependent lookup and prints a failing row by its expected name
// instead of dumping the bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.piece; }

class PieceNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PieceNameTest, PadsToThreeDigitsAndAppends)
{
    // Three digits are a least width, not a limit: 0 gives .000 and 99 gives .099, but 1000 keeps
    // its four digits and 2147483647 all ten.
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
                             // Test names must be unique and may not hold slashes or dots, so the
                             // odd paths get a word of their own. They are sorted out before the
                             // number is used, because four rows have the number 0 and would
                             // otherwise all be called Number0.
                             if (c.path.empty()) return std::string("EmptyPath");
                             if (c.path.find('\\') != std::string::npos) return std::string("WindowsPath");
                             if (c.path == "/x.001") return std::string("PathEndingInANumber");
                             if (c.path == "/data/readme") return std::string("PathWithoutExtension");
                             return "Number" + std::to_string(c.number);
                         });

TEST(TemplateNameTest, AppendsLowerCaseTem)
{
    // The suffix goes after the extension and does not replace it, so files that differ only in
    // extension get different templates.
    EXPECT_EQ(TemplateName("/data/movie.avi"), "/data/movie.avi.tem");
    EXPECT_EQ(TemplateName("/data/readme"), "/data/readme.tem");
}

// A split's private folder is looked for by its name (its journal then
// says whose it is), and of what it holds only the files under its set's
// names are the split's own: never a set-aside earlier file, the journal,
// or another set's file.
TEST(SplitNamesTest, StagingFoldersAndASetsOwnFilesAreToldApart)
{
    EXPECT_TRUE(IsStagingFolderName(".quorvel-split-Ab12Cd"));
    // Exactly six characters must follow the prefix: none, five and seven are refused, and so is a
    // name without the leading dot.
    for (const char* name :
         {".quorvel-split-", ".quorvel-split-Ab12C", ".quorvel-split-Ab12Cde", "quorvel-split-Ab12Cd", "movie.avi"})
        EXPECT_FALSE(IsStagingFolderName(name)) << name;
    for (const char* name :
         {"movie.avi.000", "movie.avi.32767", "movie.avi.tem", "movie.avi.sha256", "movie.avi.rec000"})
        EXPECT_TRUE(IsFileOfSet(name, "movie.avi")) << name;
    // Near misses: the split file itself, a number of fewer than three digits or with a sign,
    // anything added after a valid suffix, and a piece of another base name.
    for (const char* name : {"movie.avi", "movie.avi.00", "movie.avi.007.earlier", "movie.avi.x07", ".quorvel-journal",
                             "movie.avi.tem.earlier", "other.avi.000", "movie.avi.-01"})
        EXPECT_FALSE(IsFileOfSet(name, "movie.avi")) << name;
}

// The folder keeps its closing separator, so in every row folder and fileName joined give the path
// back. The recorded name has one value for both platforms.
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
    // This can differ from the line before on Linux: for /a\b/c\d.bin the file name there is
    // c\d.bin, while the recorded name is d.bin on either platform.
    EXPECT_EQ(RecordedFileName(GetParam().path), GetParam().recordedFileName);
}

// On Windows '\\' and a drive end a folder part as '/' does; on Linux they
// are bytes of a name. A recorded path is taken apart the same way on both,
// as it may come from either.
#if defined(_WIN32)
constexpr bool kWindows = true;
#else
// A constant instead of more #if blocks lets one table carry both results, with both of them
// compiled on every platform.
constexpr bool kWindows = false;
#endif

// Matched to the rows below by position alone. A row added, removed or moved there needs the same
// change here, or tests get the wrong name or read past the end of this array.
const char* const kPathPartsTestNames[] = {"LinuxPath", "BareName",  "WindowsPath",    "BackslashesInLinuxNames",
                                           "Root",      "DriveOnly", "MixedSeparators"};

INSTANTIATE_TEST_SUITE_P(Paths, PathPartsTest,
                         ::testing::Values(PathPartsCase{"/data/movie.avi", "/data/", "movie.avi", "movie.avi"},
                                           PathPartsCase{"movie.avi", "", "movie.avi", "movie.avi"},
                                           PathPartsCase{"C:\\data\\movie.avi", kWindows ? "C:\\data\\" : "",
                                                         kWindows ? "movie.avi" : "C:\\data\\movie.avi", "movie.avi"},
                                           PathPartsCase{"/a\\b/c\\d.bin", kWindows ? "/a\\b/c\\" : "/a\\b/",
                                                         kWindows ? "d.bin" : "c\\d.bin", "d.bin"},
                                           PathPartsCase{"/", "/", "", ""},
                                           PathPartsCase{"C:movie.avi", kWindows ? "C:" : "",
                                                         kWindows ? "movie.avi" : "C:movie.avi", "movie.avi"},
                                           PathPartsCase{"D:/sets\\x.000", kWindows ? "D:/sets\\" : "D:/",
                                                         kWindows ? "x.000" : "sets\\x.000", "x.000"}),
                         [](const auto& info) { return std::string(kPathPartsTestNames[info.index]); });

#if defined(_WIN32)
// Windows only: names its file systems would refuse or take for a device,
// refused before anything is written; limits counted in UTF-16 units.
struct WindowsNameCase {
    const char* name;
    std::string path;
    // Otherwise a part of the message expected, not the whole of it.
    const char* refusal;  // "" for a name Windows takes
};

void PrintTo(const WindowsNameCase& c, std::ostream* os) { *os << c.name; }

class WindowsNameTest : public ::testing::TestWithParam<WindowsNameCase> {};

TEST_P(WindowsNameTest, RefusesWhatWindowsWouldRefuse)
{
    const auto& c = GetParam();
    // An empty refusal marks a name that must pass. The function that answers and the one that
    // throws are both asked, so that they cannot drift apart.
    if (*c.refusal == '\0') {
        EXPECT_TRUE(NameWithinLimits(c.path));
        EXPECT_NO_THROW(RequireNameWithinLimits(c.path));
        return;
    }
    EXPECT_FALSE(NameWithinLimits(c.path));
    try {
        RequireNameWithinLimits(c.path);
        // Reached only if nothing was thrown. An exception of another type is not caught here and
        // fails the test as well.
        ADD_FAILURE() << "not refused";
    } catch (const Refusal& refusal) {
        EXPECT_NE(std::string(refusal.what()).find(c.refusal), std::string::npos) << refusal.what();
    }
}

std::string Repeated(const std::string& unit, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += unit;
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Names, WindowsNameTest,
    ::testing::Values(WindowsNameCase{"Plain", "C:\\data\\movie.avi.000", ""},
                      WindowsNameCase{"DevicePiece", "C:\\data\\aux.000", "for a device"},
                      WindowsNameCase{"DeviceAnyCase", "Con", "for a device"},
                      WindowsNameCase{"NumberedDevice", "d/LPT1.tem", "for a device"},
                      WindowsNameCase{"NotADevice", "console.000", ""},
                      WindowsNameCase{"TrailingDot", "movie.", "a dot or a space at the end"},
                      WindowsNameCase{"TrailingSpace", "movie ", "a dot or a space at the end"},
                      // Given in the system's own form, such a name is made as it stands,
                      // and the refusal says so.
                      WindowsNameCase{"DevicePieceSaysHowToHaveIt", "C:\\data\\aux.000",
                                      "for a device, and its own programs could not open the "
                                      "file; a path in the system's own form is taken as "
                                      "written: \\\\?\\C:\\data\\aux.000"},
                      WindowsNameCase{"DevicePieceInSystemForm", "\\\\?\\C:\\data\\aux.000", ""},
                      WindowsNameCase{"TrailingDotInSystemForm", "\\\\?\\C:\\data\\movie.", ""},
                      WindowsNameCase{"QuestionMarkInSystemForm", "\\\\?\\C:\\why?.000", "the character '?'"},
                      WindowsNameCase{"QuestionMark", "why?.000", "the character '?'"},
                      // 255 characters of two UTF-8 bytes each: 510 bytes, 255 units.
                      WindowsNameCase{"LongestInUnits", Repeated("\xc3\xa9", 255), ""},
                      WindowsNameCase{"OneUnitTooLong", Repeated("\xc3\xa9", 256), "over Windows' limit of 255"}),
    [](const auto& info) { return std::string(info.param.name); });

// Windows only: the path the system is given for a path of the user's.
// Every name reaches the file of that name on the disk: none is trimmed or
// taken for a device but a device's whole name, and the \\?\ form the
// core builds paths in (a folder of it ending in a separator, a name
// joined with '/') stays one path.
struct SystemPathCase {
    const char* name;
    std::string path;
    // "+name": that name in the working folder; "+\name": from the root of
    // the working folder's drive.
    std::wstring system;
};

void PrintTo(const SystemPathCase& c, std::ostream* os) { *os << c.name; }

class SystemPathTest : public ::testing::TestWithParam<SystemPathCase> {};

TEST_P(SystemPathTest, KeepsEveryNameAsWritten)
{
    std::wstring expected = GetParam().system;
    if (!expected.empty() && expected[0] == L'+') {
        const std::wstring here = std::filesystem::current_path().wstring();
        expected = L"\\\\?\\" + (expected[1] == L'\\' ? here.substr(0, 2) : here + L"\\") + expected.substr(1);
    }
    EXPECT_EQ(windows::SystemPath(GetParam().path), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SystemPathTest,
    ::testing::Values(
        SystemPathCase{"Absolute", "C:\\data\\movie.avi", L"\\\\?\\C:\\data\\movie.avi"},
        SystemPathCase{"Separators", "C:/data//sets/", L"\\\\?\\C:\\data\\sets"},
        SystemPathCase{"Dots", "C:\\data\\.\\old\\..\\movie.avi", L"\\\\?\\C:\\data\\movie.avi"},
        SystemPathCase{"NeverAboveTheRoot", "C:\\..\\..", L"\\\\?\\C:\\"},
        SystemPathCase{"DriveRoot", "c:/", L"\\\\?\\c:\\"},
        SystemPathCase{"TrailingDotKept", "C:\\data\\plain.bin.", L"\\\\?\\C:\\data\\plain.bin."},
        SystemPathCase{"TrailingSpaceKept", "C:\\data\\plain ", L"\\\\?\\C:\\data\\plain "},
        SystemPathCase{"DeviceNameWithAnExtensionIsAFile", "C:\\data\\aux.txt", L"\\\\?\\C:\\data\\aux.txt"},
        SystemPathCase{"DeviceName", "C:\\data\\NUL", L"\\\\.\\NUL"},
        SystemPathCase{"DeviceNameAlone", "com1", L"\\\\.\\com1"},
        SystemPathCase{"DeviceNameInSystemFormIsAFile", "\\\\?\\C:\\data\\NUL", L"\\\\?\\C:\\data\\NUL"},
        SystemPathCase{"SystemFormFolder", "\\\\?\\C:\\data\\", L"\\\\?\\C:\\data"},
        SystemPathCase{"SystemFormWithANameJoined", "\\\\?\\C:\\data\\set/.claim", L"\\\\?\\C:\\data\\set\\.claim"},
        SystemPathCase{"SystemFormDriveRoot", "\\\\?\\C:\\", L"\\\\?\\C:\\"},
        SystemPathCase{"Share", "\\\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
        SystemPathCase{"SystemFormShare", "\\\\?\\UNC\\server\\share\\x\\", L"\\\\?\\UNC\\server\\share\\x"},
        SystemPathCase{"Relative", "sets\\movie.avi.", L"+sets\\movie.avi."},
        SystemPathCase{"FromTheDrivesRoot", "\\sets\\x", L"+\\sets\\x"}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

}  // namespace
}  // namespace quorvel
