/*
 * Builds piece and template names from a path and cuts paths into folder and file name, purely on
 * the text, without looking at the disk.
 */
#include "file_names.h"

namespace quorvel {

std::string PieceName(const std::string& path, std::int64_t number)
{
    std::string digits = std::to_string(number < 0 ? -number : number);
    // The sign stays out of the padding: -7 gives "-007", while 1234 keeps its four digits.
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return path + "." + (number < 0 ? "-" : "") + digits;
}

std::string TemplateName(const std::string& path) { return path + ".tem"; }

std::string FolderOf(const std::string& path)
{
    auto slash = path.rfind('/');
    // The slash is kept, so FolderOf and FileNameOf joined give the path again.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RecordedFileName(const std::string& recordedPath)
{
    auto separator = recordedPath.find_last_of("/\\");
    return separator == std::string::npos ? recordedPath : recordedPath.substr(separator + 1);
}

}  // namespace quorvel
