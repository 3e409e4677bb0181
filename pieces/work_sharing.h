#pragma once
// Runs job(k, worker) for k = 0 .. count-1 on `threads` threads (worker is
// 0 .. threads-1, so a job can use per-thread state), each taking the next
// unclaimed k. The first exception stops the handing out of further jobs and
// is rethrown to the caller once every thread has finished.

#include <cstdint>
#include <functional>

namespace quorvel {

// How many threads are worth it for moving `bytes`: the kernel copies into
// several files at once and hashing uses a core per thread, but small jobs
// are not worth a thread.
unsigned ThreadsFor(std::uint64_t bytes);

void ShareWork(std::int64_t count, unsigned threads, const std::function<void(std::int64_t k, unsigned worker)>& job);

}  // namespace quorvel
