#pragma once
// The standard streams at a program's edge.
//
// A program started with standard input, output or error closed (`>&-`)
// would hand those numbers to the next files it opens: a piece or the
// signal descriptor would become "standard output", and a message printed
// there would land in it. Each missing one is opened on the null device
// first, and remembered, so that the program can still tell that what it
// prints there goes nowhere.
//
// os/standard_streams.cpp (POSIX) and os/windows/standard_streams.cpp.

namespace quorvel {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

struct ClosedStandardStreams {
    bool input = false;
    bool output = false;
    bool error = false;
};

// Call first thing in main, before anything opens a file. Ends the process
// when the null device cannot take a missing number: any file opened later
// could become a standard stream.
ClosedStandardStreams ReopenClosedStandardStreams();

// On Windows: standard streams in binary mode (text mode turns each "\n" of
// `split -` or `glue T -` data into "\r\n") and UTF-8 on the console.
// Nothing on POSIX.
void PrepareStandardStreams();

// Whether descriptor `fd` is a terminal.
bool IsTerminal(int fd);

}  // namespace quorvel
