/*
 * Copies the arguments after argv[0] into strings the caller owns.
 */
#include "program_arguments.h"

namespace quorvel {

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace quorvel
