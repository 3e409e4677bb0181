// The Windows backend of standard_streams.h.

#include "standard_streams.h"
#include "os/standard_streams_backend.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <initializer_list>

namespace quorvel {

// No handle behind the number (-1), or none given to a program without a
// console (-2).
bool standard_streams::Closed(int fd) { return _get_osfhandle(fd) < 0; }

int standard_streams::OpenNullDevice(bool forWriting) { return _open("NUL", forWriting ? _O_WRONLY : _O_RDONLY); }

void PrepareStandardStreams()
{
    for (FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
}

bool IsTerminal(int fd) { return _isatty(fd) != 0; }

}  // namespace quorvel
