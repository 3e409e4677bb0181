#pragma once
// Runs another program as a shell would: its standard streams from and to
// files or a pipe, in a working folder of its own; then tells how it ended.
// POSIX forks and execs; Windows starts it with CreateProcessW, its
// arguments quoted as the C runtime parses them back.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace quorvel::support {

#if defined(_WIN32)
using ProgramId = void*;  // the process's HANDLE
#else
using ProgramId = int;  // its pid
#endif

struct ProgramStreams {
    // Files for its standard output and error (made or emptied); "" leaves
    // it this process's.
    std::string out;
    std::string err;
    // A descriptor (C runtime number) for its standard input, -1 to leave
    // it this process's; a pipe's end, say.
    int in = -1;
    // Its working folder, "" for this process's.
    std::string folder;
};

// Starts `args`, the program's path first. `inChild` (POSIX only) runs in
// the child before the program replaces it: limits, closed streams.
ProgramId StartProgram(const std::vector<std::string>& args, const ProgramStreams& streams,
                       const std::function<void()>& inChild = {});

// How it ended: the status it exited with, or (POSIX) the signal that
// ended it. On Windows a killed program has exited with the status it was
// given.
struct ProgramEnd {
    int exitCode = -1;  // when it exited
    int killedBy = 0;   // when a signal ended it
};
ProgramEnd WaitForProgram(ProgramId program);

// Ends it at once, as a crash or a power cut would end its work: SIGKILL,
// or TerminateProcess with status 1.
void KillProgram(ProgramId program);

// Whether this runs under wine, whose file system takes far longer than
// Windows' over some work.
bool UnderWine();
// Why a test of tens of thousands of new files in one folder is left to
// Linux and Windows: wine looks each new name up by reading the whole
// folder (it matches names without regard to case), which takes it over
// ten minutes for 32767 pieces.
inline constexpr const char* kWineAndManyFiles = "32767 new files in one folder take wine over ten minutes";

// A pipe, both ends C runtime descriptors closed on exec (not inherited).
void MakePipe(int ends[2]);
// Writes `size` bytes to a descriptor; false once the reader is gone.
bool WriteToDescriptor(int fd, const void* data, std::size_t size);
void CloseDescriptor(int fd);

}  // namespace quorvel::support
