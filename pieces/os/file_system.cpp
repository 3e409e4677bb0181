/*
 * Carries out file work with Linux and POSIX calls, and turns most failed calls into a SystemError
 * that keeps the errno and the file's name. The static functions of File open a descriptor and
 * hand it over in a File, and the other members act on that descriptor, so a later rename of the
 * path does not redirect them. ReadAt and WriteAt name their offset, while Write, ReadNext and
 * DataRanges use or move the descriptor's one shared position. The status taken at opening stays
 * in opened_, where checks on the kind of file find it. The free functions work on paths, for what
 * has to happen before a file is open or after it is closed.
 */
#include "os/file_system.h"

#include "os/errors.h"
#include "os/folder_entries.h"
#include "os/paths.h"
#include "os/posix_status.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace quorvel {

// A build where the two limits differ stops here, so checks made with either one agree.
static_assert(kNameLimit == NAME_MAX);

namespace {

// Gives the descriptor, or -1 with errno as open() left it, which callers read before any other
// call can change it. The mode counts only when the flags hold O_CREAT.
int OpenRetrying(const std::string& path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

File File::OpenForReading(const std::string& path)
{
    // O_NONBLOCK keeps open() from waiting on a FIFO or a device, which is
    // then refused; regular files, the only ones kept open, ignore it.
    int fd = OpenRetrying(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) throw SystemError("open", path, errno);
    File file(fd, path);
    file.RequireRegularFile();
    return file;
}

// Existing content is kept, as no flag truncates it. With `created` null the caller does not care
// whether the file was there before; otherwise *created tells a new file from one that already
// stood.
File File::OpenForWriting(const std::string& path, bool* created)
{
    constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = -1;
    if (!created) {
        fd = OpenRetrying(path, kFlags | O_CREAT, 0666);
    } else {
        // Made here, or opened as it stood: a file removed or created by
        // someone else between the two attempts only means another round.
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            // O_EXCL makes the answer certain: the open succeeds only if this very call made the
            // file. On EEXIST the second open leaves out O_CREAT, so it cannot quietly make a file
            // that *created calls old.
            fd = OpenRetrying(path, kFlags | O_CREAT | O_EXCL, 0666);
            *created = fd >= 0;
            if (fd < 0 && errno == EEXIST) fd = OpenRetrying(path, kFlags, 0);
            // Only ENOENT, a name gone between the two opens, earns another round. Any other errno
            // is final and reaches the throw below unchanged.
            if (fd < 0 && errno != ENOENT) break;
        }
    }
    if (fd < 0) throw SystemError("create", path, errno);
    File file(fd, path);
    file.RequireRegularFile();
    return file;
}

File File::OpenForUpdating(const std::string& path)
{
    int fd = OpenRetrying(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) throw SystemError("create", path, errno);
    File file(fd, path);
    file.RequireRegularFile();
    return file;
}

File File::OpenFolder(const std::string& path)
{
    // O_DIRECTORY makes the open fail with ENOTDIR on anything but a folder, so no check of the
    // kind follows.
    int fd = OpenRetrying(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) throw SystemError("open the folder", path, errno);
    return File(fd, path);
}

// The temporary lies beside its final path so that a rename can put it in place without crossing
// file systems. The umask still narrows `permissions` here; SetPermissions, through fchmod, is not
// narrowed.
File File::CreateTemporaryBeside(const std::string& finalPath, std::string& temporaryPath, FilePermissions permissions)
{
    const std::string prefix = TemporaryPrefix(finalPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = prefix + RandomLetters();
        // O_EXCL refuses a name already taken, even by a symbolic link, so no existing file is
        // opened or overwritten. EEXIST leads to new random letters, up to 100 times.
        int fd = OpenRetrying(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(permissions));
        if (fd >= 0) {
            temporaryPath = name;
            // The File bears the final path, so later failures name the file the user asked for;
            // only temporaryPath tells where the bytes really are.
            return File(fd, finalPath);
        }
        if (errno != EEXIST) throw SystemError("create", finalPath, errno);
    }
    throw SystemError("create", finalPath, EEXIST);
}

File File::Duplicate(int fd, const std::string& name)
{
    // Asks for the lowest free descriptor from 3 up, so the copy never lands on standard input,
    // output or error, even if one of them is closed. The copy shares its position and status
    // flags with the original.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (own < 0) throw SystemError("use", name, errno);
    File file(own, name);
    // The kind is recorded but not checked, so pipes are accepted here, and GrowPipeBuffer can
    // recognise one later.
    file.opened_ = file.Status();
    return file;
}

void File::Release() noexcept
{
    if (fd_ >= 0) {
        // Linux frees the descriptor even when close() is interrupted, so
        // retrying could close a descriptor another thread just received.
        ::close(fd_);
        fd_ = -1;
    }
}

void File::Close()
{
    if (fd_ < 0) return;
    // The member is cleared before close() is called, so even when this throws, a later Release
    // finds -1 and cannot close a number that has since been reused.
    int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) throw SystemError("close", path_, errno);
}

FileStatus File::Status() const
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw SystemError("examine", path_, errno);
    return StatusFrom(st);
}

// A folder gives a SystemError with EISDIR, so ErrorNumber can tell it; a pipe, device or socket
// gives a Refusal, for which ErrorNumber returns 0.
void File::RequireRegularFile()
{
    opened_ = Status();
    if (opened_.kind == FileKind::Folder) throw SystemError("use", path_, EISDIR);
    if (opened_.kind != FileKind::Regular) throw Refusal(NotARegularFile(path_));
}

void File::AdviseSequential() const
{
    // Only a hint; a refusal changes nothing about the result.
    (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void File::GrowPipeBuffer(std::size_t size) const
{
    if (opened_.kind == FileKind::Pipe) (void)::fcntl(fd_, F_SETPIPE_SZ, static_cast<int>(size));
}

// Returns fewer bytes than asked only at the end of the file. With 60 bytes left and 100 asked
// for, the first pread gives 60, the next gives 0, and the result is 60; the caller decides
// whether that is a failure.
std::size_t File::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SystemError("read", path_, errno);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void File::WriteAt(std::uint64_t offset, const void* buffer, std::size_t size) const
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SystemError("write", path_, errno);
        }
        // A write of nothing sets no errno and would repeat this loop forever, so it is reported
        // as EIO.
        if (n == 0) throw SystemError("write", path_, EIO);
        done += static_cast<std::size_t>(n);
    }
}

void File::Write(const void* buffer, std::size_t size) const
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd_, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SystemError("write to", path_, errno);
        }
        if (n == 0) throw SystemError("write to", path_, EIO);
        done += static_cast<std::size_t>(n);
    }
}

// One read, not a full buffer: a positive count is what was there, 0 is the end of the stream, and
// -1 means that a non-blocking descriptor has nothing yet.
long File::ReadNext(void* buffer, std::size_t size) const
{
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
        if (errno != EINTR) throw SystemError("read", path_, errno);
    }
}

bool File::WaitReadable(int milliseconds) const
{
    pollfd wanted{fd_, POLLIN, 0};
    const int ready = ::poll(&wanted, 1, milliseconds);
    if (ready < 0) {
        // A signal ends the wait as a timeout does, giving the caller a chance to look at whatever
        // the signal changed before waiting again.
        if (errno == EINTR) return false;
        throw SystemError("read", path_, errno);
    }
    // A closed far end also counts as ready, so the ReadNext that follows can return 0 for the
    // end.
    return ready > 0;
}

void File::Truncate(std::uint64_t length) const
{
    int rc;
    do {
        rc = ::ftruncate(fd_, static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return;
    // Saved because Status makes a system call of its own, which may overwrite errno.
    const int error = errno;
    // Some file systems cannot lengthen a file that way (FAT through FUSE
    // answers EPERM, others ENOSYS or EOPNOTSUPP) yet write past its end
    // like any other: there the zeros are written. A file cannot be
    // shortened by writing, and keeps the refusal.
    if (error != EPERM && error != ENOSYS && error != EOPNOTSUPP) throw SystemError("truncate", path_, error);
    const std::uint64_t size = Status().size;
    if (size > length) throw SystemError("truncate", path_, error);
    // Holds at most 65536 zeros. Lengthening 100000 bytes to 200000 writes 65536 at 100000, then
    // 34464 at 165536. With the size already equal to the length the vector is empty and the loop
    // does not run.
    const std::vector<unsigned char> zeros(static_cast<std::size_t>(std::min<std::uint64_t>(1u << 16, length - size)));
    try {
        for (std::uint64_t at = size; at < length;) {
            const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), length - at));
            WriteAt(at, zeros.data(), part);
            at += part;
        }
    } catch (const SystemError& failure) {
        // Keeps the errno but says "lengthen", since the caller asked for a new length and not for
        // a write.
        throw SystemError("lengthen", path_, failure.error());
    }
}

// Gives half-open ranges in rising order, cut to `to`. If only bytes 4096 to 8191 of a 10000-byte
// span hold data, the result is the single pair 4096, 8192. The lseek calls move the descriptor's
// position, so a Write or ReadNext afterwards would not continue where the last one stopped.
std::vector<std::pair<std::uint64_t, std::uint64_t>> File::DataRanges(std::uint64_t from, std::uint64_t to) const
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (std::uint64_t at = from; at < to;) {
        const off_t data = ::lseek(fd_, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) break;  // only a hole from here to the end
            if (errno == EINVAL || errno == EOPNOTSUPP) {
                ranges.emplace_back(at, to);  // no hole reporting here
                break;
            }
            throw SystemError("read", path_, errno);
        }
        if (static_cast<std::uint64_t>(data) >= to) break;
        // The end of a file counts as a hole, so this finds an end even for data that runs to the
        // last byte.
        const off_t hole = ::lseek(fd_, data, SEEK_HOLE);
        if (hole < 0) throw SystemError("read", path_, errno);
        const std::uint64_t end = std::min<std::uint64_t>(static_cast<std::uint64_t>(hole), to);
        ranges.emplace_back(static_cast<std::uint64_t>(data), end);
        at = end;
    }
    return ranges;
}

void File::SetPermissions(FilePermissions permissions) const
{
    if (::fchmod(fd_, static_cast<mode_t>(permissions)) != 0) throw SystemError("set the permissions of", path_, errno);
}

void File::SyncData() const
{
    // Flushes the content and what is needed to read it back, such as a new size, but not times
    // alone; Sync flushes those too.
    if (::fdatasync(fd_) != 0) throw SystemError("write", path_, errno);
}

void File::StartWriteback() const
{
    // Only a head start: a kernel or file system without it leaves the
    // whole work to the flush that follows.
    if (::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE) != 0 && errno != EINVAL && errno != ENOSYS &&
        errno != ESPIPE && errno != EOPNOTSUPP)
        throw SystemError("write", path_, errno);
}

void File::WaitWriteback(std::uint64_t offset, std::uint64_t length) const
{
    // Waits for pages already on their way, starts the dirty ones, then waits for those. This
    // writes no metadata and does not flush the device's cache, so it paces the writing and cannot
    // replace SyncData or Sync. A length of 0 would mean up to the end of the file.
    constexpr unsigned kWriteAndWait = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    int rc;
    do {
        rc = ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), kWriteAndWait);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno != EINVAL && errno != ENOSYS && errno != ESPIPE && errno != EOPNOTSUPP)
        throw SystemError("write", path_, errno);
}

void File::SyncFileSystem() const
{
    // Flushes the whole file system that holds this file, other files' changes included.
    if (::syncfs(fd_) != 0) throw SystemError("write", path_, errno);
}

void File::Sync() const
{
    if (::fsync(fd_) != 0) throw SystemError("write", path_, errno);
}

// False means only that someone else holds the lock. True with *supported false means that no lock
// was taken and the work goes on unguarded. The lock belongs to the open file, shared by
// duplicated descriptors, and ends when the last of them closes.
bool File::TryLockExclusive(bool* supported) const
{
    if (supported) *supported = true;
    int rc;
    do {
        rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    // A file system without locks (some network ones) cannot guard against
    // a second run; that is no reason to refuse the work.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) {
        if (supported) *supported = false;
        return true;
    }
    throw SystemError("lock", path_, errno);
}

// Follows symbolic links, so a link whose target is gone yields nothing, with ENOENT; LinkStatus
// would describe the link itself. *error is written only on failure.
std::optional<FileStatus> StatPath(const std::string& path, int* error)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    return StatusFrom(st);
}

std::optional<FileStatus> LinkStatus(const std::string& path, int* error)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    return StatusFrom(st);
}

std::optional<std::string> ResolvedPath(const std::string& path, int* error)
{
    // Given a null buffer, realpath allocates the result with malloc, hence the free below. It
    // fails unless the whole path exists.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        if (error) *error = errno;
        return std::nullopt;
    }
    std::string result = resolved;
    std::free(resolved);
    return result;
}

void RenameFile(const std::string& from, const std::string& to)
{
    // Replaces an existing `to` in one step, so other programs see the old file or the new one. It
    // cannot cross file systems, which gives EXDEV.
    if (::rename(from.c_str(), to.c_str()) != 0) throw SystemError("replace", to, errno);
}

// Returns the errno instead of throwing, so a cleanup can call it while another failure is being
// handled.
int RemoveFile(const std::string& path) noexcept { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

std::size_t OpenFileLimit()
{
    rlimit limit{};
    // The soft limit is the one the system enforces; 1024 stands in when it is unknown or
    // unlimited.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t OpenDescriptorCount()
{
    std::size_t count = 0;
    FolderEntries fds("/proc/self/fd");
    while (const char* name = fds.Next())
        if (name[0] != '.') ++count;
    // With 0, 1 and 2 open the listing itself is a fourth entry, so 4 becomes 3. The test keeps an
    // empty listing from wrapping the unsigned count.
    if (count > 0) --count;  // the listing's own descriptor
    return count;
}

// A new or renamed entry is recorded in its folder, which syncing the file alone need not flush;
// call this after the rename. A bare file name lies in the current folder, hence ".".
void SyncFolderOf(const std::string& path)
{
    const std::string folder = FolderOf(path).empty() ? std::string(".") : FolderOf(path);
    File handle = File::OpenFolder(folder);
    handle.Sync();
    handle.Close();
}

// PATH_MAX counts the closing null byte and NAME_MAX does not, hence < for one and <= for the
// other. With Linux's 255 and 4096, a 255-byte name and a 4095-byte path still pass.
// RequireNameWithinLimits must keep the same bounds.
bool NameWithinLimits(const std::string& path) { return FileNameOf(path).size() <= NAME_MAX && path.size() < PATH_MAX; }

void RequireWriteAccess(const std::string& path)
{
    // AT_EACCESS checks the effective user and group, the ones open() goes by, instead of the real
    // ones. The answer holds only for this moment, so the later open can still fail.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) throw SystemError("write", path, errno);
}

void RequireFolderWriteAccess(const std::string& folder)
{
    // Making an entry in a folder takes both write and search permission.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        throw SystemError("create files in the folder", folder, errno);
}

void RequireNameWithinLimits(const std::string& path)
{
    const std::string name = FileNameOf(path);
    if (name.size() > NAME_MAX)
        throw Refusal("Cannot create " + Quoted(path) + ": its name is " + OverTheNameLimit(name.size()));
    if (path.size() >= PATH_MAX)
        throw Refusal("Cannot create " + Quoted(path) + ": the path is " + std::to_string(path.size()) +
                      " bytes long, over the path limit (PATH_MAX) of " + std::to_string(PATH_MAX - 1) + " bytes");
}

}  // namespace quorvel
