#pragma once
// The one way the core touches files: a move-only owner of a descriptor
// (a HANDLE on Windows). Every call retries EINTR and short transfers;
// every failure throws a SystemError that names the file. The POSIX
// backend is file_system.cpp, the Windows one windows/file_system.cpp.

#include "os/file_status.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

#if defined(_WIN32)
using NativeFile = void*;  // a HANDLE, null when closed
inline constexpr NativeFile kNoFile = nullptr;
#else
using NativeFile = int;  // a descriptor, -1 when closed
inline constexpr NativeFile kNoFile = -1;
#endif

class File {
public:
    // An existing regular file, read-only. Opened without blocking so that a
    // FIFO or device under the name is refused instead of hanging the caller.
    static File OpenForReading(const std::string& path);
    // A regular file to write, created when absent (0666, less the umask,
    // which the kernel applies).
    // The content is left as it is; the caller truncates once it has checked
    // what it opened. With `created`, it is told whether this call made the
    // file (even when it then fails), so that a caller cleaning up removes
    // only what it made.
    static File OpenForWriting(const std::string& path, bool* created = nullptr);
    // The same, open for reading back what was written too.
    static File OpenForUpdating(const std::string& path);
    // A folder, read-only, to make its entries durable with Sync().
    static File OpenFolder(const std::string& path);
    // A new file in the folder of `finalPath`, named after it with an
    // unpredictable end (see TemporaryPrefix), created exclusively with
    // `permissions` less the umask, open for reading too so that what was written
    // can be checked; meant to be renamed over `finalPath` when complete. Its failures name `finalPath`, the file the user asked for;
    // the name it was given is put in `temporaryPath`.
    static File CreateTemporaryBeside(const std::string& finalPath, std::string& temporaryPath,
                                      FilePermissions permissions = kNewFilePermissions);
    // A descriptor of its own for one the program was given (standard input
    // or output, by its C runtime number), numbered above the standard ones
    // and closed on exec; `name` is how failures refer to it.
    static File Duplicate(int fd, const std::string& name);

    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    const std::string& path() const { return path_; }
    bool IsOpen() const { return fd_ != kNoFile; }
    NativeFile handle() const { return fd_; }

    // What the file was when it was opened, and what it is now.
    const FileStatus& OpenedStatus() const { return opened_; }
    FileStatus Status() const;
    void AdviseSequential() const;
    // Asks for a pipe's buffer to hold `size` bytes, so that a reader and a
    // writer wait on each other less often; only a hint, and nothing for a
    // file that was not opened as a pipe.
    void GrowPipeBuffer(std::size_t size) const;

    // Reads up to `size` bytes at `offset`; fewer only at the end of the file.
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;
    // Reads exactly `size` bytes or throws, naming what was expected.
    void ReadExactly(std::uint64_t offset, void* buffer, std::size_t size) const;
    void WriteAt(std::uint64_t offset, const void* buffer, std::size_t size) const;
    // Writes all of `size` bytes where the file stands: for a pipe, a
    // terminal or any file that cannot seek.
    void Write(const void* buffer, std::size_t size) const;
    // For a stream: reads what is there, up to `size` bytes, from where the
    // last read ended. 0 is its end; nothing yet (a descriptor that does not
    // wait) comes back as -1.
    long ReadNext(void* buffer, std::size_t size) const;
    // Waits up to `milliseconds` for a stream to have bytes (or its end) to
    // read; false when the time ran out first.
    bool WaitReadable(int milliseconds) const;
    // Sets the file's length: cut short, or lengthened with zeros (written
    // out where the file system cannot lengthen a file otherwise).
    void Truncate(std::uint64_t length) const;
    // Whether the file was opened with fewer blocks than its length needs:
    // it has holes (as cp --sparse=auto judges).
    bool OpenedSparse() const;
    // The data between `from` and `to`, as [begin, end) ranges: the holes
    // are left out (they read as zeros). A file system that cannot tell
    // gives the whole range.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> DataRanges(std::uint64_t from, std::uint64_t to) const;
    void SetPermissions(FilePermissions permissions) const;
    // Waits until the file's data (and what is needed to read it back) is
    // on the device.
    void SyncData() const;
    // Asks the kernel to start writing the file's data to the device now,
    // without waiting: a later flush then finds it written or under way.
    void StartWriteback() const;
    // Writes the file's data from `offset` on (`length` bytes of it; 0: to
    // its end) to the device and waits until it is there, without writing
    // the file's metadata or asking the device to store what it holds in
    // its cache: the work a flush (SyncData, SyncFileSystem) would do, done
    // where it can be counted, so that the flush that follows finds only
    // that much left. A file system that cannot leaves it all to the flush;
    // on Windows, where StartWriteback is a file's whole flush, there is
    // nothing left to wait for.
    void WaitWriteback(std::uint64_t offset = 0, std::uint64_t length = 0) const;
    // Waits until everything written to the file system holding this file
    // is on the device: many files' data, and their metadata, in one go.
    void SyncFileSystem() const;
    void Sync() const;
    // An exclusive advisory lock, without waiting: false when another
    // process holds one. On a file system without locks it returns true and
    // clears `*supported` when given.
    bool TryLockExclusive(bool* supported = nullptr) const;

    // Closes and reports a failure (a delayed write error, say) as a SystemError.
    void Close();

private:
    File(NativeFile fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    void Release() noexcept;
    // Records the opened file's status; refuses anything but a regular file.
    void RequireRegularFile();

    NativeFile fd_ = kNoFile;
    std::string path_;
    FileStatus opened_;
};

// The longest file name, in bytes, that every file system the program runs
// on takes (NAME_MAX on POSIX; Windows counts 255 UTF-16 units, which 255
// bytes of UTF-8 never pass).
inline constexpr std::size_t kNameLimit = 255;

// How the temporary files written for `finalPath` are named: a dot, its
// file name (cut short when needed, so the whole name stays within
// NAME_MAX), ".quorvel-", then six random letters and digits.
std::string TemporaryPrefix(const std::string& finalPath);
inline constexpr std::size_t kTemporaryRandomLetters = 6;
// That many random letters and digits, for a name no one else picks.
std::string RandomLetters();

// The status of what a path leads to, following links; nothing when it
// cannot be examined (it does not exist, mostly), with why in `error` (an
// errno) when given.
std::optional<FileStatus> StatPath(const std::string& path, int* error = nullptr);
// The same for the path itself: a symbolic link is reported as a link.
std::optional<FileStatus> LinkStatus(const std::string& path, int* error = nullptr);
// The path with every link, "." and ".." resolved, from the root; nothing
// when that fails (a link to nothing, say), with why in `error` when given.
std::optional<std::string> ResolvedPath(const std::string& path, int* error = nullptr);

void RenameFile(const std::string& from, const std::string& to);
// Removes one name of a file: 0 when done, or the errno of the failure for
// the caller to judge (a file already gone is often no failure).
int RemoveFile(const std::string& path) noexcept;
// Removes a file that may not exist; any other failure is a SystemError.
void RemoveIfPresent(const std::string& path, const std::string& what);
// Best effort, for cleaning up after a failure that is already reported.
void RemoveQuietly(const std::string& path) noexcept;

// The most files this process may have open at once.
std::size_t OpenFileLimit();

// How many descriptors this process has open now (0 when it cannot tell).
std::size_t OpenDescriptorCount();
// Descriptors this process may still open, beside those it has open and a
// few kept for its other work: the one budget for holding pieces open.
std::size_t SpareDescriptors();

// Makes the entries of the folder holding `path` durable, so that a file
// renamed or created there survives a power cut.
void SyncFolderOf(const std::string& path);

// Refuses, before anything is written, a name the file system would refuse:
// a last component over NAME_MAX bytes, or a path of PATH_MAX bytes or more.
void RequireNameWithinLimits(const std::string& path);
// The same test without the refusal.
bool NameWithinLimits(const std::string& path);
// What is said of a file name `bytes` long, over kNameLimit: "N bytes
// long, over the file-name limit (NAME_MAX) of 255 bytes".
std::string OverTheNameLimit(std::size_t bytes);

// Refuses, before anything is written, a file or folder this process may
// not write to: read-only by its permissions or on a read-only mount. A
// folder must also be searchable, for files to be created in it.
void RequireWriteAccess(const std::string& path);
void RequireFolderWriteAccess(const std::string& folder);

}  // namespace quorvel
