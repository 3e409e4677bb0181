#include "stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <csignal>
#include <cstdlib>

namespace quorvel {

namespace {

sigset_t StopSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

StopSignals::StopSignals()
{
    std::signal(SIGXFSZ, SIG_IGN);
    const sigset_t set = StopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    // Started with a standard stream closed, the descriptor could get its
    // number, and whatever is printed there would go into it.
    if (fd_ >= 0 && fd_ <= STDERR_FILENO) {
        const int moved = ::fcntl(fd_, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(fd_);
        fd_ = moved;
    }
    // Without a descriptor to read them from, blocked signals would be
    // lost; they keep their usual effect instead.
    if (fd_ < 0) {
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    // The watcher starts with the signals already blocked, as every later
    // thread does. Without it, Received() reads the descriptor each time.
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    if (wake_ < 0) return;
    try {
        watcher_ = std::thread([this] { Watch(); });
    } catch (const std::system_error&) {
        ::close(wake_);
        wake_ = -1;
    }
}

StopSignals::~StopSignals()
{
    if (watcher_.joinable()) {
        const std::uint64_t one = 1;
        while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
        }
        watcher_.join();
    }
    if (wake_ >= 0) ::close(wake_);
    if (fd_ >= 0) ::close(fd_);
}

// Only polls: the signal stays in the descriptor for Received() (and for
// anyone else watching the descriptor) to read.
void StopSignals::Watch()
{
    pollfd watched[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;  // cannot watch: every call reads the descriptor
        }
        if (watched[0].revents != 0) break;
        if (watched[1].revents != 0) return;
    }
    pending_ = true;
}

int StopSignals::Received()
{
    if (received_ != 0 || (wake_ >= 0 && !pending_)) return received_;
    signalfd_siginfo info{};
    while (fd_ >= 0 && ::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        int none = 0;
        received_.compare_exchange_strong(none, static_cast<int>(info.ssi_signo));
    }
    return received_;
}

void StopSignals::EndAs(int signal)
{
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);
}

}  // namespace quorvel
