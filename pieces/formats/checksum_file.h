#pragma once
// The checksum file of a set, FILE.sha256, in the text format of GNU
// sha256sum: "<64 hex digits>  <bare file name>" a line, so that
// `sha256sum -c` checks a set without this program. Names holding a
// backslash, a newline or a carriage return are escaped as sha256sum does
// it: the line starts with a backslash, and the name has "\\", "\n" and "\r"
// in their place. Lines starting with '#' are notes that sha256sum skips;
// "# length N" records the split file's full length. A UTF-8 byte-order
// mark before the first line (as Windows editors save a text) is no part
// of it; one anywhere else is.

#include "formats/file_names.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

struct ChecksumEntry {
    std::string name;      // bare file name, unescaped
    std::string hex;       // 64 lower-case hexadecimal digits
    std::size_t line = 0;  // where it stands in its file, from 1
};

struct ChecksumList {
    std::vector<ChecksumEntry> entries;
    std::optional<std::uint64_t> length;  // from "# length N"
};

std::string EncodeChecksumFile(const ChecksumList& list, const std::string& note);
// Throws a Refusal naming `fileName` and the line at fault when `text` is
// not a checksum file.
ChecksumList ParseChecksumFile(const std::string& text, const std::string& fileName);
// The same reading, handing each entry over as it is read and keeping
// nothing (for sets of thousands of pieces); names given twice are for the
// caller to find, and to report with NamedAgain.
void ReadChecksumLines(const std::string& text, const std::string& fileName,
                       const std::function<void(ChecksumEntry&& entry)>& onEntry, std::optional<std::uint64_t>& length);
// The length of the UTF-8 byte-order mark that `text` starts with: 3, or 0
// without one.
std::size_t ByteOrderMarkLength(const std::string& text);
std::string NamedAgain(const std::string& fileName, const std::string& name, std::size_t line, std::size_t first);

}  // namespace quorvel
