#pragma once
// Which file of a set a path names, for a program handed a single file (a
// file manager's "open with") that must decide whether it is a set to glue.
// Any of a set's own files describes it: the template, the checksum file or
// a recovery file.

#include <string>

namespace quorvel {

struct SetFile {
    enum class Kind {
        None,       // not a file of a set, as far as can be told
        Template,   // a name ending in ".tem", any case of letters: told by the name alone
        Checksums,  // "<name>.sha256" whose lines are a split's: <name> and a run of its pieces
        Recovery,   // "<name>.recNNN", unless what it holds is plainly something else
    };
    Kind kind = Kind::None;
    // The file the set was split from, as the set's files are named after
    // it: the path without its suffix. Empty for Kind::None.
    std::string splitFile;
};

// Reads at most the start of a recovery file or the lines of a checksum
// file; never writes, and never throws: a file that cannot be read is judged
// by its name where that is safe (templates, recovery files), and is no set
// file otherwise (a user's own "disk.iso.sha256" must not be taken for one).
SetFile IdentifySetFile(const std::string& path);

}  // namespace quorvel
