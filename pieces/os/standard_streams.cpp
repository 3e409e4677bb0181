#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quorvel {

static_assert(kStandardInput == STDIN_FILENO && kStandardOutput == STDOUT_FILENO && kStandardError == STDERR_FILENO);

namespace {

bool Closed(int fd) { return ::fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

}  // namespace

ClosedStandardStreams ReopenClosedStandardStreams()
{
    ClosedStandardStreams closed;
    closed.input = Closed(kStandardInput);
    closed.output = Closed(kStandardOutput);
    closed.error = Closed(kStandardError);
    // In order from 0, so that open() fills exactly the missing numbers.
    const bool missing[] = {closed.input, closed.output, closed.error};
    for (int fd = 0; fd < 3; ++fd) {
        if (!missing[fd]) continue;
        if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) std::_Exit(1);
    }
    return closed;
}

void PrepareStandardStreams() {}

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace quorvel
