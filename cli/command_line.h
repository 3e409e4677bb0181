#pragma once
// What the user asked quorvel-cli to do.

#include "operations.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::cli {

struct Command {
    enum class Kind { Split, Glue, Verify, Repair, Help, Version } kind = Kind::Help;
    std::string file;    // split: the file to split; glue, verify and repair: the template
    std::string output;  // glue only
    // glue: OUTPUT is "-" (as the whole argument) or a name of standard
    // output (/dev/stdout, /dev/fd/1, /proc/self/fd/1): the data goes to
    // standard output, every message to standard error.
    bool toStandardOutput = false;
    std::string name;  // split of standard input ("-"): the name its pieces are given
    std::int32_t pieceSize = Module1::kPieceSize;
    std::int32_t firstNumber = Module1::kFirstNumber;
    bool checksums = true;
    bool sync = true;
    double recoveryPercent = 3.0;
};

// Whether `word` asks for the help: --help and -h, and /? on Windows.
bool IsHelpWord(const std::string& word);
// The whole help, and the usage lines alone for a wrong command.
std::string Usage();
extern const char* const kSynopsis;

// Nothing when the words do not make a valid command; `error` then says why.
std::optional<Command> ParseCommandLine(const std::vector<std::string>& args, std::string& error);

// A percentage of recovery data: a number from 0 to 1000, decimals allowed,
// with or without a trailing '%'. Nothing, with the reason in `error`, when
// it is not one.
std::optional<double> ParseRecoveryPercent(const std::string& text, std::string& error);

// A piece size as GNU split -b takes it: a whole number of bytes, optionally
// followed by K, M or G (powers of 1024) or KB, MB or GB (powers of 1000).
// Nothing, with the reason in `error`, when it is not a size a piece can have.
std::optional<std::int32_t> ParsePieceSize(const std::string& text, std::string& error);

}  // namespace quorvel::cli
