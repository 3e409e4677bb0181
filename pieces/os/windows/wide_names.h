#pragma once
// The Windows backend's own helpers (os/windows/ alone): paths as the
// system takes them, and its errors as the core's.

#include "os/errors.h"

#include <string>

namespace quorvel::windows {

// UTF-8 to UTF-16 and back; bytes that are not UTF-8 become U+FFFD.
std::wstring Wide(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

// The path as the file functions take it: absolute, with the \\?\ prefix,
// so that it may be longer than MAX_PATH and every name in it is the name
// on the disk. The working folder and drive complete a relative path;
// either separator separates, doubled ones count once, "." and ".." are
// resolved; nothing else is changed, so "aux.txt", "COM1.bin" and a name
// ending in a dot or a space reach the files of those names, which
// Windows' own reading of a path would take for devices or trim. A name
// that is a device's whole name (NUL, CON, see IsDeviceName) is that
// device, as Windows has it in any folder, unless the path is given in the
// \\?\ form itself. "" is the working folder.
std::wstring SystemPath(const std::string& path);
// The same without devices: the \\?\ path of every name as written, NUL
// too; what a user gives to have such a name taken as it stands.
std::wstring SystemFormOf(const std::string& path);
// Whether `path` is written in the system's own form (\\?\C:\..., or
// \\.\ for a device): the user has asked for every name as it stands.
bool InSystemForm(const std::string& path);

// Whether `name`, one name of a path, ends in what Windows' own reading of
// a path drops: a dot or a space.
bool EndsAsWindowsTrims(const std::string& name);

// Whether `name`, one name of a path, is one Windows keeps for a device:
// CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, CONIN$ or CONOUT$, in
// any case.
bool IsDeviceName(const std::string& name);

// The errno that says the same as a Windows error code, or 0 when none
// does; the core judges failures by errno (ENOENT, ENOSPC, EEXIST, ...).
int ErrnoOf(unsigned long code);
// The failure of the last call, for `path`: its errno where one says the
// same, otherwise Windows' own code and text.
SystemError LastError(const std::string& action, const std::string& path);
SystemError ErrorOf(const std::string& action, const std::string& path, unsigned long code);

}  // namespace quorvel::windows
