#pragma once
// What the user asked quorvel-cli to do.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::cli {

struct Command {
    enum class Kind { Split, Glue, Help } kind = Kind::Help;
    std::string file;        // split: the file to split; glue: the template
    std::string output;      // glue only
    std::int32_t pieceSize = 1350000;
    std::int32_t firstNumber = 0;
};

extern const char* const kUsage;

// Nothing when the words do not make a valid command.
std::optional<Command> ParseCommandLine(const std::vector<std::string>& args);

}  // namespace quorvel::cli
