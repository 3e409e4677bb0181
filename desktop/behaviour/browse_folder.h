#pragma once
// Where a Browse dialog opens for the path in its box.

#include <string>

namespace quorvel::desktop {

// The folder the path names, or the folder of the file it names, as long
// as that folder exists; else (an empty box, a folder that is not there)
// `working`. Relative paths count from `working`. Always absolute and
// clean when `working` is.
std::string FolderToOpen(const std::string& box, const std::string& working);

// The file a Browse selects for the path in its box: the file that path
// names, relative paths counted from `working` as FolderToOpen counts them
// (never from the folder the dialog opens in, which would name the box's
// folders twice), absolute and clean; empty for an empty box.
std::string FileToSelect(const std::string& box, const std::string& working);

}  // namespace quorvel::desktop
