#pragma once
// What the program's arguments ask for. Without any: the splash window,
// which leads to the choice. With a file of a set (a template, any case of
// .tem; the set's checksum file; a recovery file), as the core tells them:
// the glue window with it filled in; with any other file: the split window
// with it filled in. --split and --glue open those windows empty. Nothing
// starts work by itself.

#include <string>
#include <vector>

namespace quorvel::desktop {

struct StartRequest {
    enum class Window { Splash, Split, Glue } window = Window::Splash;
    // The file given, if any (UTF-8).
    bool hasPath = false;
    std::string path;
    // Set when the words make no request; says why.
    std::string error;
};

// `words` without the program's name.
StartRequest ParseStartArguments(const std::vector<std::string>& words);

}  // namespace quorvel::desktop
