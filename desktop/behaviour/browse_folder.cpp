/*
 * Resolves the text of a path box against a working folder, to find where a Browse dialog opens
 * and which file it selects.
 */
#include "browse_folder.h"

#include "path_text.h"

#include <filesystem>
#include <system_error>

namespace quorvel::desktop {

std::string FolderToOpen(const std::string& box, const std::string& working)
{
    namespace fs = std::filesystem;
    if (box.empty()) return working;
    std::error_code error;
    // Joining with an absolute box path drops the working folder. With /w and a/b.tem this gives
    // /w/a/b.tem; if that is no folder, /w/a is tried.
    fs::path named = (PathOf(working) / PathOf(box)).lexically_normal();
    // "x/" is the folder x, named without its trailing separator.
    if (!named.has_filename() && named.has_relative_path()) named = named.parent_path();
    if (fs::is_directory(named, error)) return TextOf(named);
    fs::path folder = named.parent_path();
    if (!folder.empty() && fs::is_directory(folder, error)) return TextOf(folder);
    return working;
}

std::string FileToSelect(const std::string& box, const std::string& working)
{
    return box.empty() ? std::string() : TextOf((PathOf(working) / PathOf(box)).lexically_normal());
}

}  // namespace quorvel::desktop
