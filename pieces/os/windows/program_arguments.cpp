// The Windows backend of program_arguments.h.

#include "program_arguments.h"

#include "os/windows/wide_names.h"

#include <windows.h>

#include <shellapi.h>

namespace quorvel {

// The narrow argv can lose characters outside the code page, so the UTF-16 command line is parsed
// instead.
std::vector<std::string> ProgramArguments(int, char**)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    // Skips the program's name at 0; a failed parse (null) leaves the list empty.
    for (int i = 1; wide && i < count; ++i) arguments.push_back(windows::Narrow(wide[i]));
    LocalFree(wide);
    return arguments;
}

}  // namespace quorvel
