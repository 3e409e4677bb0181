#include "operations/staged_set.h"

#include "base/reporting_failure.h"
#include "formats/file_names.h"
#include "os/errors.h"
#include "os/folders.h"
#include "os/paths.h"

#include <algorithm>
#include <utility>

namespace quorvel {

namespace {

// Whether a private folder's new set is still to go into place: its
// template, which goes last, has not left.
bool TemplateStillInside(const std::vector<std::string>& names)
{
    const std::string suffix = TemplateName("");
    for (const auto& name : names)
        if (EndsWith(name, suffix)) return true;
    return false;
}

// Settles what a killed run left: before its commit point the earlier files
// it set aside go back, after it they go; then the folder is removed. Never
// throws: what cannot be done stays for the user to see.
void CleanUpAbandoned(const std::string& folder, const std::string& staging) noexcept
{
    try {
        FolderClaim claim(staging);
        // Held: a split still running. Without locks there is no telling.
        if (!claim.Held()) return;
        const auto names = ListFolder(staging);
        const bool putBack = TemplateStillInside(names);
        for (const auto& name : names) {
            if (FolderClaim::IsClaimFile(name)) continue;
            const std::string inside = staging + "/" + name;
            if (const auto original = SetAsideOriginal(name); original && putBack) {
                RenameFile(inside, folder + *original);
            } else {
                RemoveIfPresent(inside, "an unfinished piece");
            }
        }
        claim.Release();
        RemoveEmptyFolder(staging);
    } catch (...) {
    }
}

}  // namespace

StagedSet::StagedSet(const std::string& path) : path_(path), folder_(FolderOf(path))
{
    for (const auto& name : ListFolder(folder_))
        if (IsStagingFolderName(name) && IsFolder(folder_ + name)) CleanUpAbandoned(folder_, folder_ + name);
    staging_ = CreateFolderIn(folder_, kStagingPrefix);
    try {
        claim_ = FolderClaim(staging_);
    } catch (...) {
        RemoveEmptyFolder(staging_);
        throw;
    }
}

StagedSet::~StagedSet() { Discard({}); }

std::string StagedSet::Staged(const std::string& name) const { return staging_ + "/" + FileNameOf(name); }

void StagedSet::Commit(const std::vector<std::string>& names, bool sync, const std::function<void()>& lastChance,
                       const std::function<std::vector<std::string>()>& withdrawn)
{
    // Another split's commit takes a few milliseconds; waiting is better
    // than a set of two splits' files.
    const CommitLock folderLock(folder_);
    if (lastChance) lastChance();
    const std::vector<std::string> leftovers = withdrawn ? withdrawn() : std::vector<std::string>{};
    std::vector<std::string> placed;
    std::vector<std::string> setAside;
    try {
        // Set aside as the replaced ones are, and first: until the template
        // is in place they are put back like them, and after it they go
        // with them.
        for (const auto& name : leftovers) {
            const std::string bare = FileNameOf(name);
            RenameFile(folder_ + bare, SetAsideName(Staged(bare)));
            setAside.push_back(bare);
        }
        for (const auto& name : names) {
            const std::string bare = FileNameOf(name);
            const std::string final = folder_ + bare;
            if (NameInUse(final)) {
                RenameFile(final, SetAsideName(Staged(bare)));
                setAside.push_back(bare);
            }
            RenameFile(Staged(bare), final);
            placed.push_back(bare);
        }
        if (sync) SyncFolderOf(path_);
    } catch (...) {
        // Back as it was: the new files into the folder, the earlier ones
        // where they stood.
        std::string left;
        for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
            try {
                RenameFile(folder_ + *it, Staged(*it));
            } catch (const std::exception& error) {
                left += std::string("; ") + error.what();
            }
        }
        for (auto it = setAside.rbegin(); it != setAside.rend(); ++it) {
            try {
                RenameFile(SetAsideName(Staged(*it)), folder_ + *it);
            } catch (const std::exception& error) {
                left += std::string("; ") + error.what() + " (the earlier file is " +
                        Quoted(SetAsideName(Staged(*it))) + ")";
            }
        }
        RethrowAdding(left.empty() ? std::string() : "; putting the earlier set back failed" + left);
    }
    finished_ = true;
    // The new set stands; what it replaced goes.
    for (const auto& bare : setAside) RemoveQuietly(SetAsideName(Staged(bare)));
    claim_.Release();
    try {
        RemoveEmptyFolder(staging_);
    } catch (...) {
    }
}

std::string StagedSet::Discard(const Progress& progress) noexcept
{
    if (finished_) return {};
    finished_ = true;
    std::string said;
    std::size_t removed = 0;
    try {
        // An earlier file that a failed commit could not put back is the
        // user's, and stays (with the folder) for them to see; and so does
        // the new template, which tells the next split in the folder to
        // put it back.
        const auto inside = ListFolder(staging_);
        const bool keepTemplate = std::any_of(
            inside.begin(), inside.end(), [](const std::string& name) { return SetAsideOriginal(name).has_value(); });
        std::vector<std::string> names;
        for (const auto& name : inside)
            if (!SetAsideOriginal(name) && !FolderClaim::IsClaimFile(name) &&
                !(keepTemplate && EndsWith(name, TemplateName(""))))
                names.push_back(name);
        for (const auto& name : names) {
            RemoveIfPresent(staging_ + "/" + name, "an unfinished file");
            ++removed;
            // Only told, never asked: the removal is how a stop ends.
            if (progress && (removed % 64 == 0 || removed == names.size()))
                (void)progress(removed, names.size(), Phase::Removing);
        }
        // Given up first: on Windows the claim is a file in the folder.
        claim_.Release();
        RemoveEmptyFolder(staging_);
    } catch (const std::exception& error) {
        said = std::string("; the unfinished set in ") + Quoted(staging_) + " could not be removed (" + error.what() +
               "): remove it by hand";
    }
    claim_.Release();
    if (!said.empty()) return said;
    // What the user had is as it was; of this split, nothing is left.
    return removed > 0 ? "; nothing it wrote was kept" : "";
}

}  // namespace quorvel
