#pragma once
// Every name of a set, made and told apart here: its pieces, template,
// checksum file and recovery files, named after the file that was split,
// and the names a split gives its files until they are in place. Names are
// built by plain concatenation of bytes; nothing is normalised. (The
// temporary files that replace a file are named by os/, which makes them.)

#include "os/paths.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

// "<path>.<number>", the number written with at least three digits: 7 -> 007.
std::string PieceName(const std::string& path, std::int64_t number);
// "<path>.tem"
std::string TemplateName(const std::string& path);

inline constexpr const char* kChecksumSuffix = ".sha256";
// "<path>.sha256", beside "<path>.tem".
std::string ChecksumName(const std::string& path);

// "<path>.rec000", "<path>.rec001", ...: never the name of a piece
// ("<path>.<digits>"), of a template (".tem") or of a checksum file
// (".sha256"), whatever `path` ends with.
std::string RecoveryName(const std::string& path, std::int64_t number);

// A split's private folder, beside the set, where its files are written
// until its commit: the prefix, then random letters (see CreateFolderIn).
// Short, so that a path that fits where the set stands fits there too.
inline constexpr const char* kStagingPrefix = ".quorvel-split-";
// Whether a bare name is that of such a folder.
bool IsStagingFolderName(const std::string& name);

// The journal of its commit, in that folder (see formats/commit_journal.h),
// and the name it is written under before it replaces the one there.
inline constexpr const char* kJournalName = ".quorvel-journal";
inline constexpr const char* kJournalDraftName = ".quorvel-journal.new";

// Whether a bare name is one of the files a split of a file named
// `fileName` writes: a piece, the template, the checksum file or a
// recovery file.
bool IsFileOfSet(const std::string& name, const std::string& fileName);

// What an earlier split's file is called, in that folder, while the commit
// puts the new one in its place.
std::string SetAsideName(const std::string& name);

// Everything after the last '/' or '\', or after a drive ("C:"): a recorded
// path may come from Windows.
std::string RecordedFileName(const std::string& recordedPath);

// Whether `name` (a bare name) is one of the recovery files of a set whose
// split file is named `fileName`.
bool IsRecoveryNameOf(const std::string& name, const std::string& fileName);

// Whether `text` ends with `end`, byte for byte.
bool EndsWith(const std::string& text, const std::string& end);

// Whether two names are the same but for the case of their ASCII letters
// (names are bytes: no locale is asked).
bool EqualIgnoringCase(const std::string& a, const std::string& b);

// Which of a set's own files a path names by its suffix alone: ".tem",
// ".sha256" or ".recNNN" (three digits or more), each in any case of ASCII
// letters, as a copy, another system or a disk that ignores case may spell
// it. The one rule for telling a set's side files apart by name.
struct SideFileName {
    enum class Kind { None, Template, Checksums, Recovery };
    Kind kind = Kind::None;
    // The path without its suffix: the file the set was split from, as its
    // files are named after it. Empty for Kind::None, and a suffix alone
    // names no file.
    std::string splitFile;
};
SideFileName SideFileNamed(const std::string& path);

// The number of the piece a bare name is, when it is one of the pieces of
// a split file named `fileName`, spelled exactly as PieceName spells it.
std::optional<std::int64_t> PieceNumberOf(const std::string& name, const std::string& fileName);

// The number of the recovery file a bare name is, when it is one of those
// of a split file named `fileName`, spelled exactly as RecoveryName spells
// it.
std::optional<std::int64_t> RecoveryNumberOf(const std::string& name, const std::string& fileName);

}  // namespace quorvel
