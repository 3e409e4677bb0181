#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quorvel {

namespace {

bool Closed(int fd) { return ::fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

}  // namespace

ClosedStandardStreams ReopenClosedStandardStreams()
{
    ClosedStandardStreams closed;
    closed.input = Closed(STDIN_FILENO);
    closed.output = Closed(STDOUT_FILENO);
    closed.error = Closed(STDERR_FILENO);
    // In order from 0, so that open() fills exactly the missing numbers.
    const bool missing[] = {closed.input, closed.output, closed.error};
    for (int fd = 0; fd < 3; ++fd) {
        if (!missing[fd]) continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // Any file opened later could become a standard stream.
        if (opened != fd) std::_Exit(1);
    }
    return closed;
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace quorvel
