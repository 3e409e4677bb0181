// The four windows built in this process and driven through messages:
// their design, the flow from one to the next, access keys, Browse.

#include "file_bytes.h"
#include "frmGlue.h"
#include "frmQuorvel.h"
#include "frmSplash.h"
#include "frmSplit.h"
#include "stand_ins.h"
#include "temp_dir.h"
#include "wide.h"
#include "window_design.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>

#include <filesystem>
#include <functional>

namespace quorvel::win32::testing {
namespace {

namespace design = desktop::design;

class WindowsTest : public ::testing::Test {
protected:
    // Must stay above the program, which is built from these services; members are initialised in
    // the order they are declared.
    StandIns standIns;
    Program program{GetModuleHandleW(nullptr), standIns.services()};

    // A key with Alt, as the keyboard sends it to the focused control.
    void AltKey(HWND window, wchar_t key)
    {
        // With no focus in this thread the key goes to the window itself.
        HWND focused = GetFocus();
        // Bit 29 of the last parameter says that Alt was down when the key was pressed.
        MSG message{focused ? focused : window, WM_SYSCHAR, key, 1 << 29, 0, {}};
        program.Deliver(message);
        Pump(program);
    }
};

// One window with the size, caption and kind of frame it should have; the design's measures are in
// twips.
struct DesignCase {
    const char* name;
    std::function<HWND(Program&)> open;
    design::Window window;
    bool caption;
};

void PrintTo(const DesignCase& row, std::ostream* out) { *out << row.name; }

class DesignTest : public WindowsTest, public ::testing::WithParamInterface<DesignCase> {};

// At 96 dpi a pixel is 15 twips; the splash has no title bar at all, and
// none of the windows can be maximised or resized.
TEST_P(DesignTest, ClientAreaAsDesignedWithoutMaximise)
{
    const HWND window = GetParam().open(program);
    ASSERT_TRUE(IsWindowVisible(window));
    // The size is worked out for the DPI the window really has, so the test does not depend on the
    // monitor's scaling.
    const UINT dpi = GetDpiForWindow(window);
    const SIZE client = ClientSize(window);
    // There are 1440 twips to an inch: 3000 twips at 96 dpi are 3000 * 96 / 1440 = 200 pixels.
    EXPECT_EQ(client.cx, MulDiv(GetParam().window.width, static_cast<int>(dpi), 1440));
    EXPECT_EQ(client.cy, MulDiv(GetParam().window.height, static_cast<int>(dpi), 1440));
    const auto style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    // WS_CAPTION is made of two bits, one of which is WS_BORDER, so both are compared; a plain
    // test would take a mere border for a title bar.
    EXPECT_EQ((style & WS_CAPTION) == WS_CAPTION, GetParam().caption);
    EXPECT_EQ(TextOf(window), GetParam().window.caption);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, DesignTest,
    ::testing::Values(
        DesignCase{"splash", [](Program& p) { return p.Open<frmSplash>().hwnd(); }, design::splash::frmSplash, false},
        DesignCase{"choice", [](Program& p) { return p.Open<frmQuorvel>().hwnd(); }, design::choice::frmQuorvel, true},
        DesignCase{"split", [](Program& p) { return p.Open<frmSplit>().hwnd(); }, design::split::frmSplit, true},
        DesignCase{"glue", [](Program& p) { return p.Open<frmGlue>().hwnd(); }, design::glue::frmGlue, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsTest, SplashGivesWayToTheChoiceAfterItsSecond)
{
    frmSplash& splash = program.Open<frmSplash>();
    EXPECT_EQ(standIns.timers->Interval(splash.hwnd(), frmSplash::kTimer1), 1000u);
    EXPECT_EQ(Find<frmQuorvel>(program), nullptr);
    // Stands for the second having passed. The splash is gone afterwards, so its reference is not
    // used again.
    SendMessageW(splash.hwnd(), WM_TIMER, frmSplash::kTimer1, 0);
    Pump(program);
    EXPECT_EQ(Find<frmSplash>(program), nullptr);
    ASSERT_NE(Find<frmQuorvel>(program), nullptr);
    EXPECT_EQ(program.windows().size(), 1u);
}

TEST_F(WindowsTest, SplashClicksOpenTheChoiceExceptOnLabel1AndLabel2)
{
    // Pointers to members name the controls without a window, as each round opens a new splash and
    // takes its own handle from it.
    const std::vector<std::pair<HWND frmSplash::*, bool>> clicks{
        {&frmSplash::lblProduct, true},        {&frmSplash::lblClick, true},     {&frmSplash::Image1, true},
        {&frmSplash::lblVersion, true},        {&frmSplash::lblCopyright, true}, {&frmSplash::lblCompany, true},
        {&frmSplash::lblCompanyProduct, true}, {&frmSplash::Label1, false},      {&frmSplash::Label2, false}};
    for (const auto& [control, opens] : clicks) {
        frmSplash& splash = program.Open<frmSplash>();
        // Copied out first, since the click may destroy the splash that holds it.
        HWND clicked = splash.*control;
        // A whole click, press and release, two pixels inside the control.
        SendMessageW(clicked, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        SendMessageW(clicked, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        Pump(program);
        EXPECT_EQ(Find<frmQuorvel>(program) != nullptr, opens) << TextOf(clicked);
        EXPECT_EQ(Find<frmSplash>(program) == nullptr, opens) << TextOf(clicked);
        while (!program.windows().empty()) DestroyWindow(program.windows().back()->hwnd());
        // Each round has to begin with no window open, or Find would see one left by the round
        // before.
        Pump(program);
    }
}

// Only the release is sent, at 3000 by 2900 twips, which at 96 dpi is the pixel 200, 193.
TEST_F(WindowsTest, SplashClickOnItsFrameOpensTheChoice)
{
    frmSplash& splash = program.Open<frmSplash>();
    // Inside the frame, away from every label and the picture.
    SendMessageW(splash.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(MulDiv(3000, 96, 1440), MulDiv(2900, 96, 1440)));
    Pump(program);
    EXPECT_NE(Find<frmQuorvel>(program), nullptr);
}

TEST_F(WindowsTest, KeyOnTheSplashEndsTheProgramWithNoOtherWindow)
{
    frmSplash& splash = program.Open<frmSplash>();
    // Any window left or opened after the key would keep the list from being empty, so the check
    // below also rules out the choice.
    SendMessageW(splash.hwnd(), WM_CHAR, 'x', 1);
    Pump(program);
    EXPECT_TRUE(program.windows().empty());
    EXPECT_TRUE(program.Ended());
}

TEST_F(WindowsTest, ChoiceOpensTheWindowChosenAndCloses)
{
    for (const bool split : {true, false}) {
        frmQuorvel& choice = program.Open<frmQuorvel>();
        // The choice closes as it opens the next window, so its reference is not touched after
        // this.
        SendMessageW(split ? choice.cmdSplit : choice.cmdGlue, BM_CLICK, 0, 0);
        Pump(program);
        EXPECT_EQ(Find<frmQuorvel>(program), nullptr);
        ASSERT_EQ(program.windows().size(), 1u);
        EXPECT_EQ(Find<frmSplit>(program) != nullptr, split);
        EXPECT_EQ(Find<frmGlue>(program) != nullptr, !split);
        // Closes the window just opened, so the next round counts one window again.
        DestroyWindow(program.windows().back()->hwnd());
        Pump(program);
    }
    EXPECT_TRUE(program.Ended());
}

TEST_F(WindowsTest, ChoiceAccessKeys)
{
    frmQuorvel& choice = program.Open<frmQuorvel>();
    AltKey(choice.hwnd(), L'g');
    EXPECT_NE(Find<frmGlue>(program), nullptr);
    // The glue window from the first key is still open, so the checks look for a kind of window
    // and not for a number.
    frmQuorvel& again = program.Open<frmQuorvel>();
    AltKey(again.hwnd(), L's');
    EXPECT_NE(Find<frmSplit>(program), nullptr);
}

// Alt and a label's key reaches the box after it; a button's presses it.
TEST_F(WindowsTest, SplitAndGlueAccessKeys)
{
    frmSplit& split = program.Open<frmSplit>();
    // The focus starts on a button, so finding it in the box afterwards shows that the key moved
    // it.
    SetFocus(split.cmdSplit);
    AltKey(split.hwnd(), L'e');
    EXPECT_EQ(GetFocus(), split.txtSplit);
    // No answer is scripted, so the dialog counts as cancelled and the path box stays empty for
    // the next key.
    AltKey(split.hwnd(), L'b');
    ASSERT_EQ(standIns.dialogs->calls.size(), 1u);
    EXPECT_FALSE(standIns.dialogs->calls[0].save);
    AltKey(split.hwnd(), L'q');
    ASSERT_EQ(standIns.messages->shown.size(), 1u);  // the empty box, said
    EXPECT_EQ(standIns.messages->shown[0].rfind("Enter the path of the file to split", 0), 0u);

    frmGlue& glue = program.Open<frmGlue>();
    SetFocus(glue.cmdGlue);
    AltKey(glue.hwnd(), L't');
    EXPECT_EQ(GetFocus(), glue.txtTemp);
    AltKey(glue.hwnd(), L'n');
    EXPECT_EQ(GetFocus(), glue.txtNew);
    AltKey(glue.hwnd(), L'b');
    // The two Browse buttons have keys of their own: B asks for the template with an open dialog,
    // R for the new file with a save dialog.
    AltKey(glue.hwnd(), L'r');
    // The records run on from the split window: call 0 was its Browse, 1 and 2 are the glue
    // window's.
    ASSERT_EQ(standIns.dialogs->calls.size(), 3u);
    EXPECT_EQ(standIns.dialogs->calls[1].filter, design::glue::kTemplate.filters);
    EXPECT_TRUE(standIns.dialogs->calls[2].save);
    // The boxes are still empty, so the glue only adds a second message to the split window's one.
    AltKey(glue.hwnd(), L'g');
    EXPECT_EQ(standIns.messages->shown.size(), 2u);
}

TEST_F(WindowsTest, SplitBrowseFillsTheBoxAndCancelLeavesIt)
{
    support::TempDir folder;
    const std::string file = folder / "movie.avi";
    support::WriteBytes(file, support::Bytes(10));
    frmSplit& split = program.Open<frmSplit>();
    SetText(split.txtSplit, file);
    // The dialog takes these in order: the first click is cancelled, the second chooses a file.
    standIns.dialogs->answers = {std::nullopt, std::string("C:\\data\\chosen.bin")};
    SendMessageW(split.cmdPath, BM_CLICK, 0, 0);
    EXPECT_EQ(TextOf(split.txtSplit), file);
    SendMessageW(split.cmdPath, BM_CLICK, 0, 0);
    EXPECT_EQ(TextOf(split.txtSplit), "C:\\data\\chosen.bin");
    // The first call is the one to look at, as the box still held the real file when it was made.
    const DialogScript::Call& first = standIns.dialogs->calls.at(0);
    EXPECT_EQ(first.filter, "All Files (*.*)|*.*|");
    EXPECT_EQ(first.filterIndex, 2);
    // Opened where the box points, with its file selected.
    EXPECT_EQ(std::filesystem::path(first.initDir), std::filesystem::path(file).parent_path());
    // Compared as paths, so it does not matter how the separators are written.
    EXPECT_EQ(std::filesystem::path(first.fileName), std::filesystem::path(file));
}

TEST_F(WindowsTest, GlueTimerTakesTheTemplateSuffixOffTheNewFile)
{
    frmGlue& glue = program.Open<frmGlue>();
    EXPECT_EQ(standIns.timers->Interval(glue.hwnd(), frmGlue::kTimer1), 100u);
    // One tick takes off repeated suffixes, so x.Tem.tem becomes x in one go. The spelling .TEM is
    // left alone, and so is .tem inside a folder's name, as in my.temporary.
    const std::vector<std::pair<std::string, std::string>> ticks{{"C:\\out\\movie.avi.tem", "C:\\out\\movie.avi"},
                                                                 {"C:\\out\\x.Tem.tem", "C:\\out\\x"},
                                                                 {"C:\\out\\x.TEM", "C:\\out\\x.TEM"},
                                                                 {"C:\\my.temporary\\x", "C:\\my.temporary\\x"}};
    for (const auto& [typed, left] : ticks) {
        SetText(glue.txtNew, typed);
        SendMessageW(glue.hwnd(), WM_TIMER, frmGlue::kTimer1, 0);
        EXPECT_EQ(TextOf(glue.txtNew), left) << typed;
    }
}

TEST_F(WindowsTest, GlueFilledFromAFileOfASet)
{
    frmGlue& glue = program.Open<frmGlue>();
    // Here .TEM does come off, unlike on the timer's tick. The timer does not fire in this test,
    // so the shorter name comes from this call alone.
    glue.FillFromTemplate("C:\\sets\\movie.avi.TEM");
    EXPECT_EQ(TextOf(glue.txtTemp), "C:\\sets\\movie.avi.TEM");
    EXPECT_EQ(TextOf(glue.txtNew), "C:\\sets\\movie.avi");
}

// What Explorer sends when a file is dropped at `at`, in the window's
// client coordinates.
HDROP DropOf(const std::wstring& file, POINT at)
{
    // Room for the name and two closing nulls, one for the name and one for the list. GHND clears
    // the memory, so the second is there without being written.
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + (file.size() + 2) * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // The offset from the start of the block to the names, which follow the header directly.
    drop->pFiles = sizeof(DROPFILES);
    drop->pt = at;
    drop->fWide = TRUE;
    // Copies the name with its own null; the header's size is added in bytes, hence the cast to
    // char.
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), file.c_str(), (file.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    // By the system's convention the window that gets WM_DROPFILES releases the block with
    // DragFinish, so each message needs a new one.
    return static_cast<HDROP>(memory);
}

POINT CentreIn(HWND window, HWND control)
{
    RECT place;
    GetWindowRect(control, &place);
    // Turns screen coordinates into the window's own; the rectangle is passed as its two corner
    // points.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
    return {(place.left + place.right) / 2, (place.top + place.bottom) / 2};
}

TEST_F(WindowsTest, AFileDroppedOnAPathBoxPutsItsPathThere)
{
    frmGlue& glue = program.Open<frmGlue>();
    // The message goes to the window, not to the box; the point inside it alone says which box was
    // meant.
    const auto drop = [&](const wchar_t* file, HWND on) {
        SendMessageW(glue.hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(file, CentreIn(glue.hwnd(), on))), 0);
    };
    // The template's box takes the path as it is, suffix included, and the new file's box is not
    // filled along with it.
    drop(L"C:\\sets\\x.bin.tem", glue.txtTemp);
    EXPECT_EQ(TextOf(glue.txtTemp), "C:\\sets\\x.bin.tem");
    EXPECT_EQ(TextOf(glue.txtNew), "");
    // The new file's box takes the name of the file the set was split from.
    drop(L"C:\\sets\\x.bin.tem", glue.txtNew);
    EXPECT_EQ(TextOf(glue.txtNew), "C:\\sets\\x.bin");
    // Beside the boxes, a drop changes nothing.
    drop(L"C:\\other.bin", glue.cmdGlue);
    EXPECT_EQ(TextOf(glue.txtTemp), "C:\\sets\\x.bin.tem");
    EXPECT_EQ(TextOf(glue.txtNew), "C:\\sets\\x.bin");

    frmSplit& split = program.Open<frmSplit>();
    SendMessageW(split.hwnd(), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(DropOf(L"C:\\data\\movie.avi", CentreIn(split.hwnd(), split.txtSplit))), 0);
    EXPECT_EQ(TextOf(split.txtSplit), "C:\\data\\movie.avi");
}

// Moved to a monitor at 150 %, a window is laid out again there: every
// control in twips at the new DPI, its text too, not stretched. (Its frame
// is the system's: under wine a window told of a new DPI keeps the old
// title bar, so the client area is not compared here.)
TEST_F(WindowsTest, LaidOutAgainAtANewMonitorsDpi)
{
    frmGlue& glue = program.Open<frmGlue>();
    RECT suggested;
    // The window's present rectangle serves as the suggested one, so any change in the controls
    // comes from the new DPI and not from a new window size.
    GetWindowRect(glue.hwnd(), &suggested);
    // Both halves of the first parameter carry the DPI, one for each axis; 144 is 96 * 1.5.
    SendMessageW(glue.hwnd(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RECT box;
    GetWindowRect(glue.txtNew, &box);
    MapWindowPoints(nullptr, glue.hwnd(), reinterpret_cast<POINT*>(&box), 2);
    const design::Twips& place = design::glue::txtNew.place;
    // At 144 dpi ten twips make one pixel, as 1440 / 144 = 10.
    EXPECT_EQ(box.left, MulDiv(place.left, 144, 1440));
    EXPECT_EQ(box.top, MulDiv(place.top, 144, 1440));
    // Width and height are compared by themselves, so an edge in the right place cannot hide a box
    // of the wrong size.
    EXPECT_EQ(box.right - box.left, MulDiv(place.width, 144, 1440));
    EXPECT_EQ(box.bottom - box.top, MulDiv(place.height, 144, 1440));
    // The text grows with it.
    const auto font = reinterpret_cast<HFONT>(SendMessageW(glue.txtNew, WM_GETFONT, 0, 0));
    LOGFONTW described{};
    GetObjectW(font, sizeof described, &described);
    // 8.25 * 144 / 72 is 16.5, rounded to 17. The minus sign tells Windows that it is the height
    // of the characters, not of the whole line cell.
    EXPECT_EQ(described.lfHeight, -17);  // 8.25 points at 144 dpi
}

}  // namespace
}  // namespace quorvel::win32::testing
