#pragma once
// The folders a typed path is taken from: the working folder, and the
// user's home for "~" (UTF-8).

#include <string>

namespace quorvel::win32 {

std::string WorkingFolder();
std::string HomeFolder();

}  // namespace quorvel::win32
