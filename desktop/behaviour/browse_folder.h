#pragma once
// Where a Browse dialog opens for the path in its box.

#include <string>

namespace quorvel::desktop {

// The folder the path names, or the folder of the file it names, as long
// as that folder exists; else (an empty box, a folder that is not there)
// `working`. Relative paths count from `working`. Always absolute and
// clean when `working` is.
std::string FolderToOpen(const std::string& box, const std::string& working);

// The file a Browse opened in `folder` selects for the path in its box:
// the box's path taken from that folder; empty for an empty box.
std::string FileToSelect(const std::string& box, const std::string& folder);

}  // namespace quorvel::desktop
