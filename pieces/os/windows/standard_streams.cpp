#include "standard_streams.h"

#include <fcntl.h>
#include <io.h>

#include <cstdlib>

namespace quorvel {

namespace {

// No handle behind the number (-1), or none given to a program without a
// console (-2).
bool Closed(int fd) { return _get_osfhandle(fd) < 0; }

}  // namespace

ClosedStandardStreams ReopenClosedStandardStreams()
{
    ClosedStandardStreams closed;
    closed.input = Closed(0);
    closed.output = Closed(1);
    closed.error = Closed(2);
    // In order from 0, so that _open() fills exactly the missing numbers.
    const bool missing[] = {closed.input, closed.output, closed.error};
    for (int fd = 0; fd < 3; ++fd) {
        if (!missing[fd]) continue;
        const int opened = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        // Any file opened later could become a standard stream.
        if (opened != fd) std::_Exit(1);
    }
    return closed;
}

bool StandardErrorIsTerminal() { return _isatty(2) != 0; }

}  // namespace quorvel
