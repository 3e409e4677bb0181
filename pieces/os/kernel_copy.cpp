/*
 * Copies a range between two open files by repeated copy_file_range calls, and sorts failures by
 * errno: a refusal is returned for the caller to work around, while other errors are thrown,
 * naming the target alone when its side is at fault. The count moved stays right after a refusal,
 * so the caller can go on from there.
 */
#include "os/kernel_copy.h"

#include "os/errors.h"
#include "os/file_system.h"

#include <unistd.h>

#include <cerrno>

namespace quorvel {

namespace {

bool KernelRefusesCopy(int err)
{
    switch (err) {
    case EXDEV:
    case ENOSYS:
    case EINVAL:
    case EOPNOTSUPP:
    case EPERM:
    // Also what copy_file_range gives for a target opened to append, which plain writes still
    // accept.
    case EBADF:
    case ETXTBSY:
        return true;
    default:
        return false;
    }
}

bool IsWriteSideError(int err) { return err == ENOSPC || err == EFBIG || err == EDQUOT; }

}  // namespace

KernelCopy CopyInKernel(const File& from, std::uint64_t fromOffset, const File& to, std::uint64_t toOffset,
                        std::uint64_t count)
{
    auto in = static_cast<off_t>(fromOffset);
    auto out = static_cast<off_t>(toOffset);
    KernelCopy copy;
    while (copy.moved < count) {
        // The kernel advances in and out itself and leaves both files' own positions alone. A call
        // may move less than asked: of 10 bytes, after 6, the next asks for 4.
        ssize_t n = ::copy_file_range(from.handle(), &in, to.handle(), &out, count - copy.moved, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (KernelRefusesCopy(errno)) {
                copy.refused = true;
                break;
            }
            if (IsWriteSideError(errno)) throw SystemError("write", to.path(), errno);
            throw SystemError("copy data from " + Quoted(from.path()) + " to", to.path(), errno);
        }
        // 0 is the end of the file, or a file system that cannot copy this
        // file in the kernel.
        if (n == 0) break;
        copy.moved += static_cast<std::uint64_t>(n);
    }
    return copy;
}

}  // namespace quorvel
