#include "operations/staged_set.h"

#include "base/reporting_failure.h"
#include "formats/file_names.h"
#include "os/errors.h"
#include "os/folders.h"
#include "os/paths.h"

#include <utility>

namespace quorvel {

StagedSet::StagedSet(const std::string& path)
    : fileName_(FileNameOf(path)), settled_(SettleInterruptedSplits(FolderOf(path), SettleLock::IfFree))
{
    place_.folder = FolderOf(path);
    place_.staging = CreateFolderIn(place_.folder, kStagingPrefix);
    try {
        // Claimed before its journal says whose it is: a folder with a
        // journal and no claim is one to settle. Not flushed: the flush of
        // the pieces' file system takes it along, and until then a folder
        // without it is only left for the user to remove.
        claim_ = FolderClaim(place_.staging);
        WriteJournal(place_, CommitJournal{CommitJournal::State::Pending, fileName_, {}}, false);
    } catch (...) {
        RethrowAdding(Discard());
    }
}

StagedSet::~StagedSet() { Discard({}); }

std::string StagedSet::Staged(const std::string& name) const { return place_.Inside(FileNameOf(name)); }

void StagedSet::Commit(const std::vector<std::string>& names, bool sync, const std::function<void()>& lastChance,
                       const std::function<std::vector<std::string>()>& withdrawn)
{
    // What a split killed since this one began left is settled before the
    // earlier set is judged.
    for (auto& said : SettleInterruptedSplits(place_.folder)) settled_.push_back(std::move(said));
    // Another split's commit takes a few milliseconds; waiting is better
    // than a set of two splits' files.
    const CommitLock folderLock(place_.folder);
    if (lastChance) lastChance();
    const std::vector<std::string> leftovers = withdrawn ? withdrawn() : std::vector<std::string>{};
    CommitJournal journal = PlanCommit(place_, fileName_, names, leftovers);
    try {
        // The point of no return: from here on, whoever replays the
        // journal finishes the commit.
        WriteJournal(place_, journal, sync);
        FinishRenames(place_, journal, sync);
    } catch (...) {
        // Back as it was: pending again, so that a kill now is undone too.
        std::string left;
        try {
            journal.state = CommitJournal::State::Pending;
            WriteJournal(place_, journal, sync);
            UndoRenames(place_, journal, sync);
        } catch (const std::exception& error) {
            // Kept, journal and all, for the next command in the folder.
            finished_ = true;
            claim_.Release();
            left = std::string("; putting the earlier set back failed: ") + error.what() +
                   "; the next split, glue, verify or repair in the folder puts it back from " + Quoted(place_.staging);
        }
        RethrowAdding(left);
    }
    finished_ = true;
    // The new set stands; what it replaced goes. What cannot go now is the
    // next command's to remove, as the journal says.
    try {
        RemoveSetAside(place_, journal);
        RemoveJournalAndFolder(place_, claim_);
    } catch (...) {
        claim_.Release();
    }
}

std::string StagedSet::Discard(const Progress& progress) noexcept
{
    if (finished_) return {};
    finished_ = true;
    std::size_t removed = 0;
    std::string said;
    try {
        removed = RemoveOwnFiles(place_, fileName_, progress);
        RemoveJournalAndFolder(place_, claim_);
    } catch (const std::exception& error) {
        said = std::string("; the unfinished set in ") + Quoted(place_.staging) + " could not be removed (" +
               error.what() + "): remove it by hand";
    }
    claim_.Release();
    if (!said.empty()) return said;
    // What the user had is as it was; of this split, nothing is left.
    return removed > 0 ? "; nothing it wrote was kept" : "";
}

}  // namespace quorvel
