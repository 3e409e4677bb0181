#pragma once
// The choice window: split or glue. It opens the window chosen and closes;
// there is no way back to it.

#include "window.h"

namespace quorvel::win32 {

class frmQuorvel : public Window {
public:
    explicit frmQuorvel(Program& program);

    static constexpr int kLabel1 = 100, kCmdSplit = 101, kLabel2 = 102, kCmdGlue = 103, kLabel3 = 104;
    HWND Label1;
    HWND cmdSplit;
    HWND Label2;
    HWND cmdGlue;
    HWND Label3;

private:
    void OnCommand(int id, int code, HWND control) override;
};

}  // namespace quorvel::win32
