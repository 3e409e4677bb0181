/*
 * Stands between the code under test and libc, and makes a chosen system call fail, stop short, be
 * interrupted or end the process. By the linker's --wrap convention a call to open lands in
 * __wrap_open, which consults one plan shared by all threads and then goes on, or not, to
 * __real_open. A test arms the plan, runs the code and disarms it. What the plan recorded stays
 * readable until the next arming, which clears it, so a follow-up failure has to be set after
 * arming.
 */
#include "syscall_faults.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>

namespace quorvel::faults {

namespace {

// One plan for the whole test program; the core under test runs small
// files on one thread, so the order of calls is the same run after run.
// Larger files run on several threads: their faults are aimed at a call by
// name and thread instead.
struct Plan {
    // Guards all the fields but `stop`. It is not recursive, so a function holding it must not
    // call another that takes it.
    std::mutex mutex;
    bool armed = false;
    // Counted in two ways. Without `targetCall` it is a zero-based index into `calls`, whatever
    // the names; with it, a one-based count of the calls that match. At -1 neither count reaches
    // it, so a run is only recorded.
    long target = -1;
    Fault fault = Fault::Fail;
    int error = 0;
    // Set at most once per arming: a plan deals out one fault, and only `thenFailing` acts after
    // it.
    bool hit = false;
    std::string thenFailing;  // after the hit, every call of this name fails
    int thenError = 0;
    std::vector<std::string> calls;
    // Keyed by path and filled by pread() alone, as `written` is by pwrite() alone.
    std::map<std::string, unsigned long long> read;
    unsigned long long written = 0;
    std::string targetCall;  // with a thread target: the call's name
    bool otherThreads = false;
    std::thread::id armedBy;
    long seen = 0;
    // Atomic, so that it can be polled without taking the mutex.
    std::atomic<bool> stop{false};
};

// A local static is built on first use, so a wrapped call made during static initialisation
// already finds a whole plan.
Plan& ThePlan()
{
    static Plan plan;
    return plan;
}

// Records the call and says which fault, if any, it meets.
enum class Outcome { Pass, Fail, Interrupt, Shorten, UnknownRoom, NoRoom };

// Each wrapper comes here before its real call, so a failed or killed call has had no effect of
// its own. With "rename" armed for the 2nd call, the first rename brings `seen` to 1 and passes,
// and the second brings it to 2 and meets the fault.
Outcome Next(const char* call, int& error)
{
    Plan& plan = ThePlan();
    std::lock_guard lock(plan.mutex);
    if (!plan.armed) return Outcome::Pass;
    // Taken before the call is appended, so the first call after arming has index 0.
    const long index = static_cast<long>(plan.calls.size());
    plan.calls.emplace_back(call);
    // Tested before the target, so it cannot touch the call that is hit, only later ones. `hit`
    // stays as it is.
    if (plan.hit && plan.thenFailing == call) {
        error = plan.thenError;
        return Outcome::Fail;
    }
    if (!plan.targetCall.empty()) {
        // The order of the tests is the counting rule: `seen` grows only for a call of the right
        // name, on an allowed thread, before the hit. CanMeet comes last, so a matching call that
        // cannot meet the fault still uses up its number, and the plan then passes everything.
        if (plan.hit || plan.targetCall != call || (plan.otherThreads && std::this_thread::get_id() == plan.armedBy) ||
            ++plan.seen != plan.target || !CanMeet(call, plan.fault))
            return Outcome::Pass;
    } else if (index != plan.target || !CanMeet(call, plan.fault)) {
        return Outcome::Pass;
    }
    plan.hit = true;
    switch (plan.fault) {
    case Fault::Fail:
        error = plan.error;
        return Outcome::Fail;
    case Fault::Interrupt:
        error = EINTR;
        return Outcome::Interrupt;
    case Fault::ShortTransfer:
        return Outcome::Shorten;
    // The call itself goes through; only the flag changes, for StopRequested to report.
    case Fault::Stop:
        plan.stop = true;
        return Outcome::Pass;
    // _exit runs no destructors or atexit handlers and flushes no stdio buffers, so the files stay
    // as the previous call left them. The mutex is still held, which no longer matters.
    case Fault::Kill:
        ::_exit(kKilledStatus);
    case Fault::UnknownRoom:
        return Outcome::UnknownRoom;
    case Fault::NoRoom:
        return Outcome::NoRoom;
    }
    return Outcome::Pass;
}

// Sets errno only when it returns true. The short and room outcomes do not arise here, since
// CanMeet grants them only to calls whose wrappers handle them.
bool FailsNow(const char* call)
{
    int error = 0;
    const Outcome outcome = Next(call, error);
    if (outcome == Outcome::Fail || outcome == Outcome::Interrupt) {
        errno = error;
        return true;
    }
    return false;
}

// A short transfer moves at most half of what was asked, at least one byte.
std::size_t MaybeShorten(const char* call, std::size_t count, bool& failed)
{
    int error = 0;
    const Outcome outcome = Next(call, error);
    failed = outcome == Outcome::Fail || outcome == Outcome::Interrupt;
    if (failed) errno = error;
    // 4096 asked becomes 2048, and 1 stays 1: a transfer of zero bytes would look like the end of
    // the file rather than a short one.
    return outcome == Outcome::Shorten ? std::max<std::size_t>(1, count / 2) : count;
}

// Finds the path from the descriptor through /proc, as pread() is given no name. readlink() has no
// wrapper here, so calling it under the mutex cannot lead back into Next and lock twice.
void RecordRead(int fd, ssize_t bytes)
{
    // Leaves out errors as well as the end of the file: -1 cast to unsigned would add a huge
    // number.
    if (bytes <= 0) return;
    Plan& plan = ThePlan();
    std::lock_guard lock(plan.mutex);
    if (!plan.armed) return;
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink() writes no terminating zero, so the string is built from the returned length.
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
    if (length > 0)
        plan.read[std::string(path, static_cast<std::size_t>(length))] += static_cast<unsigned long long>(bytes);
}

// Takes what the real call reported, not what was asked, so a shortened write counts only for the
// bytes it put down.
void RecordWritten(ssize_t bytes)
{
    if (bytes <= 0) return;
    Plan& plan = ThePlan();
    std::lock_guard lock(plan.mutex);
    if (plan.armed) plan.written += static_cast<unsigned long long>(bytes);
}

}  // namespace

// Still answers after Disarm, as only the next Arm sets the count back to zero.
unsigned long long BytesWritten()
{
    Plan& plan = ThePlan();
    std::lock_guard lock(plan.mutex);
    return plan.written;
}

// Hands out a copy made under the mutex, so the caller can walk it while other threads go on
// reading.
std::map<std::string, unsigned long long> BytesReadByPath()
{
    Plan& plan = ThePlan();
    std::lock_guard lock(plan.mutex);
    return plan.read;
}

// Clears what an earlier run left. `thenError` and `armedBy` may stay, being read only once
// `thenFailing` or `otherThreads` is set again. The refusal of gaps is not part of the plan and is
// left as it was.
void Arm(long target, Fault fault, int error)
{
    Plan& plan = ThePlan();
    std::lock_guard lock(plan.mutex);
    plan.armed = true;
    plan.read.clear();
    plan.written = 0;
    plan.target = target;
    plan.fault = fault;
    plan.error = error;
    plan.hit = false;
    plan.thenFailing.clear();
    plan.calls.clear();
    plan.targetCall.clear();
    plan.otherThreads = false;
    plan.seen = 0;
    plan.stop = false;
}

// Arm goes first, because it clears `targetCall` and takes the mutex itself. Between the two locks
// the plan still counts by index, so the code under test should not be running yet. `nth` starts
// at 1.
void ArmNamed(const std::string& call, long nth, Fault fault, int error)
{
    Arm(nth, fault, error);
    Plan& plan = ThePlan();
    std::lock_guard lock(plan.mutex);
    plan.targetCall = call;
}

// Calls made by the arming thread are still recorded but do not advance the count, so `nth` counts
// only those of the other threads.
void ArmOnOtherThread(const std::string& call, long nth, Fault fault, int error)
{
    ArmNamed(call, nth, fault, error);
    Plan& plan = ThePlan();
    std::lock_guard lock(plan.mutex);
    plan.otherThreads = true;
    plan.armedBy = std::this_thread::get_id();
}

// Stays true after Disarm, until the next Arm.
bool StopRequested() { return ThePlan().stop.load(); }

namespace {
// Kept apart from the plan: it works whether or not one is armed, and lasts until
// RefuseGaps(false).
std::atomic<bool> gapsRefused{false};
}  // namespace

void RefuseGaps(bool refuse) { gapsRefused = refuse; }
bool GapsRefused() { return gapsRefused.load(); }

// Must follow the arming, which clears it. After Arm(3, ...) and ThenFail("unlink", EIO), each
// unlink later than the hit fails with EIO.
void ThenFail(const std::string& call, int error)
{
    Plan& plan = ThePlan();
    std::lock_guard lock(plan.mutex);
    plan.thenFailing = call;
    plan.thenError = error;
}

// Returns the names in call order. After a run armed with target -1, each position in the list is
// an index that Arm can aim at.
std::vector<std::string> Disarm()
{
    Plan& plan = ThePlan();
    std::lock_guard lock(plan.mutex);
    plan.armed = false;
    return plan.calls;
}

// False when the run ended before its target, and also when the target could not meet the fault.
bool Hit()
{
    Plan& plan = ThePlan();
    std::lock_guard lock(plan.mutex);
    return plan.hit;
}

// Keeps a fault to the calls that can show it. An Interrupt aimed at "lseek", say, is passed over
// and Hit stays false.
bool CanMeet(const std::string& call, Fault fault)
{
    static const std::vector<std::string> interruptible = {
        "open", "pread", "pwrite", "copy_file_range", "ftruncate", "flock", "close", "write", "read", "poll"};
    // These are the calls whose wrappers go through MaybeShorten. A name added here without that
    // would count as hit while its transfer stayed whole.
    static const std::vector<std::string> transfers = {"pread", "pwrite", "copy_file_range", "write", "read"};
    auto among = [&](const std::vector<std::string>& names) {
        return std::find(names.begin(), names.end(), call) != names.end();
    };
    switch (fault) {
    case Fault::Fail:
    case Fault::Stop:
    case Fault::Kill:
        return true;
    case Fault::Interrupt:
        return among(interruptible);
    case Fault::ShortTransfer:
        return among(transfers);
    case Fault::UnknownRoom:
    // Only the statvfs wrapper looks at these two outcomes.
    case Fault::NoRoom:
        return call == "statvfs";
    }
    return false;
}

}  // namespace quorvel::faults

using quorvel::faults::FailsNow;
using quorvel::faults::MaybeShorten;

extern "C" {

// The linker resolves these to the libc functions. C linkage carries no types, so a declaration
// that differs from libc's would link without complaint.
int __real_open(const char* path, int flags, ...);
ssize_t __real_pread(int fd, void* buffer, size_t count, off_t offset);
ssize_t __real_pwrite(int fd, const void* buffer, size_t count, off_t offset);
ssize_t __real_write(int fd, const void* buffer, size_t count);
off_t __real_lseek(int fd, off_t offset, int whence);
int __real_fcntl(int fd, int command, ...);
int __real_isatty(int fd);
ssize_t __real_copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, size_t count, unsigned flags);
int __real_close(int fd);
int __real_fstat(int fd, struct stat* status);
int __real_stat(const char* path, struct stat* status);
int __real_ftruncate(int fd, off_t length);
int __real_fchmod(int fd, mode_t mode);
int __real_fdatasync(int fd);
int __real_fsync(int fd);
int __real_flock(int fd, int operation);
DIR* __real_opendir(const char* path);
struct dirent* __real_readdir(DIR* dir);
int __real_closedir(DIR* dir);
int __real_rename(const char* from, const char* to);
int __real_unlink(const char* path);
int __real_lstat(const char* path, struct stat* status);
int __real_posix_fadvise(int fd, off_t offset, off_t length, int advice);
int __real_getrlimit(int resource, struct rlimit* limit);
char* __real_realpath(const char* path, char* resolved);
int __real_faccessat(int folder, const char* path, int mode, int flags);
ssize_t __real_read(int fd, void* buffer, size_t count);
int __real_poll(struct pollfd* fds, nfds_t count, int timeout);
int __real_sync_file_range(int fd, off_t offset, off_t count, unsigned flags);
int __real_syncfs(int fd);
char* __real_mkdtemp(char* pattern);
int __real_rmdir(const char* path);
int __real_statvfs(const char* path, struct statvfs* status);

int __wrap_open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    // Asked before the real call, so a failing open neither creates nor truncates a file.
    if (FailsNow("open")) return -1;
    return __real_open(path, flags, mode);
}

ssize_t __wrap_pread(int fd, void* buffer, size_t count, off_t offset)
{
    bool failed = false;
    count = MaybeShorten("pread", count, failed);
    if (failed) return -1;
    const ssize_t got = __real_pread(fd, buffer, count, offset);
    quorvel::faults::RecordRead(fd, got);
    return got;
}

// Whether the file has fewer than `length` bytes, while gaps are refused.
static bool LeavesAGap(int fd, off_t length)
{
    struct stat status {};
    // Goes to the real fstat, so the probe is neither recorded nor hit by a fault. In a file of
    // 100 bytes, offset 100 is an append and passes, while 101 leaves a gap. If fstat fails, the
    // answer is false and the real call reports its own error.
    return quorvel::faults::GapsRefused() && __real_fstat(fd, &status) == 0 && length > status.st_size;
}

ssize_t __wrap_pwrite(int fd, const void* buffer, size_t count, off_t offset)
{
    // Comes before the plan is asked, so a refused write is not recorded and uses up no count.
    // ftruncate asks the plan first, so there a refused call is recorded.
    if (LeavesAGap(fd, offset)) {
        errno = EPERM;
        return -1;
    }
    bool failed = false;
    count = MaybeShorten("pwrite", count, failed);
    if (failed) return -1;
    const ssize_t put = __real_pwrite(fd, buffer, count, offset);
    quorvel::faults::RecordWritten(put);
    return put;
}

off_t __wrap_lseek(int fd, off_t offset, int whence)
{
    return FailsNow("lseek") ? -1 : __real_lseek(fd, offset, whence);
}

ssize_t __wrap_write(int fd, const void* buffer, size_t count)
{
    bool failed = false;
    count = MaybeShorten("write", count, failed);
    // These bytes are left out of BytesWritten, which counts pwrite() alone.
    return failed ? -1 : __real_write(fd, buffer, count);
}

// The core duplicates descriptors with it (F_DUPFD_CLOEXEC) and asks whether
// a standard stream is open (F_GETFD).
int __wrap_fcntl(int fd, int command, ...)
{
    va_list args;
    va_start(args, command);
    const long argument = va_arg(args, long);
    va_end(args);
    if (FailsNow("fcntl")) return -1;
    return __real_fcntl(fd, command, argument);
}

ssize_t __wrap_copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, size_t count, unsigned flags)
{
    bool failed = false;
    count = MaybeShorten("copy_file_range", count, failed);
    // Bytes copied inside the kernel count neither as read nor as written.
    return failed ? -1 : __real_copy_file_range(in, inOffset, out, outOffset, count, flags);
}

int __wrap_close(int fd)
{
    // Linux frees the descriptor whatever close() reports.
    const bool failed = FailsNow("close");
    // The real close() may overwrite errno, so the injected error is kept aside and put back
    // afterwards. The descriptor is released even when failure is reported, so injected failures
    // leak none.
    const int saved = errno;
    const int result = __real_close(fd);
    if (failed) {
        errno = saved;
        return -1;
    }
    return result;
}

int __wrap_fstat(int fd, struct stat* status) { return FailsNow("fstat") ? -1 : __real_fstat(fd, status); }
int __wrap_stat(const char* path, struct stat* status) { return FailsNow("stat") ? -1 : __real_stat(path, status); }
int __wrap_ftruncate(int fd, off_t length)
{
    if (FailsNow("ftruncate")) return -1;
    if (LeavesAGap(fd, length)) {
        errno = EPERM;
        return -1;
    }
    return __real_ftruncate(fd, length);
}
int __wrap_fchmod(int fd, mode_t mode) { return FailsNow("fchmod") ? -1 : __real_fchmod(fd, mode); }
int __wrap_fdatasync(int fd) { return FailsNow("fdatasync") ? -1 : __real_fdatasync(fd); }
int __wrap_fsync(int fd) { return FailsNow("fsync") ? -1 : __real_fsync(fd); }
int __wrap_flock(int fd, int operation) { return FailsNow("flock") ? -1 : __real_flock(fd, operation); }
// isatty() reports failure as 0, so an injected error looks like a descriptor that is no terminal,
// with errno telling why.
int __wrap_isatty(int fd) { return FailsNow("isatty") ? 0 : __real_isatty(fd); }
DIR* __wrap_opendir(const char* path) { return FailsNow("opendir") ? nullptr : __real_opendir(path); }
// A null result also marks the end of the folder; the errno set by FailsNow is what tells the two
// apart.
struct dirent* __wrap_readdir(DIR* dir) { return FailsNow("readdir") ? nullptr : __real_readdir(dir); }
int __wrap_closedir(DIR* dir)
{
    // Like close(), it frees the stream whatever it reports.
    const bool failed = FailsNow("closedir");
    const int saved = errno;
    const int result = __real_closedir(dir);
    if (failed) {
        errno = saved;
        return -1;
    }
    return result;
}
// On an injected failure the pattern is left unfilled and no folder is made.
char* __wrap_mkdtemp(char* pattern) { return FailsNow("mkdtemp") ? nullptr : __real_mkdtemp(pattern); }
int __wrap_rmdir(const char* path) { return FailsNow("rmdir") ? -1 : __real_rmdir(path); }
int __wrap_statvfs(const char* path, struct statvfs* status)
{
    int error = 0;
    // Asks Next directly, since FailsNow would lose the two outcomes about room.
    const auto outcome = quorvel::faults::Next("statvfs", error);
    if (outcome == quorvel::faults::Outcome::Fail || outcome == quorvel::faults::Outcome::Interrupt) {
        errno = error;
        return -1;
    }
    const int result = __real_statvfs(path, status);
    // A total of zero blocks reads as a file system that does not tell its size. NoRoom keeps the
    // real total and clears only the free counts, which reads as a full disk.
    if (result == 0 && outcome == quorvel::faults::Outcome::UnknownRoom)
        status->f_blocks = status->f_bfree = status->f_bavail = 0;
    if (result == 0 && outcome == quorvel::faults::Outcome::NoRoom) status->f_bfree = status->f_bavail = 0;
    return result;
}
// When it fails, the real rename is not made, so both names stay as they were.
int __wrap_rename(const char* from, const char* to) { return FailsNow("rename") ? -1 : __real_rename(from, to); }
int __wrap_unlink(const char* path) { return FailsNow("unlink") ? -1 : __real_unlink(path); }
int __wrap_lstat(const char* path, struct stat* status) { return FailsNow("lstat") ? -1 : __real_lstat(path, status); }
int __wrap_getrlimit(int resource, struct rlimit* limit)
{
    return FailsNow("getrlimit") ? -1 : __real_getrlimit(resource, limit);
}
char* __wrap_realpath(const char* path, char* resolved)
{
    return FailsNow("realpath") ? nullptr : __real_realpath(path, resolved);
}
int __wrap_faccessat(int folder, const char* path, int mode, int flags)
{
    return FailsNow("faccessat") ? -1 : __real_faccessat(folder, path, mode, flags);
}
ssize_t __wrap_read(int fd, void* buffer, size_t count)
{
    bool failed = false;
    count = MaybeShorten("read", count, failed);
    // Unlike pread(), these bytes are not added to BytesReadByPath.
    return failed ? -1 : __real_read(fd, buffer, count);
}
int __wrap_poll(struct pollfd* fds, nfds_t count, int timeout)
{
    // An injected interruption returns at once, without waiting for the timeout.
    return FailsNow("poll") ? -1 : __real_poll(fds, count, timeout);
}
int __wrap_sync_file_range(int fd, off_t offset, off_t count, unsigned flags)
{
    return FailsNow("sync_file_range") ? -1 : __real_sync_file_range(fd, offset, count, flags);
}
int __wrap_syncfs(int fd) { return FailsNow("syncfs") ? -1 : __real_syncfs(fd); }

// Reports its error as the result rather than through errno.
int __wrap_posix_fadvise(int fd, off_t offset, off_t length, int advice)
{
    // FailsNow has just stored the injected error in errno, so reading it here yields that error
    // and not an older one.
    return FailsNow("posix_fadvise") ? errno : __real_posix_fadvise(fd, offset, length, advice);
}

}  // extern "C"
