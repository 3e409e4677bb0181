#pragma once
// A split writes its new set into a private folder beside the place the set
// will stand, and moves it into place only once every file of it is written
// (and, with a flush, on the disk). Until then an earlier set of the same
// name stays exactly as it was, whatever stops the split: a failure, a stop
// or a kill. The move itself cannot be stopped: a stop that arrives during
// it waits until the new set stands whole.
//
// While the files are moved, each earlier file under a name is first set
// aside in the folder, and a move that fails puts every one of them back.
// The template goes last: while it is still in the folder the move is
// unfinished, and once it has left, the new set stands. So a run killed
// during the move leaves its folder for the next split there to settle
// before it starts: earlier files put back while the template is still
// inside, removed once it has left (never put back over the new set).

#include "os/folders.h"
#include "progress.h"

#include <functional>
#include <string>
#include <vector>

namespace quorvel {

class StagedSet {
public:
    // Cleans up after killed runs in the folder of `path`, then makes
    // the folder and holds a claim on it (FolderClaim) for as long as this
    // object lives.
    explicit StagedSet(const std::string& path);
    StagedSet(const StagedSet&) = delete;
    StagedSet& operator=(const StagedSet&) = delete;
    // Discards the new set unless it was committed.
    ~StagedSet();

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
    // `withdrawn` is asked only then, so it finds what the other left.
    // `lastChance` runs once the lock is held, before the first rename; it
    // may throw to give up, changing nothing.
    void Commit(const std::vector<std::string>& names, bool sync, const std::function<void()>& lastChance = {},
                const std::function<std::vector<std::string>()>& withdrawn = {});

    // Removes the folder and all it holds. Returns "" or a sentence to add
    // to the failure being reported, naming what was left.
    // `progress` is told the files removed so far, as a phase of its own:
    // a large set takes a while to remove.
    std::string Discard(const Progress& progress = {}) noexcept;

private:
    std::string path_;
    std::string folder_;   // where the set stands: "" or ending in '/'
    std::string staging_;  // the private folder, without a trailing '/'
    FolderClaim claim_;
    bool finished_ = false;
};

}  // namespace quorvel
