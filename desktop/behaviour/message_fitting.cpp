/*
 * Shortens a message until it fits a message box, and keeps the full text for the details when
 * anything was left out. Long lists are cut first, then overlong words, and last the number of
 * rows, since each step lessens what the next has to count. Lengths are counted in UTF-8
 * characters, and cuts fall only between characters.
 */
#include "message_fitting.h"

#include <vector>

namespace quorvel::desktop {

namespace {

constexpr std::size_t kListedLines = 10;
constexpr const char* kEllipsis = "\u2026";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // The rest after the last newline is a line too, even when empty, so Joined gives back exactly
    // the text that was split.
    lines.push_back(text.substr(start));
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

// A list entry is told by its first character: a space, a tab or a quotation mark.
bool Listed(const std::string& line) { return !line.empty() && (line[0] == ' ' || line[0] == '\t' || line[0] == '"'); }

// Characters, not bytes, are what take room: a UTF-8 continuation byte
// starts none.
bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

std::size_t Characters(const std::string& text, std::size_t from, std::size_t to)
{
    std::size_t count = 0;
    for (std::size_t i = from; i < to; ++i) count += StartsCharacter(text[i]);
    return count;
}

// Where the character `n` characters after `from` starts (or `to`).
std::size_t Advance(const std::string& text, std::size_t from, std::size_t to, std::size_t n)
{
    std::size_t at = from;
    for (; at < to && n > 0; --n) {
        // Steps over the first byte and then its continuation bytes, so a character of several
        // bytes is never split.
        ++at;
        while (at < to && !StartsCharacter(text[at])) ++at;
    }
    return at;
}

// A word longer than `longest` characters, kept to its start and its end.
std::string ElidedWords(const std::string& line, std::size_t longest, bool& elided)
{
    std::string out;
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t end = std::min(line.find(' ', i), line.size());
        const std::size_t length = Characters(line, i, end);
        if (length > longest) {
            // The ellipsis takes one character and the two ends share the rest: with `longest` 11,
            // 5 + 1 + 5 remain; with 10, 4 + 1 + 4.
            const std::size_t keep = (longest - 1) / 2;
            const std::size_t headEnd = Advance(line, i, end, keep);
            std::size_t tailStart = end;
            // Walks back by bytes but counts only those that start a character, so the tail begins
            // with a whole one.
            for (std::size_t n = 0; n < keep && tailStart > headEnd;) {
                --tailStart;
                if (StartsCharacter(line[tailStart])) ++n;
            }
            out += line.substr(i, headEnd - i) + kEllipsis + line.substr(tailStart, end - tailStart);
            elided = true;
        } else {
            out += line.substr(i, end - i);
        }
        if (end < line.size()) out += ' ';
        // Past the end of the line this ends the loop; runs of spaces survive as empty words
        // between them.
        i = end + 1;
    }
    return out;
}

}  // namespace

std::string FitLists(const std::string& text)
{
    const std::vector<std::string> lines = Lines(text);
    std::vector<std::string> fitted;
    for (std::size_t i = 0; i < lines.size();) {
        if (!Listed(lines[i])) {
            fitted.push_back(lines[i++]);
            continue;
        }
        std::size_t end = i;
        while (end < lines.size() && Listed(lines[end])) ++end;
        // "and 1 more" would take the room of the line it stands for.
        const std::size_t kept = end - i <= kListedLines + 1 ? end - i : kListedLines;
        fitted.insert(fitted.end(), lines.begin() + static_cast<std::ptrdiff_t>(i),
                      lines.begin() + static_cast<std::ptrdiff_t>(i + kept));
        // Twelve entries become ten and "and 2 more".
        if (kept < end - i) fitted.push_back("and " + std::to_string(end - i - kept) + " more");
        i = end;
    }
    return Joined(fitted);
}

FittedMessage FitForMessageBox(const std::string& text, std::size_t longestWord, std::size_t mostLines)
{
    const std::string listed = FitLists(text);
    // Carried through all three steps: ElidedWords sets it but does not clear it.
    bool cut = listed != text;
    std::vector<std::string> lines;
    for (const std::string& line : Lines(listed)) lines.push_back(ElidedWords(line, longestWord, cut));
    // A line wraps at the box's width.
    std::size_t used = 0;
    std::vector<std::string> shown;
    for (const std::string& line : lines) {
        // A line of exactly kLineCharacters counts as one row, one character more as two, and an
        // empty line still takes one.
        const std::size_t rows = 1 + Characters(line, 0, line.size()) / (kLineCharacters + 1);
        if (used + rows > mostLines) {
            shown.push_back("(more under \"Show Details\")");
            cut = true;
            break;
        }
        used += rows;
        shown.push_back(line);
    }
    return {Joined(shown), cut ? text : std::string()};
}

}  // namespace quorvel::desktop
