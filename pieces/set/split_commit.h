#pragma once
// A split's commit, kept as a journal in its private folder (see
// formats/commit_journal.h) and replayed from it: by the split itself as it
// commits, and by whichever command meets the folder after the split was
// killed. The journal decides everything; nothing is guessed from names.
//
// The states, and what replaying each does:
//   no journal that reads back whole: not ours, never touched;
//   pending (written as the folder is made; the split is writing its new
//     set, or undoing a commit that failed): the renames made are undone
//     and the split's own files removed, so the earlier set stands as it was;
//   committing (written once every new file stands complete in the private
//     folder: the point of no return): the renames still to be made are
//     made, then what they set aside is removed, so the new set stands.
// Every rename is checked against the identity the journal recorded; a file
// that is no longer what the journal says is left alone and named, and the
// folder stays, journal and all, for the user to look at.

#include "formats/commit_journal.h"
#include "os/folders.h"
#include "progress.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// Where a split's commit happens: the set's folder ("" or ending in '/')
// and its private folder inside it (without a trailing '/').
struct CommitPlace {
    std::string folder;
    std::string staging;

    std::string InFolder(const std::string& name) const { return folder + name; }
    std::string Inside(const std::string& name) const { return staging + "/" + name; }
};

// Writes `journal` in place of the one in the private folder, in one step;
// with `sync`, on the disk before it returns.
void WriteJournal(const CommitPlace& place, const CommitJournal& journal, bool sync);
// The journal of the private folder; nothing when it has none that reads
// back whole.
std::optional<CommitJournal> ReadJournal(const CommitPlace& place);

// The committing journal of a split of a file named `fileName` that moves
// the files `names` (beside the set, the template last) into place and the
// earlier files `withdrawn` out of the way: every earlier file under those
// names set aside first, the template and checksum file before the rest
// (while the set is half moved neither vouches for it), then the new files
// moved in, in order; each with the mark of the file it moves.
CommitJournal PlanCommit(const CommitPlace& place, const std::string& fileName, const std::vector<std::string>& names,
                         const std::vector<std::string>& withdrawn);

// Makes the renames of `journal` that are still to be made, in order, once
// every one of them has been checked: a file that is no longer what the
// journal says stops it before its first rename, with a Refusal naming the
// file, which is left alone. A SystemError part-way leaves what was done
// done, and running it again goes on from there.
void FinishRenames(const CommitPlace& place, const CommitJournal& journal, bool sync);
// Undoes the renames of `journal` that were made, in the reverse order,
// with the same checks; the set's folder flushed after them with `sync`.
void UndoRenames(const CommitPlace& place, const CommitJournal& journal, bool sync);

// Once the renames are all made: removes the earlier files they set aside,
// each only while it is still the file recorded.
void RemoveSetAside(const CommitPlace& place, const CommitJournal& journal);
// Removes the split's own files from the private folder (those under its
// set's names, never a set-aside earlier file), telling `progress` as it
// goes; returns how many it removed.
std::size_t RemoveOwnFiles(const CommitPlace& place, const std::string& fileName, const Progress& progress = {});
// Removes the journal and then the folder, once the claim on it is given
// up; throws when the folder still holds anything else.
void RemoveJournalAndFolder(const CommitPlace& place, FolderClaim& claim);

// Settles every split in `folder` ("" or ending in '/') that was killed:
// each private folder of this user's with a journal that no running split claims is
// replayed, under the folder's commit lock. Returns, in words, what it
// found and did, one sentence each; never throws (what it cannot do is
// among those sentences). `lock` says how to take the folder's commit lock:
// waiting for it, or only if it is free, leaving them for later rather than
// wait while a command reads a set there (a split fed by a glue from that
// folder would wait for ever).
enum class SettleLock { Wait, IfFree };
std::vector<std::string> SettleInterruptedSplits(const std::string& folder, SettleLock lock = SettleLock::Wait);

// `notes` and then `note`, one to a line, leaving out empty ones.
std::string JoinNotes(const std::vector<std::string>& notes, const std::string& note);

// What a command reading a set holds for as long as it reads: the set's
// folder settled first, then held against commits (see CommitLock), so
// that a split cannot replace the set under it.
class SettledFolder {
public:
    // `checkStop` runs after the settling and again once the lock is held:
    // it may throw to stop the command.
    SettledFolder(const std::string& folder, const std::function<void()>& checkStop);
    // What settling found and did, in words.
    const std::vector<std::string>& Notes() const { return notes_; }
    // Lets commits in again, once the set has been read.
    void Release() { lock_.reset(); }

private:
    std::vector<std::string> notes_;
    std::optional<CommitLock> lock_;
};

}  // namespace quorvel
