/*
 * Turns counts and byte sizes into display text and ties units to numbers in text already written.
 * Size chooses megabytes or Gigabytes, and both group their digits through WithThousands;
 * KeepUnitsWithNumbers scans a text once, asking UnitAt what follows each digit and blank.
 */
#include "numbers.h"

#include <cmath>
#include <cstdio>

namespace quorvel::desktop {

std::string WithThousands(std::uint64_t number)
{
    const std::string digits = std::to_string(number);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where a multiple of three digits is left: in 1350000 at i = 1 (six left)
        // and i = 4 (three left).
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string Gigabytes(std::uint64_t bytes)
{
    // Rounded once, in tenths, so a carry reaches the whole part: 1,960,000,000 bytes are 19.6
    // tenths, rounded to 20, hence "2.0 GB".
    const auto tenths = static_cast<std::uint64_t>(std::llround(static_cast<double>(bytes) / 1e8));
    return WithThousands(tenths / 10) + "." + std::to_string(tenths % 10) + kNoBreak + "GB";
}

std::string Size(std::uint64_t bytes)
{
    const double megabytes = static_cast<double>(bytes) / 1e6;
    // From 999.5 on, rounding would give "1,000 MB"; Gigabytes says "1.0 GB" instead.
    if (megabytes < 999.5) return WithThousands(static_cast<std::uint64_t>(std::llround(megabytes))) + kNoBreak + "MB";
    return Gigabytes(bytes);
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// The length of the unit that starts `text` at `at`, or 0 when none does:
// "%", "byte(s)", "min", "s", and kB, MB, GB, TB, PB (with "i" for
// binary, "/s" for a rate), each a whole word.
std::size_t UnitAt(const std::string& text, std::size_t at)
{
    auto wholeWord = [&](std::size_t length) {
        return at + length >= text.size() || !IsWordChar(text[at + length]) ? length : 0;
    };
    const std::string rest = text.substr(at, 6);
    if (rest.rfind('%', 0) == 0) return 1;
    // Tried before "byte", whose whole-word test would fail on the "s" and end the search with 0.
    if (rest.rfind("bytes", 0) == 0) return wholeWord(5);
    if (rest.rfind("byte", 0) == 0) return wholeWord(4);
    if (rest.rfind("min", 0) == 0) return wholeWord(3);
    if (rest.rfind('s', 0) == 0) return wholeWord(1);
    if (rest.empty() || std::string("kKMGTP").find(rest[0]) == std::string::npos) return 0;
    std::size_t length = 1;
    if (length < rest.size() && rest[length] == 'i') ++length;
    if (length >= rest.size() || rest[length] != 'B') return 0;
    ++length;
    if (rest.compare(length, 2, "/s") == 0) length += 2;
    return wholeWord(length);
}

}  // namespace

std::string KeepUnitsWithNumbers(const std::string& text)
{
    std::string kept;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' && i > 0 && IsDigit(text[i - 1]) && UnitAt(text, i + 1) > 0)
            kept += kNoBreak;
        else
            kept += text[i];
    }
    return kept;
}

}  // namespace quorvel::desktop
