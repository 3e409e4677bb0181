// Splits and glues from the windows: the core's own, through the window's
// thread and back, and runs held at a gate to show the progress dialog,
// Cancel, the questions while a run goes on and the repair offer.

#include "file_bytes.h"
#include "frmGlue.h"
#include "frmSplit.h"
#include "operations.h"
#include "outcome_words.h"
#include "progress_dialog.h"
#include "stand_ins.h"
#include "start_up.h"
#include "temp_dir.h"
#include "wide.h"

#include <gtest/gtest.h>

namespace quorvel::win32::testing {
namespace {

using desktop::Task;

// Drives the split and glue windows by sending them the messages a user's clicks would cause, then
// pumps the program until the run's end has come back to the window. Some tests let the core work
// on real files in a temporary folder. The others replace its calls with ones held at a Gate, so a
// test decides when a run reports, ends or is stopped. Both kinds read the result from the shared
// StandIns, which record messages, questions, timers and calls for attention. Those records last
// for a whole test, so a test that loops clears the ones it waits on before the next round.
class RunsTest : public ::testing::Test {
protected:
    StandIns standIns;
    support::TempDir folder;

    // A program whose split, glue and repair wait at `gate`.
    std::unique_ptr<Program> GatedProgram(std::shared_ptr<Gate> gate, std::vector<std::string> rebuilt = {})
    {
        Services services = standIns.services();
        // The gate is captured by shared pointer, so it lives as long as any job that may still be
        // waiting in it.
        services.split = [gate](const std::string&, std::string& text, Module1::SplitReport&,
                                const Progress& progress) { return gate->Pass(text, progress); };
        services.glue = [gate, rebuilt](const std::string&, const std::string&, std::string& text,
                                        Module1::GlueReport& report, const Progress& progress) {
            // Filled in before the gate, so the report names the rebuilt pieces however the run
            // ends.
            report.rebuilt = rebuilt;
            return gate->Pass(text, progress);
        };
        // The repair goes straight through without waiting at the gate. It captures the fixture to
        // count its calls, so the program must not outlive the test.
        services.repair = [this](const std::string&, std::string& text, const Progress&) {
            ++repairs;
            text = "x.bin.003 put back";
            return true;
        };
        return std::make_unique<Program>(GetModuleHandleW(nullptr), services);
    }

    // A split that runs at the gate, begun from the window.
    frmSplit& StartGatedSplit(Program& program)
    {
        frmSplit& split = program.Open<frmSplit>();
        SetText(split.txtSplit, folder / "x.bin");
        // SendMessageW returns only after the click has been handled, so the run has begun by the
        // time the caller gets the window back.
        SendMessageW(split.cmdSplit, BM_CLICK, 0, 0);
        return split;
    }

    int repairs = 0;
};

// Checks the smallest size that can be split, with the real core: the message must begin as
// expected and the folder must hold exactly the listed files.
TEST_F(RunsTest, SplitWindowSplitsWithTheCore)
{
    struct Case {
        std::size_t size;
        std::string says;
        std::set<std::string> left;
    };
    // The two sizes are one byte apart. 1,350,001 bytes is refused and leaves the folder as it
    // was; 1,350,002 gives two pieces, one recovery file, the checksum file and the template.
    const std::vector<Case> cases{{1'350'001, Module1::kTooSmall, {"x.bin"}},
                                  {1'350'002,
                                   Module1::kSplitDone,
                                   {"x.bin", "x.bin.000", "x.bin.001", "x.bin.rec000", "x.bin.sha256", "x.bin.tem"}}};
    for (const Case& row : cases) {
        // A folder for each row, so the listing cannot pick up files of the row before.
        support::TempDir here;
        support::WriteBytes(here / "x.bin", support::Pattern(row.size));
        Program program(GetModuleHandleW(nullptr), standIns.services());
        frmSplit& split = program.Open<frmSplit>();
        SetText(split.txtSplit, here / "x.bin");
        // The records are shared by all rows; with the last row's message still there, the wait
        // below would end at once.
        standIns.messages->shown.clear();
        SendMessageW(split.cmdSplit, BM_CLICK, 0, 0);
        ASSERT_TRUE(PumpUntil(program, [&] { return !standIns.messages->shown.empty(); }));
        // rfind from position 0 matches only at the start, so the message may go on with details
        // that are not compared.
        EXPECT_EQ(standIns.messages->shown[0].rfind(row.says, 0), 0u) << standIns.messages->shown[0];
        EXPECT_EQ(here.Listing(), row.left);
    }
}

TEST_F(RunsTest, GlueWindowGluesWhatWasSplitAndAsksBeforeReplacing)
{
    const support::Bytes original = support::Pattern(3'000'000);
    support::WriteBytes(folder / "x.bin", original);
    std::string failure;
    // The set is made by calling the core directly, so only the glue goes through a window.
    ASSERT_TRUE(Module1::SplitFile(folder / "x.bin", 0, failure, Module1::kPieceSize)) << failure;
    // Three bytes that differ from the original show whether the file was replaced.
    support::WriteBytes(folder / "copy.bin", support::Bytes{1, 2, 3});

    Program program(GetModuleHandleW(nullptr), standIns.services());
    frmGlue& glue = program.Open<frmGlue>();
    SetText(glue.txtTemp, folder / "x.bin.tem");
    SetText(glue.txtNew, folder / "copy.bin");
    // No, the default, leaves the file as it was and runs nothing.
    SendMessageW(glue.cmdGlue, BM_CLICK, 0, 0);
    Pump(program);
    ASSERT_EQ(standIns.messages->asked.size(), 1u);
    EXPECT_NE(standIns.messages->asked[0].find("already exists. Replace it?"), std::string::npos);
    EXPECT_FALSE(glue.Running());
    EXPECT_EQ(support::ReadBytes(folder / "copy.bin"), (support::Bytes{1, 2, 3}));

    // The answers were empty on the first click, which counts as No; this one lets the second
    // click through.
    standIns.messages->answers = {true};
    SendMessageW(glue.cmdGlue, BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil(program, [&] { return !standIns.messages->shown.empty(); }));
    EXPECT_EQ(standIns.messages->shown[0].rfind("Your File has been Glued", 0), 0u) << standIns.messages->shown[0];
    EXPECT_EQ(support::ReadBytes(folder / "copy.bin"), original);
}

TEST_F(RunsTest, ProgressDialogAfterTheDelayAndCancelStops)
{
    // The gate stays shut throughout, so the run can end only by being stopped.
    auto gate = std::make_shared<Gate>();
    auto program = GatedProgram(gate);
    frmSplit& split = StartGatedSplit(*program);
    EXPECT_TRUE(split.Running());
    // The window takes no input meanwhile.
    EXPECT_FALSE(IsWindowEnabled(split.cmdSplit));
    EXPECT_FALSE(IsWindowEnabled(split.txtSplit));
    EXPECT_EQ(split.progress(), nullptr);
    EXPECT_EQ(standIns.timers->Interval(split.hwnd(), TaskWindow::kProgressDelayTimer), 500u);

    // Without this wait the dialog could open before the job had reported its 1,000,000 of
    // 4,000,000 bytes, and the text checked below would not be there yet.
    gate->AwaitReport();
    SendMessageW(split.hwnd(), WM_TIMER, TaskWindow::kProgressDelayTimer, 0);
    ASSERT_NE(split.progress(), nullptr);
    EXPECT_TRUE(IsWindowVisible(split.progress()->hwnd()));
    EXPECT_EQ(GetWindow(split.progress()->hwnd(), GW_OWNER), split.hwnd());
    EXPECT_EQ(TextOf(split.progress()->hwnd()), "Quorvel");
    const std::string says = TextOf(split.progress()->lblText);
    EXPECT_EQ(says.rfind(desktop::RunningHeading(Task::Split), 0), 0u) << says;
    EXPECT_NE(says.find(desktop::PhaseText(Task::Split, Phase::Copying, 1'000'000, 4'000'000, std::nullopt)),
              std::string::npos)
        << says;

    // No answer is scripted, so a question here would count as No; the click has to stop the run
    // by itself. The gate sees the stop the next time it reports progress, which it does about
    // every 5 ms.
    SendMessageW(split.progress()->cmdCancel, BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil(*program, [&] { return !split.Running(); }));
    EXPECT_TRUE(gate->Stopped());
    EXPECT_EQ(split.progress(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(split.cmdSplit));
    ASSERT_EQ(standIns.messages->shown.size(), 1u);
    // The text the gate gives back for a stopped run reaches the user unchanged, in a single
    // message.
    EXPECT_EQ(standIns.messages->shown[0], "stopped");
}

struct CloseCase {
    const char* name;
    bool yes;
    // The run ends while the question is open.
    bool endsMeanwhile;
    // Whether the split window still exists once the run has ended or the window has closed.
    bool windowStays;
    // Whether the run's result was shown in a message box.
    bool outcomeShown;
};

// GoogleTest finds this by the argument's type and prints the row's name instead of its raw bytes.
void PrintTo(const CloseCase& row, std::ostream* out) { *out << row.name; }

class CloseDuringRunTest : public RunsTest, public ::testing::WithParamInterface<CloseCase> {};

// Closes the window during a run and follows the three ways on: No, Yes, and a run that ends
// before the question is answered.
TEST_P(CloseDuringRunTest, AsksAndOnlyYesOrTheRunsEndCloses)
{
    const CloseCase& row = GetParam();
    auto gate = std::make_shared<Gate>();
    auto program = GatedProgram(gate);
    frmSplit& split = StartGatedSplit(*program);
    // Kept apart from the window object, which may be gone after WM_CLOSE; IsWindow can still be
    // asked about the handle.
    const HWND window = split.hwnd();
    standIns.messages->answers = {row.yes};
    if (row.endsMeanwhile)
        standIns.messages->whileAsking = [&] {
            // Runs inside the question: the gate opens and messages are pumped until the window
            // takes the question back. The box then returns false without using the scripted
            // answer, and the window is still expected to close.
            gate->Open(true);
            PumpUntil(*program, [&] { return standIns.messages->takenBack; });
        };
    SendMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_EQ(standIns.messages->asked.size(), 1u);
    EXPECT_EQ(standIns.messages->asked[0], desktop::CloseQuestion(Task::Split));
    // After No the run goes on, so it has to be let through to its end. After Yes the gate stays
    // shut, and only a stop can end the run.
    if (!row.endsMeanwhile && !row.yes) gate->Open(true);
    // The handle is tested first, so Running is not called on a window that has been destroyed.
    ASSERT_TRUE(PumpUntil(*program, [&] { return !IsWindow(window) || !split.Running(); }));
    EXPECT_EQ(IsWindow(window) != FALSE, row.windowStays);
    EXPECT_EQ(!standIns.messages->shown.empty(), row.outcomeShown);
    if (row.yes && !row.endsMeanwhile) {
        EXPECT_TRUE(gate->Stopped());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, CloseDuringRunTest,
                         ::testing::Values(CloseCase{"no_lets_it_run", false, false, true, true},
                                           CloseCase{"yes_stops_and_closes", true, false, false, false},
                                           CloseCase{"run_ends_meanwhile", false, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl+W as the keyboard sends it, with Ctrl held.
void CtrlW(Program& program, HWND focused)
{
    // The table holds one byte for each of the 256 virtual keys; the high bit, 0x80, means the key
    // is down.
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    MSG message{focused, WM_KEYDOWN, 'W', 1, 0, {}};
    // Goes through Deliver as the program's loop would do it; a message sent straight to the
    // control would pass that step by.
    program.Deliver(message);
    // Ctrl is let go again, or it would stay down for whatever this thread handles next.
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    Pump(program);
}

TEST_F(RunsTest, CtrlWClosesAndDuringARunAsksFirstAlsoOnTheProgressDialog)
{
    auto gate = std::make_shared<Gate>();
    auto program = GatedProgram(gate);
    frmSplit& split = StartGatedSplit(*program);
    const HWND window = split.hwnd();
    gate->AwaitReport();
    SendMessageW(window, WM_TIMER, TaskWindow::kProgressDelayTimer, 0);
    ASSERT_NE(split.progress(), nullptr);
    // The focus is in the dialog, yet the question is the one for closing the split window. With
    // no answer scripted it counts as No, so the window stays.
    CtrlW(*program, split.progress()->cmdCancel);
    ASSERT_EQ(standIns.messages->asked.size(), 1u);
    EXPECT_EQ(standIns.messages->asked[0], desktop::CloseQuestion(Task::Split));
    EXPECT_TRUE(IsWindow(window));
    gate->Open(true);
    ASSERT_TRUE(PumpUntil(*program, [&] { return !split.Running(); }));
    // With no run going on, the same keys close the window, and as it was the last one the program
    // ends.
    CtrlW(*program, split.txtSplit);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(program->Ended());
}

struct AttentionCase {
    const char* name;
    std::int64_t lastedMs;
    bool userElsewhere;
    bool called;
};

void PrintTo(const AttentionCase& row, std::ostream* out) { *out << row.name; }

class AttentionTest : public RunsTest, public ::testing::WithParamInterface<AttentionCase> {};

// As a desktop notification does on Linux, the task bar button flashes for
// a long run that ended while the user was in another program.
TEST_P(AttentionTest, LongRunEndingElsewhereCallsTheUserBack)
{
    const AttentionCase& row = GetParam();
    auto gate = std::make_shared<Gate>();
    auto program = GatedProgram(gate);
    frmSplit& split = StartGatedSplit(*program);
    // The user's window, as the system would say: the split window, or
    // one of another program's.
    const HWND elsewhere = CreateWindowExW(0, L"STATIC", L"another program", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                           GetModuleHandleW(nullptr), nullptr);
    *standIns.foreground = [&] { return row.userElsewhere ? elsewhere : split.hwnd(); };
    *standIns.nowMs += row.lastedMs;
    // The clock and the user's window are set before the gate opens, so the run's end finds both
    // in place.
    gate->Open(true);
    ASSERT_TRUE(PumpUntil(*program, [&] { return !split.Running(); }));
    EXPECT_EQ(!standIns.attention->empty(), row.called);
    // The result is shown in each case; the call for attention comes on top of it.
    EXPECT_EQ(standIns.messages->shown.size(), 1u);
    DestroyWindow(elsewhere);
}

// The limit lies between 10,000 and 10,001 ms: exactly ten seconds does not call. A run of 60,000
// ms does not either when the user is already in the split window.
INSTANTIATE_TEST_SUITE_P(Runs, AttentionTest,
                         ::testing::Values(AttentionCase{"long_elsewhere", 10'001, true, true},
                                           AttentionCase{"long_in_view", 60'000, false, false},
                                           AttentionCase{"short_elsewhere", 10'000, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunsTest, EscapeOnTheProgressDialogAsksOnlyToStop)
{
    auto gate = std::make_shared<Gate>();
    auto program = GatedProgram(gate);
    frmSplit& split = StartGatedSplit(*program);
    SendMessageW(split.hwnd(), WM_TIMER, TaskWindow::kProgressDelayTimer, 0);
    ASSERT_NE(split.progress(), nullptr);
    standIns.messages->answers = {true};
    // IDCANCEL is the command Windows' dialog keyboard handling sends for Escape.
    SendMessageW(split.progress()->hwnd(), WM_COMMAND, IDCANCEL, 0);
    ASSERT_EQ(standIns.messages->asked.size(), 1u);
    // The question is about stopping, not closing, so after Yes the run ends and the split window
    // stays open.
    EXPECT_EQ(standIns.messages->asked[0], desktop::StopQuestion(Task::Split));
    ASSERT_TRUE(PumpUntil(*program, [&] { return !split.Running(); }));
    EXPECT_TRUE(gate->Stopped());
    EXPECT_TRUE(IsWindow(split.hwnd()));
    EXPECT_EQ(standIns.messages->shown.size(), 1u);
}

TEST_F(RunsTest, GlueThatRebuiltOffersTheRepair)
{
    for (const bool accept : {true, false}) {
        auto gate = std::make_shared<Gate>();
        // Opened before the run starts, so the glue passes at once and succeeds without reporting
        // progress.
        gate->Open(true);
        auto program = GatedProgram(gate, {"x.bin.003"});
        frmGlue& glue = program->Open<frmGlue>();
        SetText(glue.txtTemp, folder / "x.bin.tem");
        SetText(glue.txtNew, folder / "new.bin");
        standIns.messages->offers.clear();
        standIns.messages->shown.clear();
        standIns.messages->answers = {accept};
        repairs = 0;
        SendMessageW(glue.cmdGlue, BM_CLICK, 0, 0);
        ASSERT_TRUE(PumpUntil(*program, [&] { return !standIns.messages->offers.empty(); }));
        EXPECT_EQ(standIns.messages->offers[0], desktop::kRepairAction);
        // The questions are not cleared between rounds, so the latest one is read from the end of
        // the list.
        EXPECT_NE(standIns.messages->asked.back().find("Repair the set now?"), std::string::npos);
        if (accept) {
            ASSERT_TRUE(PumpUntil(*program, [&] { return !standIns.messages->shown.empty(); }));
            EXPECT_EQ(repairs, 1);
            EXPECT_NE(standIns.messages->shown[0].find("x.bin.003 put back"), std::string::npos);
        } else {
            // Delivers what is waiting, so a repair begun in spite of the No would have its chance
            // to show.
            Pump(*program);
            EXPECT_EQ(repairs, 0);
            EXPECT_FALSE(glue.Running());
        }
    }
}

TEST_F(RunsTest, StartOpensTheWindowForTheFileGiven)
{
    const support::Bytes original = support::Pattern(1'400'000);
    support::WriteBytes(folder / "m.avi", original);
    std::string failure;
    ASSERT_TRUE(Module1::SplitFile(folder / "m.avi", 0, failure, Module1::kPieceSize)) << failure;
    // The template and a recovery file both lead to the glue window. Its first box takes the path
    // just as given, and the second the name the set was split from.
    for (const std::string& given : {folder / "m.avi.tem", folder / "m.avi.rec000"}) {
        Program program(GetModuleHandleW(nullptr), standIns.services());
        OpenFirstWindow(program, desktop::ParseStartArguments({given}));
        frmGlue* glue = Find<frmGlue>(program);
        ASSERT_NE(glue, nullptr) << given;
        EXPECT_EQ(TextOf(glue->txtTemp), given);
        EXPECT_EQ(TextOf(glue->txtNew), folder / "m.avi");
    }
    Program program(GetModuleHandleW(nullptr), standIns.services());
    // The original file opens the split window even though its set lies beside it; the box is
    // filled, but no run starts.
    OpenFirstWindow(program, desktop::ParseStartArguments({folder / "m.avi"}));
    frmSplit* split = Find<frmSplit>(program);
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(TextOf(split->txtSplit), folder / "m.avi");
    EXPECT_FALSE(split->Running());
}

}  // namespace
}  // namespace quorvel::win32::testing
