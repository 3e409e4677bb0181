#pragma once
// How piece and template files are named after the file that was split.
// Names are built by plain concatenation of bytes; nothing is normalised.

#include "os/paths.h"

#include <cstdint>
#include <string>

namespace quorvel {

// "<path>.<number>", the number written with at least three digits: 7 -> 007.
std::string PieceName(const std::string& path, std::int64_t number);
// "<path>.tem"
std::string TemplateName(const std::string& path);

// Everything after the last '/' or '\', or after a drive ("C:"): a recorded
// path may come from Windows.
std::string RecordedFileName(const std::string& recordedPath);

// Whether `name` (a bare name) is one of the recovery files of a set whose
// split file is named `fileName`.
bool IsRecoveryNameOf(const std::string& name, const std::string& fileName);

// Whether `text` ends with `end`, byte for byte (a suffix of a set's names
// is matched exactly).
bool EndsWith(const std::string& text, const std::string& end);

}  // namespace quorvel
