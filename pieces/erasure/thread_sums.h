#pragma once
// Rows of a code computed by adding source rows into them one at a time,
// in any order and in parts (ISA-L's ec_encode_data_update): each thread
// adds into sums of its own, with no locking, and the threads' sums are
// added together at the end. Each row is aligned and padded to whole 64
// bytes, as ISA-L's exclusive or wants.

#include "erasure/recovery_plan.h"
#include "os/fresh_memory.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quorvel {

class ProgressMeter;

class ThreadSums {
public:
    // Whether `rows` rows of the plan's blocks, for each of `threads`
    // threads and once more for the total, fit in `memory` bytes.
    static bool Fit(const RecoveryPlan& plan, std::size_t rows, unsigned threads, std::size_t memory);

    ThreadSums(const RecoveryPlan& plan, std::size_t rows, unsigned threads);
    ThreadSums(const ThreadSums&) = delete;
    ThreadSums& operator=(const ThreadSums&) = delete;

    // Where `thread` adds into `row`: all zeros until it adds.
    unsigned char* Of(unsigned thread, std::size_t row) const;
    // The sum of every thread's `row`.
    const unsigned char* Total(std::size_t row) const;
    // Every thread's sums back to zeros, for the next group.
    void Clear();

    // Reads source rows 0 .. count-1 and adds each into the sums, on
    // `threads` threads (no more than the sums were made for). Each thread
    // takes a few rows and reads them side by side, a part of each in turn,
    // so that the sums of that part stay in the processor's cache while all
    // of them are added into it; each row is read in order from its start
    // to `lengthOf(source)` bytes (zeros past them add nothing), on one
    // thread. `add` adds a part into the sums given, at the part's offset.
    using LengthOf = std::function<std::uint64_t(std::int64_t source)>;
    using ReadPart =
        std::function<void(std::int64_t source, std::uint64_t offset, unsigned char* part, std::size_t size)>;
    using AddPart = std::function<void(std::int64_t source, std::size_t size, const unsigned char* part,
                                       unsigned char* const* into)>;
    void AddRows(std::int64_t count, const LengthOf& lengthOf, const ReadPart& read, const AddPart& add,
                 ProgressMeter& meter) const;

private:
    std::size_t rows_;
    unsigned threads_;
    std::size_t rowBytes_;
    FreshMemory memory_;
    unsigned char* bytes_;
};

}  // namespace quorvel
