#pragma once
// A program started with standard input, output or error closed (`>&-`)
// would hand those numbers to the next files it opens: a piece or the
// signal descriptor would become "standard output", and a message printed
// there would land in it. Each missing one is opened on the system's null
// device first, and remembered, so that the program can still tell that what
// it prints there goes nowhere.

namespace quorvel {

// The C runtime's numbers of the streams a program is given.
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;

struct ClosedStandardStreams {
    bool input = false;
    bool output = false;
    bool error = false;
};

// Call first thing in main, before anything opens a file. Without a null
// device there is no safe way on: the process ends with status 1.
ClosedStandardStreams ReopenClosedStandardStreams();

// Whether standard error is a terminal, where a progress line can be drawn.
bool StandardErrorIsTerminal();

}  // namespace quorvel
