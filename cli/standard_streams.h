#pragma once
// A program started with standard input, output or error closed (`>&-`)
// would hand those numbers to the next files it opens: a piece or the
// signal descriptor would become "standard output", and a message printed
// there would land in it. Each missing one is opened on /dev/null first, and
// remembered, so that the program can still tell that what it prints there
// goes nowhere.

namespace quorvel::cli {

struct ClosedStandardStreams {
    bool input = false;
    bool output = false;
    bool error = false;
};

// Call first thing in main, before anything opens a file.
ClosedStandardStreams ReopenClosedStandardStreams();

}  // namespace quorvel::cli
