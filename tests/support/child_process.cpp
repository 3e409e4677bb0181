/*
 * Forks, applies the limits in the child alone, runs the body there and turns the wait status into
 * a ChildOutcome. If a limit cannot be set the child exits with 125 and the body does not run.
 */
#include "child_process.h"

#include "os/file_system.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace quorvel::support {

ChildOutcome RunInChild(const ChildLimits& limits, const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0) return {false, -1, std::string("fork failed: ") + std::strerror(errno)};
    if (child == 0) {
        if (limits.fileSize) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{*limits.fileSize, *limits.fileSize};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
        }
        if (limits.moreFiles) {
            // The limit covers descriptors already open, so they are added in: with 5 open and
            // `moreFiles` at 2, it becomes 7.
            const auto open = static_cast<rlim_t>(OpenDescriptorCount()) + *limits.moreFiles;
            const rlimit limit{open, open};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(125);
        }
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return {false, -1, "waitpid failed"};
    if (WIFSIGNALED(status)) return {false, -1, std::string("killed by ") + ::strsignal(WTERMSIG(status))};
    return {true, WEXITSTATUS(status), {}};
}

}  // namespace quorvel::support
