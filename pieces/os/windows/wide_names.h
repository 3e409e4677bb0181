#pragma once
// The Windows backend's own helpers (os/windows/ alone): paths as the
// system takes them, and its errors as the core's.

#include "os/errors.h"

#include <string>

namespace quorvel::windows {

// UTF-8 to UTF-16 and back; bytes that are not UTF-8 become U+FFFD.
std::wstring Wide(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

// The path as the file functions take it: made absolute and normal (either
// separator, "." and ".."), then given the \\?\ prefix so that it may be
// longer than MAX_PATH. "" is the working folder.
std::wstring SystemPath(const std::string& path);

// The errno that says the same as a Windows error code, or 0 when none
// does; the core judges failures by errno (ENOENT, ENOSPC, EEXIST, ...).
int ErrnoOf(unsigned long code);
// The failure of the last call, for `path`: its errno where one says the
// same, otherwise Windows' own code and text.
SystemError LastError(const std::string& action, const std::string& path);
SystemError ErrorOf(const std::string& action, const std::string& path, unsigned long code);

}  // namespace quorvel::windows
