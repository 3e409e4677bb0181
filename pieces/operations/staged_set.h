#pragma once
// A split writes its new set into a private folder beside the place the set
// will stand, and moves it into place only once every file of it is written
// (and, with a flush, on the disk). Until then an earlier set of the same
// name stays exactly as it was, whatever stops the split: a failure, a stop
// or a kill. The move itself cannot be stopped: a stop that arrives during
// it waits until the new set stands whole.
//
// The folder keeps the commit's journal (set/split_commit.h): written as the
// folder is made, and again, listing every rename, at the point of no
// return. A split killed at any moment is finished or undone from it by
// whichever command next meets the folder.

#include "os/folders.h"
#include "progress.h"
#include "set/split_commit.h"

#include <functional>
#include <string>
#include <vector>

namespace quorvel {

class StagedSet {
public:
    // Settles what killed splits left in the folder of `path`, then makes
    // the private folder, holds a claim on it (FolderClaim) for as long as
    // this object lives, and writes its pending journal.
    explicit StagedSet(const std::string& path);
    StagedSet(const StagedSet&) = delete;
    StagedSet& operator=(const StagedSet&) = delete;
    // Discards the new set unless it was committed.
    ~StagedSet();

    // What settling the folder found and did, in words.
    const std::vector<std::string>& Settled() const { return settled_; }

    // Where a file of the new set is written until the commit: `name` (a
    // name beside `path`) inside the folder.
    std::string Staged(const std::string& name) const;

    // Moves the files named (beside `path`; in this order, the template
    // last) into place, and the earlier files that `withdrawn` names
    // (beside `path`: those the new set has none to replace) out of the
    // way. Either the new set stands whole when it returns, with none of
    // those earlier files beside it, or it throws and the earlier files
    // stand as they were. Two splits in one folder commit one after the
    // other, never interleaved: the folder is locked meanwhile, and
    // `withdrawn` is asked only then, so it finds what the other left (it
    // may throw to refuse, changing nothing). `lastChance` runs once the
    // lock is held, before the first rename; it may throw to give up,
    // changing nothing.
    void Commit(const std::vector<std::string>& names, bool sync, const std::function<void()>& lastChance = {},
                const std::function<std::vector<std::string>()>& withdrawn = {});

    // Removes the split's files, its journal and the folder. Returns "" or a
    // sentence to add to the failure being reported, naming what was left.
    // `progress` is told the files removed so far, as a phase of its own:
    // a large set takes a while to remove.
    std::string Discard(const Progress& progress = {}) noexcept;

private:
    std::string fileName_;  // the split file's bare name
    std::vector<std::string> settled_;
    CommitPlace place_;
    FolderClaim claim_;
    bool finished_ = false;
};

}  // namespace quorvel
