#include "replacing_file.h"

namespace quorvel {

ReplacingFile::ReplacingFile(std::string finalPath)
    : finalPath_(std::move(finalPath)),
      file_(File::CreateTemporaryBeside(finalPath_)),
      temporaryPath_(file_.path())
{
}

ReplacingFile::~ReplacingFile()
{
    if (!committed_) {
        file_ = File();
        RemoveQuietly(temporaryPath_);
    }
}

void ReplacingFile::Commit()
{
    const auto old = StatPath(finalPath_);
    file_.SetMode(old && S_ISREG(old->st_mode) ? (old->st_mode & 07777) : DefaultFileMode());
    file_.Close();
    RenameFile(temporaryPath_, finalPath_);
    committed_ = true;
}

}  // namespace quorvel
