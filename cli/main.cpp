// quorvel-cli: split and glue from a shell, with the program's own texts.

#include "command_line.h"
#include "module1.h"
#include "terminal_progress.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kSplitDone = "The file has know been Split";
constexpr const char* kGlueDone = "Your File has been Glued";

}  // namespace

int main(int argc, char** argv)
{
    using namespace quorvel;
    const auto command = cli::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!command) {
        std::fputs(cli::kUsage, stderr);
        return 2;
    }
    if (command->kind == cli::Command::Kind::Help) {
        std::fputs(cli::kUsage, stdout);
        return 0;
    }

    std::string failure;
    bool done;
    {
        cli::TerminalProgress display;
        Progress progress;
        if (display.enabled()) progress = [&](std::uint64_t d, std::uint64_t t) { return display.Update(d, t); };
        done = command->kind == cli::Command::Kind::Split
                   ? Module1::SplitFile(command->file, command->firstNumber, failure, command->pieceSize, progress)
                   : Module1::GlueFile(command->file, command->output, failure, progress);
    }
    if (!done) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    std::puts(command->kind == cli::Command::Kind::Split ? kSplitDone : kGlueDone);
    return 0;
}
