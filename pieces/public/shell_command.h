#pragma once
// A command to show a person for pasting into this system's shell
// ("quorvel-cli split --piece-size=1638451 '/home/me/my disk.img'").

#include <string>
#include <vector>

namespace quorvel {

// `command` (words of our own, shown as they are) followed by `operands`
// (file names), each quoted so that the shell reads it back as one word,
// unchanged, whatever it holds; "--" goes before them when one begins with
// '-', which the program would otherwise take for an option.
std::string ShellCommand(const std::vector<std::string>& command, const std::vector<std::string>& operands);

}  // namespace quorvel
