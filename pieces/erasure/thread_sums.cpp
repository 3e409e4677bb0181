#include "erasure/thread_sums.h"

#include "base/progress_meter.h"
#include "base/work_sharing.h"
#include "erasure/reed_solomon.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace quorvel {

namespace {

constexpr std::size_t kAlign = 64;
// Long enough that a row is read in few calls, short enough that a part
// and its place in the sums stay in the cache between read and added.
constexpr std::size_t kPart = 128u << 10;
// Rows a thread reads side by side.
constexpr std::int64_t kRowsAtOnce = 8;

// Where each thread's batch of rows starts, and `count` at the end. Up to
// kRowsAtOnce rows each, fewer towards the end: a thread takes the next
// batch when it is done with one, and small last batches leave no thread
// with a long one to finish while the others wait.
std::vector<std::int64_t> BatchStarts(std::int64_t count, unsigned threads)
{
    std::vector<std::int64_t> starts;
    for (std::int64_t first = 0; first < count;) {
        starts.push_back(first);
        first += std::clamp<std::int64_t>((count - first) / (2 * std::int64_t{threads}), 1, kRowsAtOnce);
    }
    starts.push_back(count);
    return starts;
}

std::size_t RowBytes(const RecoveryPlan& plan) { return (plan.blockSize + kAlign - 1) / kAlign * kAlign; }

}  // namespace

bool ThreadSums::Fit(const RecoveryPlan& plan, std::size_t rows, unsigned threads, std::size_t memory)
{
    const std::size_t sets = std::max(threads, 1u) + 1;
    return rows > 0 && rows * RowBytes(plan) <= memory / sets;
}

// Megabytes of sums, each page touched first by a thread adding into it.
// Fresh from the system they are zeros already, and in large pages where it
// allows: a fault each instead of one per 4 KiB, which is most of what small
// pages cost here.
ThreadSums::ThreadSums(const RecoveryPlan& plan, std::size_t rows, unsigned threads)
    : rows_(rows), threads_(std::max(threads, 1u)), rowBytes_(RowBytes(plan)),
      memory_((threads_ + 1) * rows_ * rowBytes_), bytes_(memory_.bytes())
{
}

unsigned char* ThreadSums::Of(unsigned thread, std::size_t row) const
{
    return bytes_ + (thread * rows_ + row) * rowBytes_;
}

const unsigned char* ThreadSums::Total(std::size_t row) const
{
    std::vector<unsigned char*> parts(threads_);
    for (unsigned t = 0; t < threads_; ++t) parts[t] = Of(t, row);
    unsigned char* total = Of(threads_, row);
    GroupCode::AddParts(parts.data(), static_cast<int>(threads_), rowBytes_, total);
    return total;
}

void ThreadSums::Clear() { std::memset(bytes_, 0, threads_ * rows_ * rowBytes_); }

void ThreadSums::AddRows(std::int64_t count, const LengthOf& lengthOf, const ReadPart& read, const AddPart& add,
                         ProgressMeter& meter) const
{
    std::vector<std::unique_ptr<unsigned char[]>> parts(threads_);
    const std::vector<std::int64_t> starts = BatchStarts(count, threads_);
    const auto batches = static_cast<std::int64_t>(starts.size()) - 1;
    ShareWork(batches, threads_, [&](std::int64_t batch, unsigned worker) {
        auto& part = parts[worker];
        if (!part) part.reset(new unsigned char[kPart]);
        std::vector<unsigned char*> into(rows_);
        const std::int64_t first = starts[static_cast<std::size_t>(batch)];
        const std::int64_t last = starts[static_cast<std::size_t>(batch) + 1];
        for (std::uint64_t offset = 0; offset < rowBytes_; offset += kPart) {
            for (std::size_t i = 0; i < rows_; ++i) into[i] = Of(worker, i) + offset;
            for (std::int64_t source = first; source < last; ++source) {
                const std::uint64_t length = lengthOf(source);
                if (offset >= length) continue;
                const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kPart, length - offset));
                read(source, offset, part.get(), size);
                add(source, size, part.get(), into.data());
                meter.Advance(size);
            }
        }
    });
}

}  // namespace quorvel
