#pragma once
// The POSIX side of file_status.h, for os/ alone: what stat() reports, in
// the core's own terms.

#include "os/file_status.h"

#include <sys/stat.h>

namespace quorvel {

FileStatus StatusFrom(const struct stat& status);

}  // namespace quorvel
