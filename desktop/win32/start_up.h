#pragma once
// How the program starts: the window its arguments ask for (the behaviour
// layer's StartRequest), shown.

#include "program.h"
#include "start_request.h"

#include <string>
#include <vector>

namespace quorvel::win32 {

// The program's arguments, without its name, as UTF-8.
std::vector<std::string> ProgramArguments();

void OpenFirstWindow(Program& program, const desktop::StartRequest& request);

}  // namespace quorvel::win32
