#pragma once
// The journal a split keeps in its private folder: which split the folder
// belongs to, and, once it commits, every rename it makes in the set's
// folder, each with the identity of the file it moves. Whoever meets the
// folder after the split was killed replays it: a pending journal is undone,
// a committing one is finished. A folder without a journal that reads back
// whole is not ours, and is never touched.
//
// The journal is text, one record a line, closed by the SHA-256 of every
// line before it: a journal cut short or changed reads as none.

#include "os/file_status.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// What a journal records of a file, to tell later that a name still leads
// to the very file it moved: its identity and its size, which a rename
// changes on no file system (not its modification time: a rename on FAT
// through FUSE stamps the file with the time of the rename).
struct FileMark {
    FileIdentity identity;
    std::uint64_t size = 0;

    static FileMark Of(const FileStatus& status) { return {status.identity, status.size}; }
    bool Matches(const FileStatus& status) const;
};

struct CommitJournal {
    // Before the point of no return the split is undone; after it, finished.
    enum class State { Pending, Committing };
    // One rename in the set's folder. An earlier file is set aside into the
    // private folder (under SetAsideName); a new file moves from the
    // private folder into the set's folder. Names are bare names.
    enum class Step { SetAside, MoveIn };
    struct Rename {
        Step step = Step::MoveIn;
        std::string name;
        FileMark mark;  // the earlier file set aside, or the new file moved in
    };

    State state = State::Pending;
    // The bare name of the split file: the files of the private folder
    // under its set's names are the split's own.
    std::string fileName;
    // The renames in the order they are made; undone in the reverse order.
    std::vector<Rename> renames;
};

// The journal's bytes, and the journal they hold: nothing when they are not
// a whole journal (another file, one cut short, or one naming anything but
// the files of its own set).
std::string EncodeJournal(const CommitJournal& journal);
std::optional<CommitJournal> DecodeJournal(const std::string& bytes);

// The largest journal: a line for each of a set's files at most twice
// (32,767 pieces and its side files), each under 900 bytes with a 255-byte
// name escaped three times over.
inline constexpr std::size_t kLargestJournal = 64u << 20;

}  // namespace quorvel
