// The Windows backend of file_system.h: files opened with CreateFileW under
// \\?\ names, read and written at positions through OVERLAPPED offsets
// (never through a shared file pointer), flushed with FlushFileBuffers and
// committed with MoveFileExW(MOVEFILE_WRITE_THROUGH). Every file is shared
// for reading, writing and deleting, as a POSIX descriptor is.

#include "os/file_system.h"
#include "os/errors.h"
#include "os/paths.h"
#include "os/windows/wide_names.h"

#include <windows.h>

#include <io.h>
#include <winioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace quorvel {

using windows::ErrorOf;
using windows::LastError;
using windows::SystemPath;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The most one ReadFile or WriteFile moves: its count is a DWORD.
constexpr std::size_t kLargestTransfer = 1u << 30;

HANDLE OpenHandle(const std::string& path, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL)
{
    // An empty name is no file, as POSIX has it; to SystemPath it is the
    // working folder.
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(SystemPath(path).c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
}

FileTime TimeOf(LARGE_INTEGER time)
{
    // 100-nanosecond ticks since 1601-01-01 UTC.
    constexpr std::int64_t kTicksTo1970 = 116444736000000000LL;
    const std::int64_t ticks = time.QuadPart - kTicksTo1970;
    std::int64_t seconds = ticks / 10000000;
    std::int64_t rest = ticks % 10000000;
    if (rest < 0) {
        rest += 10000000;
        --seconds;
    }
    return FileTime{seconds, rest * 100};
}

// What the system says of an open handle; false with GetLastError() set
// when it cannot tell. Links are only reported as such with `asLink`.
bool StatusOf(HANDLE handle, FileStatus& status, bool asLink)
{
    status = FileStatus{};
    switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE:
        status.kind = FileKind::Pipe;
        return true;
    case FILE_TYPE_DISK:
        break;
    default:
        status.kind = FileKind::Other;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandle(handle, &info) ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
        return false;
    status.identity =
        FileIdentity{info.dwVolumeSerialNumber, (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    if (asLink && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
            (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT))
            status.kind = FileKind::Link;
    }
    if (status.kind != FileKind::Link)
        status.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Folder : FileKind::Regular;
    status.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    status.allocated = static_cast<std::uint64_t>(standard.AllocationSize.QuadPart);
    // A compressed or sparse file may take less room than its size; only a
    // sparse one reads its holes as zeros without them being stored.
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE))
        status.allocated = std::max(status.allocated, status.size);
    status.modified = TimeOf(basic.LastWriteTime);
    status.changed = TimeOf(basic.ChangeTime);
    // No permission bits: read-only or not, for everyone alike.
    const FilePermissions all = status.kind == FileKind::Folder ? 0777 : 0666;
    status.permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? (all & 0555) : all;
    status.links = standard.DeletePending ? 0 : info.nNumberOfLinks;
    return true;
}

std::optional<FileStatus> StatusOfPath(const std::string& path, int* error, DWORD flags)
{
    HANDLE handle = OpenHandle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags);
    FileStatus status;
    if (handle == INVALID_HANDLE_VALUE || !StatusOf(handle, status, flags & FILE_FLAG_OPEN_REPARSE_POINT)) {
        const DWORD code = GetLastError();
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        if (error) *error = windows::ErrnoOf(code) ? windows::ErrnoOf(code) : EIO;
        return std::nullopt;
    }
    CloseHandle(handle);
    return status;
}

// Opening a folder as a file fails with "access denied"; POSIX says what
// it is.
[[noreturn]] void ThrowOpenFailure(const std::string& action, const std::string& path)
{
    const DWORD code = GetLastError();
    if (code == ERROR_ACCESS_DENIED) {
        const auto status = StatusOfPath(path, nullptr, 0);
        if (status && status->kind == FileKind::Folder) throw SystemError(action, path, EISDIR);
    }
    throw ErrorOf(action, path, code);
}

OVERLAPPED At(std::uint64_t offset)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

}  // namespace

File File::OpenForReading(const std::string& path)
{
    HANDLE handle = OpenHandle(path, GENERIC_READ, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) ThrowOpenFailure("open", path);
    File file(handle, path);
    file.RequireRegularFile();
    return file;
}

File File::OpenForWriting(const std::string& path, bool* created)
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (!created) {
        handle = OpenHandle(path, GENERIC_WRITE, OPEN_ALWAYS);
    } else {
        // Made here, or opened as it stood: a file removed or created by
        // someone else between the two attempts only means another round.
        for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
            handle = OpenHandle(path, GENERIC_WRITE, CREATE_NEW);
            *created = handle != INVALID_HANDLE_VALUE;
            if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
                handle = OpenHandle(path, GENERIC_WRITE, OPEN_EXISTING);
            if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND) break;
        }
    }
    if (handle == INVALID_HANDLE_VALUE) ThrowOpenFailure("create", path);
    File file(handle, path);
    file.RequireRegularFile();
    return file;
}

File File::OpenForUpdating(const std::string& path)
{
    HANDLE handle = OpenHandle(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) ThrowOpenFailure("create", path);
    File file(handle, path);
    file.RequireRegularFile();
    return file;
}

File File::OpenFolder(const std::string& path)
{
    HANDLE handle = OpenHandle(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) throw LastError("open the folder", path);
    File folder(handle, path);
    folder.opened_ = folder.Status();
    return folder;
}

// Windows keeps no permission bits to give the new file: it gets the
// folder's.
File File::CreateTemporaryBeside(const std::string& finalPath, std::string& temporaryPath, FilePermissions)
{
    const std::string prefix = TemporaryPrefix(finalPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = prefix + RandomLetters();
        HANDLE handle = OpenHandle(name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
        if (handle != INVALID_HANDLE_VALUE) {
            temporaryPath = name;
            return File(handle, finalPath);
        }
        if (GetLastError() != ERROR_FILE_EXISTS) throw LastError("create", finalPath);
    }
    throw SystemError("create", finalPath, EEXIST);
}

File File::Duplicate(int fd, const std::string& name)
{
    const auto given = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    HANDLE own = nullptr;
    if (given == INVALID_HANDLE_VALUE) throw SystemError("use", name, EBADF);
    if (!DuplicateHandle(GetCurrentProcess(), given, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
        throw LastError("use", name);
    File file(own, name);
    // A stream wine gives from a Unix file or terminal may not answer the
    // questions a disk file does; it is read or written all the same.
    if (!StatusOf(own, file.opened_, false)) file.opened_.kind = FileKind::Other;
    return file;
}

void File::Release() noexcept
{
    if (fd_ != kNoFile) {
        CloseHandle(fd_);
        fd_ = kNoFile;
    }
}

void File::Close()
{
    if (fd_ == kNoFile) return;
    HANDLE handle = std::exchange(fd_, kNoFile);
    if (!CloseHandle(handle)) throw LastError("close", path_);
}

FileStatus File::Status() const
{
    FileStatus status;
    if (!StatusOf(fd_, status, false)) throw LastError("examine", path_);
    return status;
}

void File::RequireRegularFile()
{
    opened_ = Status();
    if (opened_.kind == FileKind::Folder) throw SystemError("use", path_, EISDIR);
    if (opened_.kind != FileKind::Regular) throw Refusal(NotARegularFile(path_));
}

void File::AdviseSequential() const {}

void File::GrowPipeBuffer(std::size_t) const {}

std::size_t File::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        OVERLAPPED at = At(offset + done);
        DWORD n = 0;
        const auto part = static_cast<DWORD>(std::min(size - done, kLargestTransfer));
        if (!ReadFile(fd_, bytes + done, part, &n, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            throw LastError("read", path_);
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

void File::WriteAt(std::uint64_t offset, const void* buffer, std::size_t size) const
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        OVERLAPPED at = At(offset + done);
        DWORD n = 0;
        const auto part = static_cast<DWORD>(std::min(size - done, kLargestTransfer));
        if (!WriteFile(fd_, bytes + done, part, &n, &at)) throw LastError("write", path_);
        if (n == 0) throw SystemError("write", path_, EIO);
        done += n;
    }
}

void File::Write(const void* buffer, std::size_t size) const
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        DWORD n = 0;
        const auto part = static_cast<DWORD>(std::min(size - done, kLargestTransfer));
        if (!WriteFile(fd_, bytes + done, part, &n, nullptr)) throw LastError("write to", path_);
        if (n == 0) throw SystemError("write to", path_, EIO);
        done += n;
    }
}

long File::ReadNext(void* buffer, std::size_t size) const
{
    DWORD n = 0;
    const auto part = static_cast<DWORD>(std::min(size, kLargestTransfer));
    if (ReadFile(fd_, buffer, part, &n, nullptr)) return static_cast<long>(n);
    // The writing end of a pipe closed: the end of the stream.
    if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF) return 0;
    throw LastError("read", path_);
}

bool File::WaitReadable(int milliseconds) const
{
    // Only a pipe can be asked what it holds; a file or a console is read
    // at once (and a read from a console waits for its line).
    if (opened_.kind != FileKind::Pipe) return true;
    for (int waited = 0;; waited += 10) {
        DWORD available = 0;
        if (!PeekNamedPipe(fd_, nullptr, 0, nullptr, &available, nullptr) || available > 0) return true;
        if (waited >= milliseconds) return false;
        Sleep(10);
    }
}

void File::Truncate(std::uint64_t length) const
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    if (!SetFileInformationByHandle(fd_, FileEndOfFileInfo, &end, sizeof end)) throw LastError("truncate", path_);
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> File::DataRanges(std::uint64_t from, std::uint64_t to) const
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    if (from >= to) return ranges;
    FILE_ALLOCATED_RANGE_BUFFER asked{};
    asked.FileOffset.QuadPart = static_cast<LONGLONG>(from);
    asked.Length.QuadPart = static_cast<LONGLONG>(to - from);
    std::vector<FILE_ALLOCATED_RANGE_BUFFER> found(64);
    for (;;) {
        DWORD bytes = 0;
        const BOOL whole = DeviceIoControl(fd_, FSCTL_QUERY_ALLOCATED_RANGES, &asked, sizeof asked, found.data(),
                                           static_cast<DWORD>(found.size() * sizeof found[0]), &bytes, nullptr);
        if (!whole && GetLastError() != ERROR_MORE_DATA) {
            // A file system that cannot tell: everything is data.
            ranges.assign(1, {from, to});
            return ranges;
        }
        const std::size_t count = bytes / sizeof found[0];
        for (std::size_t i = 0; i < count; ++i) {
            const auto begin = static_cast<std::uint64_t>(found[i].FileOffset.QuadPart);
            const auto end = std::min<std::uint64_t>(begin + static_cast<std::uint64_t>(found[i].Length.QuadPart), to);
            if (end > begin) ranges.emplace_back(std::max(begin, from), end);
        }
        if (whole || count == 0) return ranges;
        // More than fitted: ask again from the end of the last one.
        const auto last =
            static_cast<std::uint64_t>(found[count - 1].FileOffset.QuadPart + found[count - 1].Length.QuadPart);
        if (last >= to) return ranges;
        asked.FileOffset.QuadPart = static_cast<LONGLONG>(last);
        asked.Length.QuadPart = static_cast<LONGLONG>(to - last);
    }
}

// Of a mode, Windows keeps one thing: whether anyone may write the file.
// A mode without a write bit (0444, as chmod a-w leaves it) is the
// read-only attribute, which StatusOf reads back as 0444. Set on an open
// handle, it stops no write through that handle, only later opens; a
// rename or removal of the file clears it for the moment they need
// (WithoutReadOnly), as POSIX lets a folder's owner do either.
void File::SetPermissions(FilePermissions permissions) const
{
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(fd_, FileBasicInfo, &basic, sizeof basic)) throw LastError("examine", path_);
    const DWORD attributes = (permissions & 0222) ? basic.FileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY}
                                                  : basic.FileAttributes | FILE_ATTRIBUTE_READONLY;
    if (attributes == basic.FileAttributes) return;
    FILE_BASIC_INFO changed{};  // times of 0 are left as they are
    changed.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(fd_, FileBasicInfo, &changed, sizeof changed))
        throw LastError("set the permissions of", path_);
}

void File::SyncData() const
{
    if (!FlushFileBuffers(fd_)) throw LastError("write", path_);
}

// Windows cannot flush a whole file system for a program without
// administrator rights, nor a folder's entries at all. So the head start a
// file's writer asks for is its whole flush, and neither the wait for that
// writeback nor the one flush of the files' file system that would follow
// (through their folder) has anything left to do; a rename is on the disk
// when MoveFileExW returns.
void File::StartWriteback() const { SyncData(); }

void File::WaitWriteback(std::uint64_t, std::uint64_t) const {}

void File::SyncFileSystem() const
{
    if (opened_.kind != FileKind::Folder) SyncData();
}

void File::Sync() const
{
    if (opened_.kind != FileKind::Folder) SyncData();
}

bool File::TryLockExclusive(bool* supported) const
{
    if (supported) *supported = true;
    // Windows' locks are mandatory: a locked byte cannot be read or written
    // through any other handle. The lock is taken on the last byte a file
    // could have, which no file reaches, so it guards against a second run
    // as an advisory lock does and stops no read or write.
    OVERLAPPED at = At(~std::uint64_t(0) - 1);
    if (LockFileEx(fd_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return true;
    const DWORD code = GetLastError();
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return false;
    // Nor can a folder be locked (a split's private folder is): there is
    // then no telling whether another run holds it.
    if (code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION || code == ERROR_INVALID_HANDLE ||
        code == ERROR_INVALID_PARAMETER) {
        if (supported) *supported = false;
        return true;
    }
    throw ErrorOf("lock", path_, code);
}

std::optional<FileStatus> StatPath(const std::string& path, int* error) { return StatusOfPath(path, error, 0); }

std::optional<FileStatus> LinkStatus(const std::string& path, int* error)
{
    return StatusOfPath(path, error, FILE_FLAG_OPEN_REPARSE_POINT);
}

std::optional<std::string> ResolvedPath(const std::string& path, int* error)
{
    HANDLE handle = OpenHandle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    auto fail = [&] {
        const DWORD code = GetLastError();
        if (error) *error = windows::ErrnoOf(code) ? windows::ErrnoOf(code) : EIO;
        return std::nullopt;
    };
    if (handle == INVALID_HANDLE_VALUE) return fail();
    std::wstring resolved(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, resolved.data(), static_cast<DWORD>(resolved.size()), 0);
    if (length >= resolved.size()) {
        resolved.resize(length);
        length = GetFinalPathNameByHandleW(handle, resolved.data(), static_cast<DWORD>(resolved.size()), 0);
    }
    if (length == 0 || length >= resolved.size()) {
        const auto failed = fail();
        CloseHandle(handle);
        return failed;
    }
    CloseHandle(handle);
    resolved.resize(length);
    // The \\?\ the system adds is no part of what a user calls the file.
    if (resolved.rfind(L"\\\\?\\UNC\\", 0) == 0)
        resolved = L"\\\\" + resolved.substr(8);
    else if (resolved.rfind(L"\\\\?\\", 0) == 0)
        resolved = resolved.substr(4);
    return windows::Narrow(resolved);
}

namespace {

// Runs `call` (a rename or removal of `path`) as POSIX would: there the
// folder decides, whatever the file's mode, while Windows refuses to remove
// or replace a read-only file. Refused so, the call is made again with the
// attribute cleared, and the attribute is put back if it fails all the
// same. False with GetLastError() set when it failed.
template <typename Call>
bool WithoutReadOnly(const std::wstring& path, const Call& call)
{
    if (call()) return true;
    const DWORD code = GetLastError();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (code != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
        !(attributes & FILE_ATTRIBUTE_READONLY) || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(code);
        return false;
    }
    const DWORD writable = attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
    if (!SetFileAttributesW(path.c_str(), writable ? writable : FILE_ATTRIBUTE_NORMAL)) {
        SetLastError(code);
        return false;
    }
    if (call()) return true;
    const DWORD again = GetLastError();
    SetFileAttributesW(path.c_str(), attributes);
    SetLastError(again);
    return false;
}

}  // namespace

// The target must not be open (wine, and Windows without POSIX semantics,
// refuse to replace an open file): callers close what they wrote first.
// Others may hold it open for a moment all the same (another run looking at
// it, a virus scanner, the indexer), so a refusal is tried again for a
// while before it counts.
void RenameFile(const std::string& from, const std::string& to)
{
    constexpr int kAttempts = 100;  // 5 s at most
    for (int attempt = 1;; ++attempt) {
        const std::wstring source = SystemPath(from);
        const std::wstring target = SystemPath(to);
        if (WithoutReadOnly(target, [&] {
                return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
            }))
            return;
        const DWORD code = GetLastError();
        const auto existing = LinkStatus(to);
        // A folder in the way is "access denied" to Windows; POSIX says
        // what it is, and so do we.
        if (code == ERROR_ACCESS_DENIED && existing && existing->kind == FileKind::Folder)
            throw SystemError("replace", to, EISDIR);
        const bool held = (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) && existing;
        if (!held || attempt == kAttempts) throw ErrorOf("replace", to, code);
        Sleep(50);
    }
}

int RemoveFile(const std::string& path) noexcept
{
    const std::wstring name = SystemPath(path);
    if (WithoutReadOnly(name, [&] { return DeleteFileW(name.c_str()); })) return 0;
    const int mapped = windows::ErrnoOf(GetLastError());
    return mapped ? mapped : EIO;
}

// Windows sets no low limit on handles: this is what the core allows itself.
std::size_t OpenFileLimit() { return 8192; }

std::size_t OpenDescriptorCount()
{
    DWORD count = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &count) ? count : 0;
}

// A rename with MOVEFILE_WRITE_THROUGH is on the disk when it returns, and
// Windows offers programs no flush of a folder's entries.
void SyncFolderOf(const std::string&) {}

namespace {

// Names Windows keeps for devices, whatever extension follows ("aux.000"):
// a program reading paths as Windows does takes them for the device.
bool ReservedName(const std::string& name)
{
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    return windows::IsDeviceName(stem);
}

// Why Windows would refuse `path`, or "". A name that Windows' own reading
// of a path trims or takes for a device can be made, but hardly opened by
// other programs: it is made only when asked for in the system's own form
// of the path (\\?\...), where every name is taken as it stands.
std::string WindowsRefusal(const std::string& path)
{
    const std::string name = FileNameOf(path);
    // Counted as Windows counts: UTF-16 units.
    const std::size_t units = windows::Wide(name).size();
    if (units > 255)
        return "its name is " + std::to_string(units) + " characters long (UTF-16), over Windows' limit of 255";
    const auto asWritten = [&] {
        return "; a path in the system's own form is taken as written: " +
               Printable(windows::Narrow(windows::SystemFormOf(path)));
    };
    if (!windows::InSystemForm(path) && windows::EndsAsWindowsTrims(name))
        return "Windows' own programs drop a dot or a space at the end of a name, and could not open it" + asWritten();
    if (!windows::InSystemForm(path) && ReservedName(name))
        return "Windows keeps that name for a device, and its own programs could not open the file" + asWritten();
    for (const char c : name)
        if (std::strchr("<>:\"|?*", c) || static_cast<unsigned char>(c) < 0x20)
            return "Windows does not allow the character '" + Printable(std::string(1, c)) + "' in a name";
    const std::size_t full = SystemPath(path).size();
    if (full >= 32767) return "the path is " + std::to_string(full) + " characters long, over Windows' limit of 32766";
    return {};
}

}  // namespace

bool NameWithinLimits(const std::string& path) { return WindowsRefusal(path).empty(); }

void RequireNameWithinLimits(const std::string& path)
{
    const std::string why = WindowsRefusal(path);
    if (!why.empty()) throw Refusal("Cannot create " + Quoted(path) + ": " + why);
}

// Windows' access lists are the file system's to judge when the file is
// opened; what can be told before is the read-only attribute.
void RequireWriteAccess(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) throw LastError("write", path);
    if ((attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw SystemError("write", path, EACCES);
}

void RequireFolderWriteAccess(const std::string& folder)
{
    const DWORD attributes = GetFileAttributesW(SystemPath(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) throw LastError("create files in the folder", folder);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) throw SystemError("create files in the folder", folder, ENOTDIR);
}

}  // namespace quorvel
