// The core's thread plumbing: sharing jobs among threads, progress reported
// from several threads at once, and the writes of several threads handed to
// one writing thread.

#include "base/progress_meter.h"
#include "base/work_sharing.h"
#include "base/write_behind.h"
#include "file_bytes.h"
#include "operations.h"
#include "os/errors.h"
#include "os/file_system.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <mutex>
#include <ostream>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

struct SharingCase {
    const char* name;
    std::int64_t jobs;
    unsigned threads;
    std::int64_t failingJob;  // -1: none fails
};

void PrintTo(const SharingCase& c, std::ostream* os) { *os << c.name; }

class ShareWorkTest : public ::testing::TestWithParam<SharingCase> {};

// Every job runs exactly once, on a worker number below the thread count;
// the first failure stops the handing out of jobs and reaches the caller
// once every thread has finished. The jobs after a failing one wait until
// ShareWork has seen the failure, so however the threads are scheduled the
// count of jobs that ran is fixed by the rule, not by timing.
TEST_P(ShareWorkTest, RunsEachJobOnceAndStopsAtTheFirstFailure)
{
    const SharingCase& c = GetParam();
    std::mutex mutex;
    std::multiset<std::int64_t> ran;
    std::set<unsigned> workers;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> failed{false};
    std::atomic<int> startedAfterTheFailure{0};
    // Without a failure, the first job of each thread waits until every
    // thread has its first job: a ShareWork that ran fewer threads side by
    // side would wait for ever (and the suite's time limit fails the test).
    const bool meet = c.failingJob < 0 && c.threads > 1 && c.jobs >= c.threads;
    std::latch allStarted(meet ? c.threads : 0);
    auto job = [&](std::int64_t k, unsigned worker) {
        if (failed) ++startedAfterTheFailure;
        if (++running > 1) overlapped = true;
        if (c.failingJob >= 0 && k > c.failingJob) {
            while (!failed) std::this_thread::yield();
        } else if (meet && k < static_cast<std::int64_t>(c.threads)) {
            allStarted.arrive_and_wait();
        }
        {
            std::lock_guard lock(mutex);
            ran.insert(k);
            workers.insert(worker);
        }
        --running;
        if (k == c.failingJob) throw std::runtime_error("job " + std::to_string(k) + " failed");
    };

    if (c.failingJob < 0) {
        ShareWork(c.jobs, c.threads, job, failed);
        EXPECT_FALSE(failed.load());
        EXPECT_EQ(ran.size(), static_cast<std::size_t>(c.jobs));
        for (std::int64_t k = 0; k < c.jobs; ++k) EXPECT_EQ(ran.count(k), 1u) << k;
    } else {
        try {
            ShareWork(c.jobs, c.threads, job, failed);
            ADD_FAILURE() << "the failure was not passed on";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "job " + std::to_string(c.failingJob) + " failed");
        }
        EXPECT_TRUE(failed.load());
        // Every job up to the failing one ran; after it, only those the
        // other threads had claimed before the failure was known (each
        // waited for it), and at most one more per other thread, claimed
        // as the failure came.
        EXPECT_EQ(ran.count(c.failingJob), 1u);
        for (std::int64_t k = 0; k <= c.failingJob; ++k) EXPECT_EQ(ran.count(k), 1u) << k;
        EXPECT_LE(startedAfterTheFailure.load(), static_cast<int>(c.threads) - 1);
        EXPECT_LE(ran.size(), static_cast<std::size_t>(c.failingJob + 1) + 2 * (c.threads - 1));
        if (c.failingJob + 2 * c.threads < c.jobs) {
            EXPECT_LT(ran.size(), static_cast<std::size_t>(c.jobs)) << "every job ran despite the failure";
        }
    }
    EXPECT_EQ(running.load(), 0) << "a thread still ran after ShareWork returned";
    for (unsigned worker : workers) EXPECT_LT(worker, c.threads);
    if (c.threads > 1 && c.jobs > 8 && c.failingJob < 0) {
        EXPECT_TRUE(overlapped.load()) << "the jobs never ran side by side";
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, ShareWorkTest,
                         ::testing::Values(SharingCase{"OneThread", 20, 1, -1}, SharingCase{"FourThreads", 40, 4, -1},
                                           SharingCase{"NoJobs", 0, 4, -1}, SharingCase{"FirstJobFails", 40, 4, 0},
                                           SharingCase{"MiddleJobFails", 40, 3, 17},
                                           SharingCase{"LastJobFailsOnOneThread", 10, 1, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

// A second pass over work already counted: its meter passes nothing on to
// the callback but the chance to stop, and a stop the callback asks for
// ends that pass too.
TEST(ProgressTest, AMeterOfStopsOnlyCountsNothingAndHearsTheStop)
{
    std::vector<std::uint64_t> reported;
    bool stop = false;
    ProgressMeter meter(
        [&](std::uint64_t done, std::uint64_t) {
            reported.push_back(done);
            return !stop;
        },
        100, "stopped");
    meter.Advance(10);
    ProgressMeter quiet = StopsOnlyOf(meter);
    quiet.Advance(64u << 20);
    quiet.CheckStop();
    EXPECT_FALSE(reported.empty()) << "the callback was never given the chance to stop";
    for (const std::uint64_t done : reported) EXPECT_EQ(done, 10u) << "the second pass was counted";
    stop = true;
    EXPECT_THROW(quiet.Advance(64u << 20), Stopped);
}

// A split large enough to run on several threads: progress reaches the
// callback one call at a time, never goes back, moves in steps of at most
// 16 MiB and ends at the total.
TEST(ProgressTest, SeveralThreadsReportInOrderOneAtATime)
{
    support::TempDir dir;
    constexpr std::uint64_t kLength = 80u << 20;
    support::WriteBytes(dir / "f", support::Pattern(kLength));
    std::atomic<int> inside{0};
    bool concurrent = false;
    std::vector<std::pair<Phase, std::uint64_t>> seen;
    std::set<std::thread::id> callers;
    Module1::SplitOptions options;
    options.syncToDisk = false;
    std::string failure;
    const bool done = Module1::SplitFile(
        dir / "f", 0, failure, 1 << 20,
        [&](std::uint64_t done, std::uint64_t total, Phase phase) {
            if (++inside > 1) concurrent = true;
            EXPECT_EQ(total, kLength);
            seen.emplace_back(phase, done);
            callers.insert(std::this_thread::get_id());
            --inside;
            return true;
        },
        options);
    ASSERT_TRUE(done) << failure;
    EXPECT_FALSE(concurrent) << "the callback was entered by two threads at once";
    ASSERT_FALSE(seen.empty());
    // The data copied, then read again for the recovery data: each phase
    // counts up in steps, to the whole.
    EXPECT_EQ(seen.back().second, kLength);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        if (seen[i].first != seen[i - 1].first) {
            EXPECT_EQ(seen[i - 1].second, kLength) << "a phase ended short of its total";
            continue;
        }
        EXPECT_GE(seen[i].second, seen[i - 1].second);
        EXPECT_LE(seen[i].second - seen[i - 1].second, 16u << 20);
    }
    if (std::thread::hardware_concurrency() > 1) {
        EXPECT_GT(callers.size(), 1u) << "the split did not run on several threads";
    }
}

// Several threads hand buffers of their own bytes for places all over a
// file, holes among them: each lands at its place, whatever the order, the
// zero blocks are left unwritten where asked, and the buffers handed back
// are ones already written, so that memory stays at a buffer a thread, the
// queue's and the one being written.
TEST(WriteBehindTest, WritesEveryBufferAtItsPlaceAndHandsWrittenOnesBack)
{
    support::TempDir dir;
    constexpr unsigned kThreads = 3;
    constexpr std::size_t kEach = 20;
    constexpr std::size_t kSize = 3 * 4096 + 100;
    constexpr std::size_t kStart = 14;  // as a piece's data starts after its header
    const support::Bytes content = support::Pattern(kThreads * kEach * kSize, 9);
    // Every third part holds a zero block, which a sparse copy passes over.
    support::Bytes expected = content;
    for (std::size_t part = 0; part < kThreads * kEach; part += 3)
        std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(part * kSize + 4096), 4096, 0);
    File output = File::OpenForUpdating(dir / "out");
    output.Truncate(expected.size());
    std::mutex mutex;
    std::set<const unsigned char*> buffersSeen;
    {
        WriteBehind behind(output, 1);
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                std::vector<unsigned char> buffer;
                // Interleaved: thread t writes parts t, t + 3, t + 6, ...
                for (std::size_t k = 0; k < kEach; ++k) {
                    const std::size_t part = k * kThreads + t;
                    buffer.resize(kStart + kSize);
                    std::copy_n(expected.begin() + static_cast<std::ptrdiff_t>(part * kSize), kSize,
                                buffer.begin() + kStart);
                    {
                        std::lock_guard lock(mutex);
                        buffersSeen.insert(buffer.data());
                    }
                    behind.Hand(buffer, part * kSize, kStart, kSize, part % 3 == 0);
                }
            });
        for (auto& thread : threads) thread.join();
        behind.Finish();
    }
    output.Close();
    EXPECT_EQ(support::ReadBytes(dir / "out"), expected);
    EXPECT_LE(buffersSeen.size(), kThreads + 2) << "buffers were made, not handed back";
}

// A write that fails reaches whoever hands a buffer next, and Finish, with
// its kind and the file's path; nothing queued behind it is written.
TEST(WriteBehindTest, AFailedWriteIsThrownToTheThreadsThatHandBuffers)
{
    support::TempDir dir;
    support::WriteBytes(dir / "out", support::Bytes(8192, 1));
    const File readOnly = File::OpenForReading(dir / "out");
    WriteBehind behind(readOnly, 1);
    std::vector<unsigned char> buffer(4096, 7);
    bool thrown = false;
    // The first write fails in the writing thread; a later Hand hears of it,
    // or fails writing itself while the queue is full.
    for (int k = 0; k < 3 && !thrown; ++k) {
        try {
            buffer.resize(4096, 7);
            behind.Hand(buffer, 0, 0, 4096, false);
        } catch (const SystemError& error) {
            thrown = true;
            EXPECT_EQ(error.path(), dir / "out");
        }
    }
    EXPECT_TRUE(thrown) << "the failed write was not passed on to a Hand";
    EXPECT_THROW(behind.Finish(), SystemError);
    EXPECT_EQ(support::ReadBytes(dir / "out"), support::Bytes(8192, 1));
}

}  // namespace
}  // namespace quorvel
