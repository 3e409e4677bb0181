#pragma once
// Between the UTF-8 paths the windows and the core speak and the standard
// library's paths. On Windows a narrow path is read in the system's code
// page, which mangles every letter outside ASCII, so the conversion there
// is UTF-8's; elsewhere a path's bytes go through as they are (a Linux name
// need not be UTF-8 at all).

#include <filesystem>
#include <string>

namespace quorvel::desktop {

std::filesystem::path PathOf(const std::string& path);
std::string TextOf(const std::filesystem::path& path);

}  // namespace quorvel::desktop
