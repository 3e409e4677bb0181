#pragma once
// Runs job(k, worker) for k = 0 .. count-1 on `threads` threads (worker is
// 0 .. threads-1, so a job can use per-thread state), each taking the next
// unclaimed k. The first exception stops the handing out of further jobs and
// is rethrown to the caller once every thread has finished.

#include <atomic>
#include <cstdint>
#include <functional>

namespace quorvel {

// How many threads are worth it for moving `bytes`: the kernel copies into
// several files at once and hashing uses a core per thread, but small jobs
// are not worth a thread.
unsigned ThreadsFor(std::uint64_t bytes);

// How many threads are worth it for opening and checking `files` small
// files: opening a file costs the kernel about what copying 64 KiB does.
unsigned ThreadsForFiles(std::int64_t files);

// Whether the processor has a core beside those `threads` keep busy, where
// a thread of another job runs without slowing them.
bool CoreToSpare(unsigned threads);

// Small files of `fileBytes` each to a task of hashing: about a MiB of
// them, so that handing them out costs nothing beside their hashing.
std::int64_t FilesPerTask(std::uint64_t fileBytes);

using Job = std::function<void(std::int64_t k, unsigned worker)>;

void ShareWork(std::int64_t count, unsigned threads, const Job& job);
// The same, with `failed` (false on entry) set the moment a job has failed and before any
// thread takes another job: jobs still running can watch it to give up
// early, and once it is set no job starts except the one each other thread
// may already have claimed.
void ShareWork(std::int64_t count, unsigned threads, const Job& job, std::atomic<bool>& failed);
// The same for jobs that wait for one another (one feeding another as it
// goes), which would wait forever on fewer threads: a thread that cannot be
// started fails the call (std::system_error) once the others have ended;
// `giveUp` is called first, to end their waiting.
void ShareWorkAtOnce(std::int64_t count, unsigned threads, const Job& job, std::atomic<bool>& failed,
                     const std::function<void()>& giveUp);

}  // namespace quorvel
