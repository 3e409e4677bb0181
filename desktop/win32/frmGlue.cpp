#include "frmGlue.h"

#include "browse_folder.h"
#include "file_names.h"
#include "outcome_text.h"
#include "replace_text.h"
#include "system_folders.h"
#include "typed_paths.h"
#include "wide.h"

namespace quorvel::win32 {

namespace design = desktop::design::glue;
using namespace desktop;

frmGlue::frmGlue(Program& program)
    : TaskWindow(program, design::frmGlue), CommonDialog1(program.services().newFileDialog())
{
    Label1 = AddLabel(kLabel1, design::Label1);
    txtTemp = AddPathBox(kTxtTemp, design::txtTemp);
    cmdpath = AddButton(kCmdpath, design::cmdpath);
    Label2 = AddLabel(kLabel2, design::Label2);
    txtNew = AddPathBox(kTxtNew, design::txtNew);
    cmdNew = AddButton(kCmdNew, design::cmdNew);
    cmdGlue = AddButton(kCmdGlue, design::cmdGlue, true);
    for (HWND control : {txtTemp, cmdpath, txtNew, cmdNew, cmdGlue}) HoldDuringRuns(control);
    AcceptDrops(txtTemp);
    // A file of a set dropped here leaves the name of the file it was split
    // from.
    AcceptDrops(txtNew, NewFileNameFor);
    Show();
    services().timers->Start(hwnd(), kTimer1, desktop::design::kSuffixTimerMs);
}

frmGlue::~frmGlue() = default;

void frmGlue::FillFromTemplate(const std::string& templatePath)
{
    SetText(txtTemp, templatePath);
    SetText(txtNew, NewFileNameFor(templatePath));
}

void frmGlue::OnCommand(int id, int code, HWND)
{
    if (code != BN_CLICKED) return;
    if (id == kCmdpath) BrowseForTemplate();
    if (id == kCmdNew) BrowseForNewFile();
    if (id == kCmdGlue || id == IDOK) GlueFiles();
}

void frmGlue::OnTimer(UINT_PTR id)
{
    if (id == kTimer1) StripTemplateSuffix();
    TaskWindow::OnTimer(id);
}

void frmGlue::StripTemplateSuffix()
{
    const std::string box = TextOf(txtNew);
    const std::string stripped = WithoutTypedTemplateSuffix(box);
    // Rewriting an unchanged box would move the cursor under the typing.
    if (stripped == box) return;
    DWORD start = 0, end = 0;
    SendMessageW(txtNew, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    SetText(txtNew, stripped);
    const auto length = static_cast<DWORD>(GetWindowTextLengthW(txtNew));
    SendMessageW(txtNew, EM_SETSEL, std::min(start, length), std::min(end, length));
}

void frmGlue::BrowseForTemplate()
{
    CommonDialog1->Filter = design::kTemplate.filters;
    CommonDialog1->FilterIndex = design::kTemplate.index;
    const std::string box = TextOf(txtTemp);
    CommonDialog1->InitDir = FolderToOpen(box, WorkingFolder());
    // The file the box names, selected where it is; Cancel leaves the box.
    CommonDialog1->FileName = FileToSelect(box, WorkingFolder());
    if (CommonDialog1->ShowOpen(hwnd())) SetText(txtTemp, CommonDialog1->FileName);
    SetFocus(txtTemp);
}

void frmGlue::BrowseForNewFile()
{
    CommonDialog1->Filter = design::kNewFile.filters;
    CommonDialog1->FilterIndex = design::kNewFile.index;
    // The new file's name in its folder, never the template.
    const std::string proposed = ProposedNewFile(TextOf(txtNew), TextOf(txtTemp), WorkingFolder());
    CommonDialog1->InitDir = FolderToOpen(proposed, WorkingFolder());
    CommonDialog1->FileName = proposed;
    if (CommonDialog1->ShowSave(hwnd())) SetText(txtNew, NewFileChosen(CommonDialog1->FileName, TextOf(txtTemp)));
    SetFocus(txtNew);
}

void frmGlue::GlueFiles()
{
    const TypedPath templatePath = PathAsMeant(TextOf(txtTemp), PathBox::Template, HomeFolder(), WorkingFolder());
    const TypedPath outputPath = PathAsMeant(TextOf(txtNew), PathBox::NewFile, HomeFolder(), WorkingFolder());
    for (const TypedPath* meant : {&templatePath, &outputPath})
        if (!meant->problem.empty()) return ShowOutcome(meant->problem);
    // A file there may be the user's own (the original, edited since the
    // split): as a save dialog does, ask before writing over it.
    if (AsksBeforeReplacing(outputPath.path) && !services().messages->Ask(hwnd(), ReplaceQuestion(outputPath.path)))
        return;
    StartGlue(templatePath.path, outputPath.path);
}

void frmGlue::StartGlue(const std::string& templatePath, const std::string& outputPath)
{
    gluedTemplate_ = templatePath;
    report_ = std::make_shared<Module1::GlueReport>();
    repairing_ = false;
    Start(Task::Glue, [templatePath, outputPath, report = report_, glue = services().glue](std::string& text,
                                                                                           const Progress& progress) {
        return glue(templatePath, outputPath, text, *report, progress);
    });
}

void frmGlue::StartRepair(const std::string& templatePath)
{
    if (!services().repair) return;
    repairing_ = true;
    Start(Task::Repair, [templatePath, repair = services().repair](std::string& text, const Progress& progress) {
        return repair(templatePath, text, progress);
    });
}

void frmGlue::OnRunEnded(bool done, const std::string& text)
{
    if (repairing_) {
        repairing_ = false;
        // On success the text is what was put back, a line each.
        return ShowOutcome(done ? RepairDone(text) : text);
    }
    const Module1::GlueReport report = report_ ? *report_ : Module1::GlueReport{};
    if (!done || !OffersRepair(report)) return ShowOutcome(done ? GlueDone(report) : GlueFailed(report, text));
    // The glue is done; the set is not whole, and a later loss would find
    // its recovery data spent. The repair runs from the answer, if wanted.
    if (services().messages->Offer(hwnd(), OutcomeShown(GlueDone(report), kRepairOffer), kRepairAction))
        StartRepair(gluedTemplate_);
}

}  // namespace quorvel::win32
