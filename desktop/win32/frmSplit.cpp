/*
 * Takes a path typed, dropped or browsed for, checks it, and runs the split service on it through
 * Start. SplitFile begins the run and OnRunEnded shows how it went; the two share report_, which
 * the run fills in between.
 */
#include "frmSplit.h"

#include "browse_folder.h"
#include "system_folders.h"
#include "typed_paths.h"
#include "wide.h"

namespace quorvel::win32 {

namespace design = desktop::design::split;

frmSplit::frmSplit(Program& program)
    : TaskWindow(program, design::frmSplit), CommonDialog1(program.services().newFileDialog())
{
    Label1 = AddLabel(kLabel1, design::Label1);
    txtSplit = AddPathBox(kTxtSplit, design::txtSplit);
    cmdPath = AddButton(kCmdPath, design::cmdPath);
    cmdSplit = AddButton(kCmdSplit, design::cmdSplit, true);
    for (HWND control : {txtSplit, cmdPath, cmdSplit}) HoldDuringRuns(control);
    AcceptDrops(txtSplit);
    Show();
}

void frmSplit::OnCommand(int id, int code, HWND)
{
    if (code != BN_CLICKED) return;
    if (id == kCmdPath) BrowseForFile();
    // Enter can arrive as IDOK instead of the button's own id, so both start the split.
    if (id == kCmdSplit || id == IDOK) SplitFile();
}

void frmSplit::BrowseForFile()
{
    CommonDialog1->Filter = design::kFileToSplit.filters;
    CommonDialog1->FilterIndex = design::kFileToSplit.index;
    const std::string box = TextOf(txtSplit);
    CommonDialog1->InitDir = desktop::FolderToOpen(box, WorkingFolder());
    // The file the box names, selected where it is; Cancel leaves the box.
    if (!box.empty()) CommonDialog1->FileName = desktop::FileToSelect(box, WorkingFolder());
    if (CommonDialog1->ShowOpen(hwnd())) SetText(txtSplit, CommonDialog1->FileName);
    SetFocus(txtSplit);
}

void frmSplit::SplitFile()
{
    using namespace desktop;
    const TypedPath meant = PathAsMeant(TextOf(txtSplit), PathBox::FileToSplit, HomeFolder(), WorkingFolder());
    if (!meant.problem.empty()) return ShowOutcome(meant.problem);
    WIN32_FILE_ATTRIBUTE_DATA file;
    // A folder, or a path whose attributes can't be read, skips only the size check; the split
    // still runs, and OnRunEnded shows what comes of it.
    if (GetFileAttributesExW(WideText(meant.path).c_str(), GetFileExInfoStandard, &file) &&
        !(file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // Widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1 and
        // low 5 give 4294967301.
        const std::uint64_t size = (static_cast<std::uint64_t>(file.nFileSizeHigh) << 32) | file.nFileSizeLow;
        if (const auto tooLarge = TooLargeToSplit(meant.path, size)) return ShowOutcome(*tooLarge);
    }
    // A new report for each run, so no figures carry over from an earlier one. The task holds its
    // own reference, which keeps the report alive for as long as it writes there.
    report_ = std::make_shared<Module1::SplitReport>();
    Start(Task::Split,
          [path = meant.path, report = report_, split = services().split](std::string& text, const Progress& progress) {
              return split(path, text, *report, progress);
          });
}

void frmSplit::OnRunEnded(bool done, const std::string& text)
{
    // The run's text is shown only on failure; a success is described from the report.
    ShowOutcome(done ? desktop::SplitDone(report_ ? *report_ : Module1::SplitReport{}) : text);
}

}  // namespace quorvel::win32
