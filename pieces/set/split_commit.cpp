#include "set/split_commit.h"

#include "formats/file_names.h"
#include "os/errors.h"
#include "os/file_system.h"
#include "os/paths.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

namespace quorvel {

namespace {

std::string JournalPath(const CommitPlace& place) { return place.Inside(kJournalName); }

// What stands under `path`, a link as a link; nothing when nothing does.
std::optional<FileStatus> Standing(const std::string& path)
{
    int error = 0;
    auto status = LinkStatus(path, &error);
    if (!status && error != ENOENT) throw SystemError("examine", path, error);
    return status;
}

[[noreturn]] void LeftAlone(const std::string& path, const std::string& why)
{
    throw Refusal(Quoted(path) + " " + why + ", so it was left as it is");
}

}  // namespace

void WriteJournal(const CommitPlace& place, const CommitJournal& journal, bool sync)
{
    // The first is written in place: until it reads back whole, the folder
    // is no one's to settle, and nothing has been written in it yet.
    const bool first = !Standing(JournalPath(place));
    const std::string draft = place.Inside(first ? kJournalName : kJournalDraftName);
    const std::string bytes = EncodeJournal(journal);
    if (bytes.size() > kLargestJournal)
        throw Refusal("The split's journal would be " + std::to_string(bytes.size()) + " bytes, over the " +
                      std::to_string(kLargestJournal) + " a journal may hold; nothing was moved into place");
    File file = File::OpenForWriting(draft);
    file.Truncate(0);
    file.WriteAt(0, bytes.data(), bytes.size());
    if (sync) file.SyncData();
    file.Close();
    if (!first) RenameFile(draft, JournalPath(place));
    if (sync) SyncFolderOf(JournalPath(place));
}

std::optional<CommitJournal> ReadJournal(const CommitPlace& place)
{
    const std::string path = JournalPath(place);
    if (!Standing(path)) return std::nullopt;
    const File file = File::OpenForReading(path);
    const std::uint64_t size = file.OpenedStatus().size;
    if (size > kLargestJournal) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
    return DecodeJournal(bytes);
}

CommitJournal PlanCommit(const CommitPlace& place, const std::string& fileName, const std::vector<std::string>& names,
                         const std::vector<std::string>& withdrawn)
{
    CommitJournal journal{CommitJournal::State::Committing, fileName, {}};
    std::vector<std::string> earlier;
    for (const auto* list : {&names, &withdrawn})
        for (const auto& name : *list) earlier.push_back(FileNameOf(name));
    std::set<std::string> seen;
    auto setAside = [&](const std::string& bare) {
        if (!seen.insert(bare).second) return;
        if (const auto standing = Standing(place.InFolder(bare)))
            journal.renames.push_back({CommitJournal::Step::SetAside, bare, FileMark::Of(*standing)});
    };
    for (const auto& vouching : {TemplateName(fileName), ChecksumName(fileName)})
        if (std::find(earlier.begin(), earlier.end(), vouching) != earlier.end()) setAside(vouching);
    for (const auto& bare : earlier) setAside(bare);
    for (const auto& name : names) {
        const std::string staged = place.Inside(FileNameOf(name));
        const auto written = Standing(staged);
        if (!written) throw SystemError("examine", staged, ENOENT);
        journal.renames.push_back({CommitJournal::Step::MoveIn, FileNameOf(name), FileMark::Of(*written)});
    }
    return journal;
}

namespace {

// One pass over the renames still to be made to finish `journal`: checking
// every one (with `apply` false, so that a replay that cannot finish stops
// before its first rename), or checking and making each.
void FinishPass(const CommitPlace& place, const CommitJournal& journal, bool apply)
{
    // The new file under each name, to know one already moved in; and the
    // names the pass has cleared by setting their earlier files aside.
    std::map<std::string, const FileMark*> newFiles;
    for (const auto& rename : journal.renames)
        if (rename.step == CommitJournal::Step::MoveIn) newFiles[rename.name] = &rename.mark;
    std::set<std::string> cleared;

    for (const auto& rename : journal.renames) {
        const std::string there = place.InFolder(rename.name);
        const auto standing = Standing(there);
        if (rename.step == CommitJournal::Step::SetAside) {
            const std::string kept = place.Inside(SetAsideName(rename.name));
            if (Standing(kept) || !standing) continue;  // set aside already, or gone
            if (rename.mark.Matches(*standing)) {
                if (apply) RenameFile(there, kept);
                cleared.insert(rename.name);
                continue;
            }
            const auto moved = newFiles.find(rename.name);
            if (moved != newFiles.end() && moved->second->Matches(*standing)) continue;
            LeftAlone(there, "is no longer the file the split found there");
        }
        if (standing && rename.mark.Matches(*standing)) continue;  // in place already
        if (standing && !cleared.count(rename.name)) LeftAlone(there, "holds a file the split did not set aside");
        const std::string staged = place.Inside(rename.name);
        const auto ready = Standing(staged);
        if (!ready || !rename.mark.Matches(*ready))
            throw Refusal("The split's new file " + Quoted(staged) + " is gone or no longer the one it wrote");
        if (apply) RenameFile(staged, there);
    }
}

// The same for undoing it: every file moved in goes back, then every
// earlier file set aside.
void UndoPass(const CommitPlace& place, const CommitJournal& journal, bool apply)
{
    std::set<std::string> cleared;
    for (auto it = journal.renames.rbegin(); it != journal.renames.rend(); ++it) {
        const std::string there = place.InFolder(it->name);
        if (it->step == CommitJournal::Step::MoveIn) {
            const auto standing = Standing(there);
            // Not moved in, or moved back already.
            if (!standing || !it->mark.Matches(*standing)) continue;
            const std::string staged = place.Inside(it->name);
            if (Standing(staged)) LeftAlone(staged, "stands where the split's new file goes back");
            if (apply) RenameFile(there, staged);
            cleared.insert(it->name);
            continue;
        }
        const std::string kept = place.Inside(SetAsideName(it->name));
        const auto aside = Standing(kept);
        if (!aside) continue;  // never set aside, or put back already
        if (!it->mark.Matches(*aside)) LeftAlone(kept, "is no longer the earlier file the split set aside");
        if (Standing(there) && !cleared.count(it->name))
            LeftAlone(kept, "is the earlier file, and " + Quoted(there) + " holds a file the split did not put there");
        if (apply) RenameFile(kept, there);
    }
}

}  // namespace

void FinishRenames(const CommitPlace& place, const CommitJournal& journal, bool sync)
{
    FinishPass(place, journal, false);
    FinishPass(place, journal, true);
    if (sync) SyncFolderOf(place.InFolder("."));
}

void UndoRenames(const CommitPlace& place, const CommitJournal& journal, bool sync)
{
    UndoPass(place, journal, false);
    UndoPass(place, journal, true);
    if (sync) SyncFolderOf(place.InFolder("."));
}

void RemoveSetAside(const CommitPlace& place, const CommitJournal& journal)
{
    for (const auto& rename : journal.renames) {
        if (rename.step != CommitJournal::Step::SetAside) continue;
        const std::string kept = place.Inside(SetAsideName(rename.name));
        const auto aside = Standing(kept);
        if (aside && rename.mark.Matches(*aside)) RemoveIfPresent(kept, "an earlier file of the set");
    }
}

std::size_t RemoveOwnFiles(const CommitPlace& place, const std::string& fileName, const Progress& progress)
{
    std::vector<std::string> names;
    for (const auto& name : ListFolder(place.staging))
        if (IsFileOfSet(name, fileName) || name == kJournalDraftName) names.push_back(name);
    std::size_t removed = 0;
    for (const auto& name : names) {
        RemoveIfPresent(place.Inside(name), "an unfinished file");
        ++removed;
        // Only told, never asked: the removal is how a stop ends.
        if (progress && (removed % 64 == 0 || removed == names.size()))
            (void)progress(removed, names.size(), Phase::Removing);
    }
    return removed;
}

void RemoveJournalAndFolder(const CommitPlace& place, FolderClaim& claim)
{
    // Anything else in it keeps the journal, which says whose it is.
    for (const auto& name : ListFolder(place.staging))
        if (name != kJournalName && !FolderClaim::IsClaimFile(name))
            LeftAlone(place.Inside(name), "is not a file the split can account for");
    RemoveIfPresent(JournalPath(place), "the split's journal");
    // Given up first: on Windows the claim is a file in the folder.
    claim.Release();
    RemoveEmptyFolder(place.staging);
}

namespace {

// Replays the journal of one private folder whose claim this process now
// holds. Returns what it did in words ("" when there was nothing to do).
std::string SettleOne(const CommitPlace& place, FolderClaim& claim)
{
    // Read again, now that the folder is locked: its split may have
    // finished and removed it meanwhile.
    const auto journal = ReadJournal(place);
    if (!journal) return {};
    const std::string file = Quoted(place.InFolder(journal->fileName));
    const bool finishing = journal->state == CommitJournal::State::Committing;
    try {
        if (finishing) {
            FinishRenames(place, *journal, true);
            RemoveSetAside(place, *journal);
        } else {
            UndoRenames(place, *journal, true);
        }
        RemoveOwnFiles(place, journal->fileName);
        RemoveJournalAndFolder(place, claim);
    } catch (const std::exception& error) {
        return "An interrupted split of " + file + " could not be " + (finishing ? "finished" : "undone") + ": " +
               error.what() + "; what it left is in " + Quoted(place.staging) + ", with its journal";
    }
    if (finishing) return "An interrupted split of " + file + " was finished: the set is the new one";
    if (journal->renames.empty()) return "The unfinished files of an interrupted split of " + file + " were removed";
    return "An interrupted split of " + file + " was undone: the set is as it was before it";
}

}  // namespace

std::vector<std::string> SettleInterruptedSplits(const std::string& folder, SettleLock how)
{
    std::vector<std::string> said;
    std::vector<CommitPlace> abandoned;
    try {
        for (const auto& name : ListFolder(folder)) {
            if (!IsStagingFolderName(name)) continue;
            CommitPlace place{folder, folder + name};
            try {
                // Only this user's own folders, with a journal, that no
                // running split claims (a probe: the claim is taken for
                // good under the lock).
                if (!IsOwnFolder(place.staging) || !ReadJournal(place) || !FolderClaim(place.staging).Held()) continue;
            } catch (const std::exception& error) {
                said.push_back("An interrupted split's folder " + Quoted(place.staging) +
                               " could not be looked at: " + error.what());
                continue;
            }
            abandoned.push_back(std::move(place));
        }
    } catch (const std::exception&) {
        // A folder that cannot be listed holds nothing this command can
        // settle; what it goes on to do says why, if it matters.
        return said;
    }
    if (abandoned.empty()) return said;
    try {
        // Nobody commits meanwhile, nobody reads a set half moved, and a
        // folder is claimed only by whoever settles it under this lock.
        const CommitLock lock(folder, how == SettleLock::Wait ? CommitLock::Mode::Exclusive
                                                              : CommitLock::Mode::ExclusiveIfFree);
        if (!lock.Held()) return said;
        for (const auto& place : abandoned) {
            std::string done;
            try {
                FolderClaim claim(place.staging);
                if (claim.Held()) done = SettleOne(place, claim);
            } catch (const std::exception& error) {
                done = "An interrupted split's folder " + Quoted(place.staging) +
                       " could not be looked at: " + error.what();
            }
            if (!done.empty()) said.push_back(done);
        }
    } catch (const std::exception& error) {
        said.push_back("Interrupted splits in " + Quoted(folder.empty() ? "." : folder) +
                       " could not be settled: " + error.what());
    }
    return said;
}

std::string JoinNotes(const std::vector<std::string>& notes, const std::string& note)
{
    std::string joined;
    for (const auto& line : notes)
        if (!line.empty()) joined += (joined.empty() ? "" : "\n") + line;
    if (!note.empty()) joined += (joined.empty() ? "" : "\n") + note;
    return joined;
}

SettledFolder::SettledFolder(const std::string& folder, const std::function<void()>& checkStop)
    : notes_(SettleInterruptedSplits(folder))
{
    if (checkStop) checkStop();
    try {
        lock_.emplace(folder, CommitLock::Mode::Shared);
    } catch (const std::exception&) {
        // A folder that cannot be opened: the command's own reading of it
        // fails next, with its reason.
    }
    if (checkStop) checkStop();
}

}  // namespace quorvel
