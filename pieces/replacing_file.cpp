/*
 * The temporary file made by the constructor is either renamed by Commit or unlinked by Discard,
 * which the destructor repeats harmlessly because finished_ is set by both.
 */
#include "replacing_file.h"

#include "errors.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvel {

// temporaryPath_ is declared before file_, so it already exists when creating the file fills it
// in.
ReplacingFile::ReplacingFile(std::string finalPath)
    : finalPath_(std::move(finalPath)), file_(File::CreateTemporaryBeside(finalPath_, temporaryPath_))
{
}

ReplacingFile::~ReplacingFile() { Discard(); }

void ReplacingFile::Commit(bool sync, const std::function<void()>& beforeRename)
{
    if (const auto old = StatPath(finalPath_); old && S_ISREG(old->st_mode)) file_.SetMode(old->st_mode & 07777);
    if (sync) file_.SyncData();
    file_.Close();
    if (beforeRename) beforeRename();
    RenameFile(temporaryPath_, finalPath_);
    // Set before the folder sync: if that throws, Discard must not act any more.
    finished_ = renamed_ = true;
    if (sync) SyncFolderOf(finalPath_);
}

std::string ReplacingFile::Discard() noexcept
{
    if (finished_) return {};
    finished_ = true;
    file_ = File();
    if (::unlink(temporaryPath_.c_str()) == 0 || errno == ENOENT) return {};
    return "; the unfinished file " + Quoted(temporaryPath_) + " could not be removed (" + std::strerror(errno) +
           "): remove it by hand";
}

}  // namespace quorvel
