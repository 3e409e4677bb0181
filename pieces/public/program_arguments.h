#pragma once
// How a program's arguments arrive: os/program_arguments.cpp (POSIX) and
// os/windows/program_arguments.cpp.

#include <string>
#include <vector>

namespace quorvel {

// The arguments after the program's name, as UTF-8. On Windows they are
// read as UTF-16 from the system (argv holds them in the ANSI code page,
// which loses any character outside it).
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace quorvel
