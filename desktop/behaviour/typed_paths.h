#pragma once
// What a path typed into a box means. The windows take a path as the
// person meant it: "~" is their home folder, spaces typed after a name by
// mistake go where the name without them is there, and the path is made
// absolute and clean ("../data/./x" -> "/work/data/x"), so every message
// names files as the person knows them.

#include <string>

namespace quorvel::desktop {

enum class PathBox {
    FileToSplit,  // an existing file
    Template,     // an existing file of a set
    NewFile,      // the file a glue creates
};

struct TypedPath {
    // The path to use, absolute and clean; empty when `problem` is set.
    std::string path;
    // What to tell the person instead of running anything: the box is empty.
    std::string problem;
};

// `typed` as meant, for the box it was typed in; relative paths count from
// `working`, and "~" is `home` (left as typed when `home` is empty).
TypedPath PathAsMeant(const std::string& typed, PathBox box, const std::string& home, const std::string& working);

}  // namespace quorvel::desktop
