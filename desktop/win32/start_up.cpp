#include "start_up.h"

#include "frmGlue.h"
#include "frmSplash.h"
#include "frmSplit.h"
#include "wide.h"

#include <shellapi.h>

namespace quorvel::win32 {

std::vector<std::string> ProgramArguments()
{
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Utf8Text(words[i]));
    LocalFree(words);
    return arguments;
}

void OpenFirstWindow(Program& program, const desktop::StartRequest& request)
{
    using Window = desktop::StartRequest::Window;
    switch (request.window) {
    case Window::Split:
        SetText(program.Open<frmSplit>().txtSplit, request.path);
        return;
    case Window::Glue: {
        frmGlue& glue = program.Open<frmGlue>();
        if (request.hasPath) glue.FillFromTemplate(request.path);
        return;
    }
    case Window::Splash:
        program.Open<frmSplash>();
        return;
    }
}

}  // namespace quorvel::win32
