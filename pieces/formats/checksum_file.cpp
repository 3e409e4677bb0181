/*
 * Writes and reads checksum lists in the text form of sha256sum, with an extra comment line for
 * the file's length. Reading goes line by line: each line is trimmed, brought to the plain "digest
 * name" form if it is tagged, checked, unescaped and handed to a callback. ParseChecksumFile is
 * the callback's user here, collecting the entries and refusing a name that comes twice. One
 * escape table serves both directions, so a written name reads back unchanged.
 */
#include "formats/checksum_file.h"

#include "os/errors.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <unordered_map>

namespace quorvel {

namespace {

constexpr std::size_t kHexDigits = 64;
// Starts with '#', so sha256sum skips the line as a comment.
constexpr const char* kLengthNote = "# length ";
constexpr const char* kTag = "SHA256 (";

// What sha256sum escapes in a name, each as a backslash and a letter. The
// carriage return too (as coreutils 9 writes it): a raw one at the end of a
// name would be read back as half of a CR LF line end.
struct Escape {
    char plain;
    char letter;
};
constexpr Escape kEscapes[] = {{'\\', '\\'}, {'\n', 'n'}, {'\r', 'r'}};

const Escape* EscapeOf(char plain)
{
    for (const Escape& escape : kEscapes)
        if (escape.plain == plain) return &escape;
    return nullptr;
}

bool NeedsEscape(const std::string& name)
{
    return std::any_of(name.begin(), name.end(), [](char c) { return EscapeOf(c) != nullptr; });
}

std::string Escaped(const std::string& name)
{
    std::string escaped;
    for (const char c : name) {
        if (const Escape* escape = EscapeOf(c))
            escaped += {'\\', escape->letter};
        else
            escaped += c;
    }
    return escaped;
}

// The reverse of Escaped. Gives nothing for a backslash at the very end or before a letter the
// table lacks, so that a damaged name is not taken for another one.
std::optional<std::string> Unescaped(const std::string& name)
{
    std::string plain;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '\\') {
            plain += name[i];
            continue;
        }
        if (++i == name.size()) return std::nullopt;
        const auto escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                         [&](const Escape& e) { return e.letter == name[i]; });
        if (escape == std::end(kEscapes)) return std::nullopt;
        plain += escape->plain;
    }
    return plain;
}

bool IsHexDigest(const std::string& text)
{
    return text.size() == kHexDigits && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// Meant for hexadecimal digits: letters past F are left alone. Digests read in either case can
// then be compared as text.
std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

// `note` is written as it is, so it must be a single line and must not begin with "length ", which
// would be read back as the length.
std::string EncodeChecksumFile(const ChecksumList& list, const std::string& note)
{
    std::string text = "# " + note + "\n";
    if (list.length) text += kLengthNote + std::to_string(*list.length) + "\n";
    for (const auto& entry : list.entries) {
        // The backslash in front of the digest tells the reader to unescape the name; without it,
        // backslashes in the name are taken literally.
        const bool escape = NeedsEscape(entry.name);
        text += (escape ? "\\" : "") + entry.hex + "  " + (escape ? Escaped(entry.name) : entry.name) + "\n";
    }
    return text;
}

std::size_t ByteOrderMarkLength(const std::string& text) { return text.rfind("\xef\xbb\xbf", 0) == 0 ? 3 : 0; }

// Calls `onEntry` as it goes, so entries before a malformed line have already been handed over
// when the Refusal is thrown. `length` is left alone when no line gives it, and the last one wins
// when several do. Line numbers start at 1 and count blank and comment lines too.
void ReadChecksumLines(const std::string& text, const std::string& fileName,
                       const std::function<void(ChecksumEntry&& entry)>& onEntry, std::optional<std::uint64_t>& length)
{
    std::size_t lineNumber = 0;
    for (std::size_t start = ByteOrderMarkLength(text); start < text.size();) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its line end; `start` then passes the end of the text and the
        // loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        // As sha256sum -c reads them: a file saved with CR LF line ends, and
        // blanks before the digest.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line.erase(0, line.find_first_not_of(" \t") == std::string::npos ? line.size() : line.find_first_not_of(" \t"));

        // Only builds the Refusal; the places that call it throw it.
        auto malformed = [&](const std::string& why) {
            return Refusal(Quoted(fileName) + " is not a valid checksum file: line " + std::to_string(lineNumber) +
                           " " + why);
        };
        // Must come before the test for '#', which would skip this line as an ordinary comment.
        if (line.rfind(kLengthNote, 0) == 0) {
            std::uint64_t value = 0;
            const char* first = line.data() + std::char_traits<char>::length(kLengthNote);
            const char* last = line.data() + line.size();
            auto [stop, error] = std::from_chars(first, last, value);
            // The number has to fill the rest of the line: "12 kB" is refused, and so is a value
            // too large for 64 bits.
            if (error != std::errc() || stop != last || first == last)
                throw malformed("should give the file's length in bytes");
            length = value;
            continue;
        }
        if (line.empty() || line[0] == '#') continue;

        const bool escaped = line[0] == '\\';
        if (escaped) line.erase(0, 1);
        // The tagged form of `sha256sum --tag`: "SHA256 (name) = digest".
        if (line.rfind(kTag, 0) == 0) {
            // Searched from the end, so a name that itself contains ") = " stays whole.
            const std::size_t close = line.rfind(") = ");
            if (close == std::string::npos || close < std::strlen(kTag) || !IsHexDigest(line.substr(close + 4)))
                throw malformed("is not of the form \"SHA256 (<file name>) = <64 hexadecimal digits>\"");
            // Rewritten in the plain form, so the checks and the unescaping below serve both
            // forms.
            line = line.substr(close + 4) + "  " + line.substr(std::strlen(kTag), close - std::strlen(kTag));
        }
        // 67 characters at least: 64 digits, two separators and one character of name. The second
        // separator is a blank or '*', sha256sum's marks for text and binary mode.
        if (line.size() < kHexDigits + 3 || !IsHexDigest(line.substr(0, kHexDigits)) || line[kHexDigits] != ' ' ||
            (line[kHexDigits + 1] != ' ' && line[kHexDigits + 1] != '*'))
            throw malformed("is not of the form \"<64 hexadecimal digits>  <file name>\"");
        std::string name = line.substr(kHexDigits + 2);
        if (escaped) {
            auto plain = Unescaped(name);
            if (!plain) throw malformed("has a file name with an unknown escape");
            name = std::move(*plain);
        }
        if (name.find('/') != std::string::npos)
            throw malformed("names a file in another folder; a set's checksums name bare file names");
        onEntry({std::move(name), Lower(line.substr(0, kHexDigits)), lineNumber});
    }
}

// Gives only the text of the message; the caller throws it.
std::string NamedAgain(const std::string& fileName, const std::string& name, std::size_t line, std::size_t first)
{
    return Quoted(fileName) + " is not a valid checksum file: line " + std::to_string(line) + " names " + Quoted(name) +
           " again (first on line " + std::to_string(first) + ")";
}

ChecksumList ParseChecksumFile(const std::string& text, const std::string& fileName)
{
    ChecksumList list;
    std::unordered_map<std::string, std::size_t> seen;  // name -> line
    ReadChecksumLines(
        text, fileName,
        [&](ChecksumEntry&& entry) {
            // The name is copied into the map before the entry is moved away. When it is already
            // there, emplace keeps the earlier element, so `at` gives the first line. A repeat is
            // refused even if its digest is the same.
            if (const auto [at, added] = seen.emplace(entry.name, entry.line); !added)
                throw Refusal(NamedAgain(fileName, entry.name, entry.line, at->second));
            list.entries.push_back(std::move(entry));
        },
        list.length);
    return list;
}

}  // namespace quorvel
