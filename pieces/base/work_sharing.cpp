/*
 * Chooses thread counts and task sizes by the amount of work, and spreads numbered jobs over
 * threads. Both forms of ShareWork and ShareWorkAtOnce end in Share, where the calling thread
 * works as worker 0 beside the helpers it starts. They draw indices from one atomic counter and
 * share the failed flag and the first exception. The helpers use Share's locals by reference, so
 * they are joined before it returns or rethrows.
 */
#include "base/work_sharing.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quorvel {

unsigned ThreadsFor(std::uint64_t bytes)
{
    constexpr std::uint64_t kWorthAThread = 64u << 20;
    if (bytes < kWorthAThread) return 1;
    // hardware_concurrency() may return 0 when the count is unknown; the clamp makes that 1.
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

unsigned ThreadsForFiles(std::int64_t files)
{
    constexpr std::int64_t kWorthAThread = 256;
    if (files < kWorthAThread) return 1;
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

bool CoreToSpare(unsigned threads) { return std::thread::hardware_concurrency() > threads; }

std::int64_t FilesPerTask(std::uint64_t fileBytes)
{
    constexpr std::uint64_t kBytesPerTask = 1u << 20;
    // Files of 100 KiB give 1048576 / 102400 = 10 to a task. A size of 0 counts as 1, avoiding a
    // division by zero, and ends at the cap of 64; files over 1 MiB give 0, raised to 1.
    const std::uint64_t files = kBytesPerTask / std::max<std::uint64_t>(fileBytes, 1);
    return static_cast<std::int64_t>(std::clamp<std::uint64_t>(files, 1, 64));
}

void ShareWork(std::int64_t count, unsigned threads, const Job& job)
{
    std::atomic<bool> failed{false};
    ShareWork(count, threads, job, failed);
}

namespace {

void Share(std::int64_t count, unsigned threads, const Job& job, std::atomic<bool>& failed,
           const std::function<void()>* giveUp)
{
    // Threads beyond the jobs would only be started and ended.
    if (count <= 0) return;
    threads = static_cast<unsigned>(std::min<std::int64_t>(threads, count));
    std::atomic<std::int64_t> next{0};
    std::exception_ptr firstError;
    std::mutex errorMutex;

    auto work = [&](unsigned worker) {
        // The flag is tested before the counter moves, so a thread that sees a failure claims no
        // further index.
        for (std::int64_t k; !failed.load() && (k = next.fetch_add(1)) < count;) {
            try {
                job(k, worker);
            } catch (...) {
                failed = true;
                std::lock_guard lock(errorMutex);
                if (!firstError) firstError = std::current_exception();
            }
        }
    };

    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(work, i);
        } catch (const std::system_error&) {
            if (!giveUp) break;  // fewer threads only makes it slower
            {
                std::lock_guard lock(errorMutex);
                // Replaces an exception a helper may already have stored, so the caller hears of
                // the failed start.
                firstError = std::current_exception();
            }
            failed = true;
            (*giveUp)();
            break;
        }
    }
    if (!failed) work(0);
    // Needed after a failure too: destroying a joinable thread ends the program. Once all are
    // joined, firstError can be read without the mutex.
    for (auto& helper : helpers) helper.join();
    if (firstError) std::rethrow_exception(firstError);
}

}  // namespace

void ShareWork(std::int64_t count, unsigned threads, const Job& job, std::atomic<bool>& failed)
{
    Share(count, threads, job, failed, nullptr);
}

void ShareWorkAtOnce(std::int64_t count, unsigned threads, const Job& job, std::atomic<bool>& failed,
                     const std::function<void()>& giveUp)
{
    Share(count, threads, job, failed, &giveUp);
}

}  // namespace quorvel
