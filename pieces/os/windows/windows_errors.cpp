// Windows' error codes as errno where one says the same: the core decides
// by errno (a missing file, a full disk, a name in use) and the user reads
// the C library's text for it; any other code keeps Windows' own number
// and text.

#include "os/windows/wide_names.h"

#include "os/paths.h"

#include <windows.h>

#include <cerrno>
#include <system_error>

namespace quorvel::windows {

int ErrnoOf(unsigned long code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_CANNOT_MAKE:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:  // wine's word for a reader gone
        return EPIPE;
    case ERROR_LOCK_VIOLATION:
        return EWOULDBLOCK;
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
        return EIO;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return EOPNOTSUPP;
    default:
        return 0;
    }
}

namespace {

// Whether the nearest part of `path` that exists is a file: Windows says
// only "path not found" of a name below a file, where POSIX says that the
// file is not a folder, which tells the user what is wrong.
bool BelowAFile(const std::string& path)
{
    if (path.empty()) return false;
    std::wstring name = SystemPath(path);
    const std::size_t prefix = name.rfind(L"\\\\?\\", 0) == 0 ? 4 : 0;
    for (;;) {
        const std::size_t cut = name.find_last_of(L'\\');
        if (cut == std::wstring::npos || cut <= prefix) return false;
        name.resize(cut);
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) return !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
}

}  // namespace

SystemError ErrorOf(const std::string& action, const std::string& path, unsigned long code)
{
    if (code == ERROR_PATH_NOT_FOUND && BelowAFile(path)) return SystemError(action, path, ENOTDIR);
    const int mapped = ErrnoOf(code);
    // "plain.bin." is not "plain.bin" here, as it is to cmd and Explorer:
    // the user is told why such a name was not found.
    if (mapped == ENOENT && !InSystemForm(path) && EndsAsWindowsTrims(FileNameOf(path)))
        return SystemError(SystemError(action, path, ENOENT),
                           "; the name is taken as it is written, with the dot or space at its end that Windows' own "
                           "programs drop");
    if (mapped) return SystemError(action, path, mapped);
    return SystemError(action, path, std::error_code(static_cast<int>(code), std::system_category()));
}

SystemError LastError(const std::string& action, const std::string& path)
{
    return ErrorOf(action, path, GetLastError());
}

}  // namespace quorvel::windows
