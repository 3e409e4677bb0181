#include "command_line.h"

#include <charconv>

namespace quorvel::cli {

const char* const kUsage =
    "Usage:\n"
    "  quorvel-cli split FILE [--piece-size N] [--first-number N]\n"
    "  quorvel-cli glue TEMPLATE OUTPUT\n"
    "  quorvel-cli --help\n"
    "\n"
    "split  cuts FILE into FILE.000, FILE.001, ... of N data bytes each\n"
    "       (default 1350000, first number 0) and writes the template FILE.tem.\n"
    "glue   writes the pieces that TEMPLATE describes, in order, to OUTPUT.\n"
    "Exit status: 0 done, 1 failed (the reason is on stderr), 2 wrong usage.\n";

namespace {

std::optional<std::int32_t> ParseNumber(const std::string& text)
{
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace

std::optional<Command> ParseCommandLine(const std::vector<std::string>& args)
{
    Command command;
    if (args.empty()) return std::nullopt;
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) return command;

    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (optionsEnded || word.empty() || word[0] != '-' || word == "-") {
            operands.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (word == "--help" || word == "-h") {
            return Command{};
        } else if (args[0] == "split" && (word == "--piece-size" || word == "--first-number") &&
                   i + 1 < args.size()) {
            auto number = ParseNumber(args[++i]);
            if (!number) return std::nullopt;
            (word == "--piece-size" ? command.pieceSize : command.firstNumber) = *number;
        } else {
            return std::nullopt;
        }
    }

    if (args[0] == "split" && operands.size() == 1) {
        command.kind = Command::Kind::Split;
        command.file = operands[0];
        return command;
    }
    if (args[0] == "glue" && operands.size() == 2) {
        command.kind = Command::Kind::Glue;
        command.file = operands[0];
        command.output = operands[1];
        return command;
    }
    return std::nullopt;
}

}  // namespace quorvel::cli
