#pragma once
// What differs between systems at the edge of the program: how its
// arguments arrive and what its standard streams carry.

#include <string>
#include <vector>

namespace quorvel::cli {

// The arguments after the program's name, as UTF-8. On Windows they are
// read as UTF-16 from the system (argv holds them in the ANSI code page,
// which loses any character outside it).
std::vector<std::string> Arguments(int argc, char** argv);

// On Windows: standard streams in binary mode (text mode turns each "\n" of
// `split -` or `glue T -` data into "\r\n") and UTF-8 on the console.
// Nothing on POSIX.
void PrepareStandardStreams();

}  // namespace quorvel::cli
