// quorvel.exe: opens the splash window (or, for a file given, the window
// for it); the program ends when its last window closes.

#include "program.h"
#include "services.h"
#include "start_up.h"
#include "wide.h"
#include "window_design.h"

#include <commctrl.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    using namespace quorvel;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    const desktop::StartRequest request = desktop::ParseStartArguments(win32::ProgramArguments());
    if (!request.error.empty()) {
        MessageBoxW(nullptr, WideText(request.error).c_str(), WideText(desktop::design::kTitle).c_str(), MB_OK);
        return 2;
    }
    win32::Program program(instance, win32::Services::Platform());
    win32::OpenFirstWindow(program, request);
    return program.Run();
}
