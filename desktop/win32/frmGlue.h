#pragma once
// The glue window: the template's path (or a file of the set standing in
// for it), the new file's path, and the button that glues. Its timer keeps
// ".tem" and ".Tem" off the end of the new file's path; where the window
// fills that box from a file of a set, it drops the file's suffix.

#include "operations.h"
#include "task_window.h"

#include <memory>

namespace quorvel::win32 {

class frmGlue : public TaskWindow {
public:
    explicit frmGlue(Program& program);
    ~frmGlue() override;

    // The template (or a file standing in for it) in its box and the file
    // the set was split from in the other.
    void FillFromTemplate(const std::string& templatePath);

    static constexpr int kLabel1 = 100, kTxtTemp = 101, kCmdpath = 102, kLabel2 = 103, kTxtNew = 104, kCmdNew = 105,
                         kCmdGlue = 106;
    static constexpr UINT_PTR kTimer1 = 1;
    HWND Label1;
    HWND txtTemp;
    HWND cmdpath;
    HWND Label2;
    HWND txtNew;
    HWND cmdNew;
    HWND cmdGlue;
    std::unique_ptr<FileDialog> CommonDialog1;

private:
    void OnCommand(int id, int code, HWND control) override;
    void OnTimer(UINT_PTR id) override;
    void OnRunEnded(bool done, const std::string& text) override;
    void BrowseForTemplate();
    void BrowseForNewFile();
    void StripTemplateSuffix();
    void GlueFiles();
    void StartGlue(const std::string& templatePath, const std::string& outputPath);
    void StartRepair(const std::string& templatePath);

    // The template of the last glue, which a repair is offered for, and
    // what the glue reported.
    std::string gluedTemplate_;
    std::shared_ptr<Module1::GlueReport> report_;
    bool repairing_ = false;
};

}  // namespace quorvel::win32
