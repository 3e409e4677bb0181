/*
 * Turns the words after the program's name into a Command, or into a message saying why they do
 * not make one, and holds the help text. ParseCommandLine settles a lone help or version word
 * first, then the subcommand, then walks the remaining words, keeping operands and handing each
 * option to Apply, which stores its value by way of the number parsers. Checks that need several
 * words together, such as the operand count, run after that walk, so options may stand before or
 * after the operands. A failure travels as an empty optional with the caller's error string filled
 * in; nothing here prints or opens a file.
 */
#include "command_line.h"

#include <charconv>
#include <limits>

namespace quorvel::cli {

// What the help says that differs between the systems: how a help is
// asked for, a file called '-', a pipe (on Windows, PowerShell's: from 7.4
// on it passes the bytes of one program to the next as they are, where
// Windows PowerShell 5.1 re-encodes them as text and cmd's `type` is no
// sure way to feed a program a file), and how a stop ends the program.
#if defined(_WIN32)
#define QUORVEL_HELP_WORDS "--help | /? | --version"
#define QUORVEL_HELP_OPTION "      --help, /?          display this help and exit\n"
#define QUORVEL_DASH_FILE ".\\-"
#define QUORVEL_PIPE                                                                                                   \
    "To split what a program writes, in PowerShell\n"                                                                  \
    "7.4 or later (whose pipe keeps a program's bytes as they are):\n"                                                 \
    "  tar -cf - DIR | quorvel-cli split --name=DIR.tar -\n"
#define QUORVEL_STOP_STATUS                                                                                            \
    "  Ctrl+C, Ctrl+Break or closing the console stops the work, removes what it\n"                                    \
    "  wrote, and ends the program with status 0xC000013A (-1073741510)\n"
#else
#define QUORVEL_HELP_WORDS "--help | --version"
#define QUORVEL_HELP_OPTION "      --help              display this help and exit\n"
#define QUORVEL_DASH_FILE "./-"
#define QUORVEL_PIPE                                                                                                   \
    "To split what a program writes:\n"                                                                                \
    "  tar c DIR | quorvel-cli split --name=DIR.tar -\n"
// Empty but still defined, because Usage pastes it beside a literal on both systems.
#define QUORVEL_STOP_STATUS ""
#endif

// A macro, since only literals join at compile time: kSynopsis and Usage both paste it in front of
// further text, so the usage lines exist once.
#define QUORVEL_SYNOPSIS                                                                                               \
    "Usage: quorvel-cli split [OPTION]... FILE\n"                                                                      \
    "  or:  quorvel-cli split [OPTION]... --name=NAME -\n"                                                             \
    "  or:  quorvel-cli glue [OPTION]... TEMPLATE OUTPUT|-\n"                                                          \
    "  or:  quorvel-cli verify TEMPLATE\n"                                                                             \
    "  or:  quorvel-cli repair [OPTION]... TEMPLATE\n"                                                                 \
    "  or:  quorvel-cli " QUORVEL_HELP_WORDS "\n"

// The extern declaration in the header gives this const pointer external linkage; without it the
// name would be local to this file and main.cpp could not link to it.
const char* const kSynopsis = QUORVEL_SYNOPSIS "Try 'quorvel-cli --help' for more information.\n";

// Compares the whole word, so --help=x is no help word and ends up refused as an unknown command
// or option.
bool IsHelpWord(const std::string& word)
{
#if defined(_WIN32)
    if (word == "/?") return true;
#endif
    return word == "--help" || word == "-h";
}

// In the GNU layout, so that help2man can read it. The defaults come from
// the operations' own constants.
std::string Usage()
{
    // The leading std::string makes each + below a string concatenation, as two literals cannot be
    // added. The recovery default of 3 is spelled out in the text, so it has to change together
    // with Command::recoveryPercent.
    return std::string(QUORVEL_SYNOPSIS) +
           "Cut a large file into numbered pieces, glue the pieces back into the\n"
           "original, or check a set of pieces without writing anything.\n"
           "\n"
           "  split    cut FILE into FILE.000, FILE.001, ... of SIZE data bytes each,\n"
           "           then write the recovery files FILE.rec000, ..., the checksum file\n"
           "           FILE.sha256 and the template FILE.tem\n"
           "  glue     write the data of the pieces that TEMPLATE describes, in order, to\n"
           "           OUTPUT; where the set has a checksum file, every piece must match it.\n"
           "           With OUTPUT -, the data goes to standard output (the set is\n"
           "           verified first) and every message to standard error\n"
           "  verify   check every piece that TEMPLATE describes: present, sound, of the\n"
           "           right lengths, and matching the set's checksum file if it has one;\n"
           "           for a damaged set, whether its recovery data can repair it\n"
           "  repair   rebuild the missing and damaged pieces of the set from its recovery\n"
           "           data, and its recovery files, template and checksum file\n"
           "\n"
           "In place of TEMPLATE, glue, verify and repair take the set's checksum file\n"
           "or any of its recovery files.\n"
           "\n"
           "Options:\n"
           "      --piece-size=SIZE   data bytes per piece (split; default " +
           std::to_string(Module1::kPieceSize) +
           ");\n"
           "                            SIZE may end in K, M, G (powers of 1024) or\n"
           "                            KB, MB, GB (powers of 1000)\n"
           "      --first-number=N    number of the first piece (split; default " +
           std::to_string(Module1::kFirstNumber) +
           ")\n"
           "      --name=NAME         split standard input (given as -) as a file called\n"
           "                            NAME would be: NAME.000, ..., NAME.sha256, NAME.tem\n"
           "      --no-checksum       do not write FILE.sha256, nor recovery data (split)\n"
           "      --recovery=PERCENT  recovery data as a percentage of the data (split;\n"
           "                            default 3, at least one block per group);\n"
           "                            0 writes none\n"
           "      --no-sync           do not wait for the files to reach the disk before\n"
           "                            reporting success (split, glue, repair)\n" QUORVEL_HELP_OPTION
           "      --version           output version information and exit\n"
           "\n"
           "A FILE whose name begins with '-' goes after '--', as in: quorvel-cli split -- -f\n"
           "(a file called '-' is " QUORVEL_DASH_FILE "). " QUORVEL_PIPE "\n"
           "Exit status:\n"
           "  0  done; for verify, the set is whole\n"
           "  1  failed; the reason is on standard error; for verify, the set is damaged\n"
           "     and cannot be repaired (its findings are on standard output)\n"
           "  2  wrong usage\n"
           "  3  verify only: the set is damaged, and repair can make it whole\n" QUORVEL_STOP_STATUS;
}

namespace {

// Bounded by int32_t because that is the type Command::pieceSize has. The message in
// ParsePieceSize writes the same number out in digits.
constexpr std::int64_t kLargestPiece = std::numeric_limits<std::int32_t>::max();

// A piece number: a whole number from 0 to the largest a template records.
std::optional<std::int32_t> ParseFirstNumber(const std::string& text, std::string& error)
{
    // Read in 64 bits so that 2147483648 or -1 still counts as a number and gets the range
    // message, not the one for words that are no number.
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, failed] = std::from_chars(text.data(), end, value);
    const bool whole = !text.empty() && stop == end;
    // On overflow from_chars still moves stop past all the digits, so a 30-digit number is whole
    // and goes on to the range test. For 12x it stops at the x, and the text is refused here.
    if (!whole || (failed != std::errc() && failed != std::errc::result_out_of_range)) {
        error = "the first number must be a whole number, not '" + text + "'";
        return std::nullopt;
    }
    // The overflow flag has to be tested as well as the value: from_chars leaves value untouched
    // at 0 then, which would pass for piece number 0.
    if (failed == std::errc::result_out_of_range || value < 0 || value > std::numeric_limits<std::int32_t>::max()) {
        error = "the first number " + text + " is out of range: it must be from 0 to " +
                std::to_string(std::numeric_limits<std::int32_t>::max());
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// One row of the option table. takesValue decides whether the parser may consume the following
// word; the four flags are read by Allowed.
struct Option {
    const char* name;
    bool takesValue;
    bool split, glue, verify, repair;  // where it is allowed
};

// After the name and takesValue, the flags stand in the order split, glue, verify, repair, so
// --no-sync is refused for verify alone. A new row also needs a branch in Apply, which returns
// true for a name it does not handle and would drop the option silently.
constexpr Option kOptions[] = {
    {"--piece-size", true, true, false, false, false}, {"--first-number", true, true, false, false, false},
    {"--name", true, true, false, false, false},       {"--no-checksum", false, true, false, false, false},
    {"--recovery", true, true, false, false, false},   {"--no-sync", false, true, true, false, true},
};

bool Allowed(const Option& option, const std::string& subcommand)
{
    return (subcommand == "split" && option.split) || (subcommand == "glue" && option.glue) ||
           (subcommand == "verify" && option.verify) || (subcommand == "repair" && option.repair);
}

// Expects a name that was found in kOptions and is allowed for the subcommand. Each field is
// written only once its value has parsed, and a repeated option overwrites the earlier value, so
// the last one wins.
bool Apply(Command& command, const std::string& name, const std::string& value, std::string& error)
{
    if (name == "--piece-size") {
        const auto size = ParsePieceSize(value, error);
        if (!size) return false;
        command.pieceSize = *size;
    } else if (name == "--first-number") {
        const auto number = ParseFirstNumber(value, error);
        if (!number) return false;
        command.firstNumber = *number;
    } else if (name == "--name") {
        // An empty name has to be refused here, because ParseCommandLine later reads an empty
        // command.name as --name not given.
        if (value.empty()) {
            error = "'--name' needs a name for the pieces, as in --name=backup.tar";
            return false;
        }
        command.name = value;
    } else if (name == "--recovery") {
        const auto percent = ParseRecoveryPercent(value, error);
        if (!percent) return false;
        command.recoveryPercent = *percent;
    } else if (name == "--no-checksum") {
        command.checksums = false;
    } else if (name == "--no-sync") {
        command.sync = false;
    }
    return true;
}

}  // namespace

std::optional<double> ParseRecoveryPercent(const std::string& text, std::string& error)
{
    std::string number = text;
    // One sign comes off at most: 5%% leaves 5%, where the parse stops before the end and the text
    // is refused.
    if (!number.empty() && number.back() == '%') number.pop_back();
    double value = 0;
    const char* end = number.data() + number.size();
    // The fixed format takes no exponent, so 1e2 stops at the e and is refused instead of meaning
    // 100.
    auto [stop, failed] = std::from_chars(number.data(), end, value, std::chars_format::fixed);
    // from_chars also reads nan and inf. Written as !(value >= 0), the test catches nan, for which
    // every comparison is false; inf falls to the upper bound.
    if (number.empty() || failed != std::errc() || stop != end || !(value >= 0) || value > 1000) {
        error = "'" + text + "' is not a percentage of recovery data: give a number from 0 to 1000, such as 3 or 2.5";
        return std::nullopt;
    }
    return value;
}

std::optional<std::int32_t> ParsePieceSize(const std::string& text, std::string& error)
{
    std::uint64_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // An unsigned target takes no minus sign, so -5 stops at once with stop == begin and is
    // reported as no piece size.
    auto [stop, failed] = std::from_chars(begin, end, value);
    const std::string suffix(stop, end);
    // Zero stands for an unknown suffix. The comparisons are exact and case-sensitive, so 10k and
    // 10 K are both refused.
    std::uint64_t unit = 0;
    if (suffix.empty()) unit = 1;
    if (suffix == "K") unit = 1ull << 10;
    if (suffix == "M") unit = 1ull << 20;
    if (suffix == "G") unit = 1ull << 30;
    if (suffix == "KB") unit = 1000;
    if (suffix == "MB") unit = 1000 * 1000;
    if (suffix == "GB") unit = 1000 * 1000 * 1000;
    // Must come before the range test, which divides by unit.
    if (stop == begin || unit == 0) {
        error = "'" + text +
                "' is not a piece size: give a number of bytes, optionally followed by K, M, G, KB, MB "
                "or GB";
        return std::nullopt;
    }
    // Dividing the limit avoids multiplying first, which could wrap around in 64 bits. For 2G the
    // limit is 2147483647 / 1073741824 = 1, and 2 is above it; for 2GB it is 2, so 2,000,000,000
    // bytes are accepted.
    if (failed == std::errc::result_out_of_range || value > static_cast<std::uint64_t>(kLargestPiece) / unit) {
        error = "a piece size of " + text + " is too large: a piece holds at most 2,147,483,647 bytes";
        return std::nullopt;
    }
    if (value == 0) {
        error = "the piece size must be at least 1 byte";
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value * unit);
}

std::optional<Command> ParseCommandLine(const std::vector<std::string>& args, std::string& error)
{
    // A fresh Command has kind Help, which is why a lone help word can return it as it is.
    Command command;
    if (args.empty()) {
        error = "no command given";
        return std::nullopt;
    }
    if (args.size() == 1 && IsHelpWord(args[0])) return command;
    if (args.size() == 1 && args[0] == "--version") {
        command.kind = Command::Kind::Version;
        return command;
    }
    // The one-word cases have returned above, so args[1] exists here.
    if (IsHelpWord(args[0]) || args[0] == "--version") {
        error = "'" + args[0] + "' takes nothing after it; '" + args[1] + "' was given";
        return std::nullopt;
    }
    const std::string& subcommand = args[0];
    if (subcommand != "split" && subcommand != "glue" && subcommand != "verify" && subcommand != "repair") {
        error = "unknown command '" + subcommand + "'";
        return std::nullopt;
    }

    std::vector<std::string> operands;
    bool optionsEnded = false;
    // Tells a --recovery that was typed from the default percentage, so that a plain --no-checksum
    // is not refused over the default 3.
    bool recoveryAsked = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        // Returns a new Command, not the one being filled, so split --no-sync --help gives plain
        // help. After -- the same word is an operand, and a file called --help can be split.
        if (!optionsEnded && IsHelpWord(word)) return Command{};
        // A lone - is an operand, since it stands for standard input or output. After the first
        // --, every word lands here, even a second --.
        if (optionsEnded || word.empty() || word[0] != '-' || word == "-") {
            operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // Without an = sign, find gives npos and substr keeps the whole word. A value may itself
        // contain =, as only the first one separates.
        const std::string name = word.substr(0, word.find('='));
        const Option* option = nullptr;
        for (const auto& known : kOptions)
            if (name == known.name) option = &known;
        if (!option || !Allowed(*option, subcommand)) {
            error = "'" + name + "' is not an option of " + subcommand;
            return std::nullopt;
        }
        std::string value;
        if (option->takesValue) {
            // A word longer than its name has an = sign, even with nothing behind it: --name=
            // gives an empty value and does not reach for the next word.
            if (word.size() > name.size()) {
                value = word.substr(name.size() + 1);
            } else if (i + 1 < args.size()) {
                // The next word is taken whatever it looks like, so --first-number -5 reaches the
                // range check, and in --name --help the second word becomes the name.
                value = args[++i];
            } else {
                error = "'" + name + "' needs a value";
                return std::nullopt;
            }
        } else if (word.size() > name.size()) {
            error = "'" + name + "' takes no value";
            return std::nullopt;
        }
        if (!Apply(command, name, value, error)) return std::nullopt;
        if (name == "--recovery") recoveryAsked = true;
    }

    // Only glue takes two operands, so wanted == 2 below also means that the subcommand is glue.
    const std::size_t wanted = subcommand == "glue" ? 2 : 1;
    if (operands.size() != wanted) {
        error = subcommand + " takes " + (wanted == 2 ? "a template and an output" : "one file") + ", " +
                std::to_string(operands.size()) + " given";
        return std::nullopt;
    }
    command.kind = subcommand == "split"    ? Command::Kind::Split
                   : subcommand == "glue"   ? Command::Kind::Glue
                   : subcommand == "verify" ? Command::Kind::Verify
                                            : Command::Kind::Repair;
    command.file = operands[0];
    if (wanted == 2) command.output = operands[1];
    // The text is compared, not the file behind it: ./- stays an ordinary output file.
    for (const char* name : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"})
        if (wanted == 2 && command.output == name) command.toStandardOutput = true;
    if (command.kind == Command::Kind::Split && command.file == "-" && command.name.empty()) {
        error = "splitting standard input (-) needs --name=NAME, the name its pieces are given";
        return std::nullopt;
    }
    // The checksum file lists the recovery files: without it they would be
    // written for nothing, or not at all.
    if (recoveryAsked && command.recoveryPercent > 0 && !command.checksums) {
        error = "'--recovery' asks for recovery data, which the checksum file lists, and '--no-checksum' leaves "
                "the checksum file out: give one of them, or --recovery=0";
        return std::nullopt;
    }
    // Only split allows --name, so a name that is set here always belongs to a split.
    if (!command.name.empty() && command.file != "-") {
        error = "'--name' names the pieces of standard input (-); '" + command.file +
                "' is a file and is split under its own name";
        return std::nullopt;
    }
    return command;
}

}  // namespace quorvel::cli
