#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>
#if defined(_WIN32)
#include <io.h>
#endif

#include <cerrno>
#include <cstdlib>

namespace quorvel::cli {

namespace {

#if defined(_WIN32)
// No handle behind the number (-1), or none given to a program without a
// console (-2).
bool Closed(int fd) { return _get_osfhandle(fd) < 0; }
constexpr const char* kNowhere = "NUL";
#else
bool Closed(int fd) { return ::fcntl(fd, F_GETFD) < 0 && errno == EBADF; }
constexpr const char* kNowhere = "/dev/null";
#endif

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
        const int opened = ::open(kNowhere, fd == 0 ? O_RDONLY : O_WRONLY);
        // Without /dev/null there is no safe way on: any file opened later
        // could become a standard stream.
        if (opened != fd) std::_Exit(1);
    }
    return closed;
}

}  // namespace quorvel::cli
