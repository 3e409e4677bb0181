/*
 * Writes a commit journal as text and reads it back. EncodeJournal puts down a title line, the
 * state, the split file's name and the renames in order, then a digest of all of it. DecodeJournal
 * checks that digest before it looks at any record, then reads line by line and gives nothing at
 * the first line it does not expect. Both directions share DigestLine, and Escaped and Unescaped
 * mirror each other, so a change to one side must be made on the other. The file line has to come
 * before the renames, whose names are checked against it.
 */
#include "formats/commit_journal.h"

#include "base/sha256.h"
#include "formats/file_names.h"

#include <charconv>
#include <cstdint>

namespace quorvel {

namespace {

constexpr const char* kMagic = "quorvel commit journal 1";

// Takes an unsigned char so that bytes from 0x80 up compare as large values and stay as they are;
// a UTF-8 name is therefore escaped only where it holds a space, a control byte or '%'.
bool Plain(unsigned char c) { return c > 0x20 && c != 0x7F && c != '%'; }

// A name on one line, as a word: bytes that would end or split it (and '%'
// itself) as %XX.
std::string Escaped(const std::string& name)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : name) {
        if (Plain(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high half of the byte comes first: a space, 0x20, becomes "%20".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> Unescaped(const std::string& word)
{
    // Takes upper-case digits only, the form Escaped writes, so "%2f" is refused while "%2F" reads
    // as '/'.
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
            out += word[i];
            continue;
        }
        // Both digits must lie inside the word: "%2" has size 2 and fails at i = 0, "%20" has size
        // 3 and passes.
        if (i + 2 >= word.size()) return std::nullopt;
        const int high = digit(word[i + 1]);
        const int low = digit(word[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// A name the journal may act on: one entry of a folder, never a path that
// leads out of it.
bool BareName(const std::string& name)
{
    // The length 3 keeps the NUL in the set of forbidden bytes; without it the string would end
    // before the NUL. Names are tested after unescaping, since "%2F" turns into a separator only
    // then.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    // Running while `at` equals the size gives even an empty line one empty word, so words[0] can
    // be read without a test. Two spaces in a row, or one at the end, also give an empty word,
    // which changes the count and makes a record fail.
    while (at <= line.size()) {
        const auto space = line.find(' ', at);
        const std::size_t end = space == std::string::npos ? line.size() : space;
        words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

template <typename Number>
bool ParseNumber(const std::string& word, Number& value)
{
    // The whole word must be the number: "12x" stops at the 'x' and fails, as does a value too
    // large for the type.
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size() && !word.empty();
}

std::string DigestLine(const std::string& text)
{
    Sha256 hasher;
    hasher.Update(text.data(), text.size());
    return "sha256 " + ToHex(hasher.Final()) + "\n";
}

}  // namespace

// Both must agree: identity alone would accept the same file after it had grown or shrunk.
bool FileMark::Matches(const FileStatus& status) const
{
    return SameFile(identity, status.identity) && size == status.size;
}

std::string EncodeJournal(const CommitJournal& journal)
{
    std::string text = std::string(kMagic) + "\n";
    text += journal.state == CommitJournal::State::Committing ? "state committing\n" : "state pending\n";
    text += "file " + Escaped(journal.fileName) + "\n";
    for (const auto& rename : journal.renames) {
        const FileMark& mark = rename.mark;
        text += std::string("rename ") + (rename.step == CommitJournal::Step::SetAside ? "aside " : "in ") +
                std::to_string(mark.identity.volume) + " " + std::to_string(mark.identity.file) + " " +
                std::to_string(mark.size) + " " + Escaped(rename.name) + "\n";
    }
    // The digest covers the newline of the last record too, and DecodeJournal cuts its body at the
    // same place.
    return text + DigestLine(text);
}

std::optional<CommitJournal> DecodeJournal(const std::string& bytes)
{
    if (bytes.empty() || bytes.size() > kLargestJournal || bytes.back() != '\n') return std::nullopt;
    // The digest line closes the journal and vouches for all before it.
    const auto lastStart = bytes.rfind('\n', bytes.size() - 2);
    // The search skips the closing newline to find the one before the last line. A journal that is
    // a single line has no body to check. For a lone newline the start position wraps round and
    // the newline finds itself; the digest comparison then fails.
    if (lastStart == std::string::npos) return std::nullopt;
    // The body keeps its final newline, so the loop below finds an end for each line.
    const std::string body = bytes.substr(0, lastStart + 1);
    if (bytes.compare(lastStart + 1, std::string::npos, DigestLine(body)) != 0) return std::nullopt;

    CommitJournal journal;
    std::size_t at = 0;
    std::size_t lineNumber = 0;
    bool sawState = false;
    bool sawFile = false;
    while (at < body.size()) {
        const auto end = body.find('\n', at);
        const std::string line = body.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        if (lineNumber == 1) {
            if (line != kMagic) return std::nullopt;
            continue;
        }
        const auto words = Words(line);
        // A second state line fails the !sawState test, matches no other branch and ends in the
        // refusal at the bottom; a second file line does the same.
        if (words[0] == "state" && words.size() == 2 && !sawState) {
            if (words[1] == "committing")
                journal.state = CommitJournal::State::Committing;
            else if (words[1] != "pending")
                return std::nullopt;
            sawState = true;
        } else if (words[0] == "file" && words.size() == 2 && !sawFile) {
            const auto name = Unescaped(words[1]);
            if (!name || !BareName(*name)) return std::nullopt;
            journal.fileName = *name;
            // From here on rename lines are accepted; one that comes earlier has no set to be
            // checked against and is refused.
            sawFile = true;
        } else if (words[0] == "rename" && words.size() == 6) {
            CommitJournal::Rename rename;
            if (words[1] == "aside")
                rename.step = CommitJournal::Step::SetAside;
            else if (words[1] != "in")
                return std::nullopt;
            FileMark& mark = rename.mark;
            if (!ParseNumber(words[2], mark.identity.volume) || !ParseNumber(words[3], mark.identity.file) ||
                !ParseNumber(words[4], mark.size))
                return std::nullopt;
            const auto name = Unescaped(words[5]);
            // A journal acts on its own set's files and nothing else.
            if (!name || !BareName(*name) || !sawFile || !IsFileOfSet(*name, journal.fileName)) return std::nullopt;
            rename.name = *name;
            journal.renames.push_back(std::move(rename));
        } else {
            return std::nullopt;
        }
    }
    // Renames may be absent, but a journal without a state or a file name says too little to act
    // on.
    if (!sawState || !sawFile) return std::nullopt;
    return journal;
}

}  // namespace quorvel
