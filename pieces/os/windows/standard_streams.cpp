// The Windows backend of standard_streams.h.

#include "standard_streams.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace quorvel {

namespace {

// No handle behind the number (-1), or none given to a program without a
// console (-2).
bool Closed(int fd) { return _get_osfhandle(fd) < 0; }

}  // namespace

ClosedStandardStreams ReopenClosedStandardStreams()
{
    ClosedStandardStreams closed;
    closed.input = Closed(kStandardInput);
    closed.output = Closed(kStandardOutput);
    closed.error = Closed(kStandardError);
    // In order from 0, so that _open() fills exactly the missing numbers.
    const bool missing[] = {closed.input, closed.output, closed.error};
    for (int fd = 0; fd < 3; ++fd) {
        if (!missing[fd]) continue;
        if (_open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY) != fd) std::_Exit(1);
    }
    return closed;
}

void PrepareStandardStreams()
{
    for (FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
}

bool IsTerminal(int fd) { return _isatty(fd) != 0; }

}  // namespace quorvel
