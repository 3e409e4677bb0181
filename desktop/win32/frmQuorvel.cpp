/*
 * Lays out the choice window's labels and buttons and turns a button click into a newly opened
 * window.
 */
#include "frmQuorvel.h"

#include "frmGlue.h"
#include "frmSplit.h"

namespace quorvel::win32 {

namespace design = desktop::design::choice;

frmQuorvel::frmQuorvel(Program& program)
    : Window(program, design::frmQuorvel,
             {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME, WS_EX_APPWINDOW, true})
{
    Label1 = AddLabel(kLabel1, design::Label1, SS_NOPREFIX, &design::Label1Font);
    cmdSplit = AddButton(kCmdSplit, design::cmdSplit);
    Label2 = AddLabel(kLabel2, design::Label2, SS_NOPREFIX);
    cmdGlue = AddButton(kCmdGlue, design::cmdGlue);
    Label3 = AddLabel(kLabel3, design::Label3, SS_NOPREFIX);
    Show();
}

void frmQuorvel::OnCommand(int id, int code, HWND)
{
    if (code != BN_CLICKED) return;
    if (id == kCmdSplit)
        program().Open<frmSplit>();
    else if (id == kCmdGlue)
        program().Open<frmGlue>();
    else
        return;
    // Comes after Open, so the new window is already in the program's list. Destroyed first, this
    // window could leave that list empty, and Program::Destroyed would then end the program.
    DestroyWindow(hwnd());
}

}  // namespace quorvel::win32
