#pragma once
// The split window: a path box, Browse, and the button that splits.

#include "operations.h"
#include "task_window.h"

#include <memory>

namespace quorvel::win32 {

class frmSplit : public TaskWindow {
public:
    explicit frmSplit(Program& program);

    static constexpr int kLabel1 = 100, kTxtSplit = 101, kCmdPath = 102, kCmdSplit = 103;
    HWND Label1;
    HWND txtSplit;
    HWND cmdPath;
    HWND cmdSplit;
    std::unique_ptr<FileDialog> CommonDialog1;

private:
    void OnCommand(int id, int code, HWND control) override;
    void OnRunEnded(bool done, const std::string& text) override;
    void BrowseForFile();
    void SplitFile();

    // What the split under way reports, written by its thread and read
    // once it has ended.
    std::shared_ptr<Module1::SplitReport> report_;
};

}  // namespace quorvel::win32
