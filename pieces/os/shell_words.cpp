/*
 * Quotes words for a shell and joins them into a command line. Plain() decides first whether a
 * word can stand bare, by a list of harmless characters that each shell's function passes in; what
 * is left is quoted by that shell's own rules. ShellCommand() quotes only the operands, through
 * ShellWord(), which picks the shell at compile time.
 */
#include "os/shell_words.h"

#include <cstdio>

namespace quorvel {

namespace {

bool Plain(const std::string& word, const char* alsoSafe)
{
    // Unquoted, an empty word would vanish from the command line, so it has to be quoted.
    if (word.empty()) return false;
    for (const char c : word) {
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric && !std::char_traits<char>::find(alsoSafe, std::char_traits<char>::length(alsoSafe), c))
            return false;
    }
    return true;
}

// Control characters: C0, DEL, and C1 as UTF-8 (U+0080 to U+009F).
bool HasControl(const std::string& word)
{
    for (std::size_t i = 0; i < word.size(); ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        // The 0 past the end keeps a final 0xC2 from counting as the start of a C1 character.
        const auto next = i + 1 < word.size() ? static_cast<unsigned char>(word[i + 1]) : 0;
        if (c < 0x20 || c == 0x7f || (c == 0xc2 && next >= 0x80 && next <= 0x9f)) return true;
    }
    return false;
}

}  // namespace

std::string PosixShellWord(const std::string& word)
{
    if (Plain(word, "%+,-./:=@_")) return word;
    if (!HasControl(word)) {
        std::string quoted = "'";
        // Nothing can be escaped within single quotes, so a quote closes them, adds an escaped one
        // and opens them again: it's becomes 'it'\''s'.
        for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }
    std::string quoted = "$'";
    for (std::size_t i = 0; i < word.size(); ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        const auto next = i + 1 < word.size() ? static_cast<unsigned char>(word[i + 1]) : 0;
        char escaped[8];
        if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\'' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f || (c == 0xc2 && next >= 0x80 && next <= 0x9f)) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            quoted += escaped;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "'";
}

std::string WindowsShellWord(const std::string& word)
{
    if (Plain(word, "+,-./:=@_\\")) return word;
    std::string quoted = "\"";
    // The run of backslashes not yet written: how many are needed depends on the character after
    // it. Before a quote, one backslash becomes 2 * 1 + 1 = 3, which read back as a backslash and
    // a plain quote.
    std::size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are taken as they are, except before a quote.
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

std::string ShellWord(const std::string& word)
{
#if defined(_WIN32)
    return WindowsShellWord(word);
#else
    return PosixShellWord(word);
#endif
}

std::string ShellCommand(const std::vector<std::string>& command, const std::vector<std::string>& operands)
{
    std::string line;
    for (const auto& word : command) line += (line.empty() ? "" : " ") + word;
    // Quoting cannot hide a leading '-', since the shell strips the quotes before the program sees
    // the word. One such operand anywhere is enough, and "--" is added once, before them all.
    for (const auto& operand : operands)
        if (!operand.empty() && operand[0] == '-') {
            line += " --";
            break;
        }
    for (const auto& operand : operands) line += " " + ShellWord(operand);
    return line;
}

}  // namespace quorvel
