// The POSIX backend of standard_streams.h.

#include "standard_streams.h"
#include "os/standard_streams_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quorvel {

static_assert(kStandardInput == STDIN_FILENO && kStandardOutput == STDOUT_FILENO && kStandardError == STDERR_FILENO);

bool standard_streams::Closed(int fd) { return ::fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

int standard_streams::OpenNullDevice(bool forWriting) { return ::open("/dev/null", forWriting ? O_WRONLY : O_RDONLY); }

void PrepareStandardStreams() {}

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace quorvel
