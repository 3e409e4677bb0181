#include "base/replacing_file.h"

#include "os/errors.h"
#include "os/folder_entries.h"
#include "os/paths.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace quorvel {

namespace {

bool IsLeftoverName(const std::string& name, const std::string& prefix)
{
    if (name.size() != prefix.size() + kTemporaryRandomLetters || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

}  // namespace

void RemoveAbandonedTemporaries(const std::string& finalPath) noexcept
{
    try {
        const std::string folder = FolderOf(finalPath);
        const std::string prefix = FileNameOf(TemporaryPrefix(finalPath));
        std::vector<std::string> leftovers;
        {
            FolderEntries entries(folder.empty() ? "." : folder);
            if (!entries.Opened()) return;
            while (const char* name = entries.Next())
                if (IsLeftoverName(name, prefix)) leftovers.push_back(folder + name);
        }
        for (const auto& path : leftovers) {
            File leftover;
            try {
                leftover = File::OpenForReading(path);
            } catch (const std::runtime_error&) {
                continue;  // gone meanwhile, or not a file of ours
            }
            // Locked: still being written. Without locks there is no telling,
            // so it stays.
            bool supported = true;
            if (!leftover.TryLockExclusive(&supported) || !supported) continue;
            // Still the file that was locked, not one put there since.
            const auto now = StatPath(path);
            if (now && SameFile(*now, leftover.OpenedStatus())) RemoveQuietly(path);
        }
    } catch (...) {
        // Cleaning up after others is a kindness; it must never fail the work.
    }
}

ReplacingFile::ReplacingFile(std::string finalPath, const std::function<void()>& beforeCreating)
    : finalPath_(std::move(finalPath))
{
    RemoveAbandonedTemporaries(finalPath_);
    const auto old = StatPath(finalPath_);
    const bool replacing = old && old->kind == FileKind::Regular;
    const FilePermissions permissions = replacing ? old->permissions : kNewFilePermissions;
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Created no more open to others than the old file (the umask may
        // close it further; its owner, this process, may read it to lock
        // it); the exact bits follow before anything is written.
        if (beforeCreating) beforeCreating();
        File file = File::CreateTemporaryBeside(finalPath_, temporaryPath_,
                                                replacing ? (permissions & 0777) | 0600 : permissions);
        try {
            if (beforeCreating) beforeCreating();
            File lock;
            try {
                lock = File::OpenForReading(temporaryPath_);
            } catch (const std::runtime_error& error) {
                // Another run cleaning up took it between its creation and
                // this open: take another name.
                if (ErrorNumber(error) != ENOENT) throw;
                continue;
            }
            if (replacing) file.SetPermissions(permissions);
            // Someone cleaning up took it between its creation and this lock
            // (and removes it), or removed it already: take another name.
            if (lock.TryLockExclusive() && lock.Status().links > 0) {
                file_ = std::move(file);
                lock_ = std::move(lock);
                return;
            }
        } catch (...) {
            file = File();
            RemoveQuietly(temporaryPath_);
            throw;
        }
    }
    throw SystemError("create", finalPath_, EEXIST);
}

ReplacingFile::~ReplacingFile() { Discard(); }

void ReplacingFile::Commit(bool sync, const std::function<void()>& beforeRename)
{
    if (sync) file_.SyncData();
    file_.Close();
    if (beforeRename) beforeRename();
    RenameFile(temporaryPath_, finalPath_);
    finished_ = renamed_ = true;
    lock_ = File();
    if (sync) SyncFolderOf(finalPath_);
}

std::string ReplacingFile::Discard() noexcept
{
    if (finished_) return {};
    finished_ = true;
    file_ = File();
    // Removed while still locked, so nobody else takes it for a leftover.
    const int error = RemoveFile(temporaryPath_);
    lock_ = File();
    if (error == 0 || error == ENOENT) return {};
    return "; the unfinished file " + Quoted(temporaryPath_) + " could not be removed (" + std::strerror(error) +
           "): remove it by hand";
}

}  // namespace quorvel
