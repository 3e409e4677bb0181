#include "operations/stream_to_pieces.h"

#include "base/hashing_copy.h"
#include "base/progress_meter.h"
#include "base/sha256.h"
#include "formats/piece_format.h"
#include "operations.h"
#include "operations/split_set.h"
#include "os/errors.h"
#include "os/file_system.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel {

namespace {

constexpr std::size_t kBlock = 1u << 20;
// What a piece's writer hashes and writes at a time.
constexpr std::size_t kStep = 128u << 10;
// Enough for the writers never to wait on the reader while they have work,
// few enough that the whole split stays within 16 MiB (plus a piece held at
// the start when pieces are larger).
constexpr std::uint64_t kHeld = 6u << 20;
// How long a read may wait for the producer before a stop is looked for.
constexpr int kStopCheckMilliseconds = 100;

// The blocks read from the stream, in order, each kept until every job that
// needs it (the whole stream's hash, the pieces it overlaps) is done with it.
// Memory is bounded by the bytes held.
class StreamBlocks {
public:
    // Until the stream has proved long enough to split, nothing is written
    // and everything read is held, so the start may take a piece and more.
    StreamBlocks(std::uint64_t pieceSize, bool hashing)
        : pieceSize_(pieceSize), hashing_(hashing), startBudget_(std::max(kHeld, pieceSize + 2 + kBlock))
    {
    }

    // A buffer for the reader, once there is room for one more.
    std::vector<unsigned char> Buffer()
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return abandoned_ || held_ == 0 || held_ + kBlock <= Budget(); });
        if (abandoned_) throw SourceAbandoned{};
        held_ += kBlock;
        std::vector<unsigned char> buffer;
        if (!spare_.empty()) {
            buffer = std::move(spare_.back());
            spare_.pop_back();
        }
        buffer.resize(kBlock);
        return buffer;
    }

    // The next block of the stream; every block but the last is whole.
    void Push(std::vector<unsigned char>&& bytes)
    {
        std::lock_guard lock(mutex_);
        const std::uint64_t end = arrived_ + bytes.size();
        const std::uint64_t pieces = (end - 1) / pieceSize_ - arrived_ / pieceSize_ + 1;
        blocks_.push_back({std::move(bytes), static_cast<int>(pieces) + (hashing_ ? 1 : 0)});
        arrived_ = end;
        changed_.notify_all();
    }

    // A buffer the reader did not fill.
    void GiveBack(std::vector<unsigned char>&& buffer)
    {
        std::lock_guard lock(mutex_);
        Recycle(std::move(buffer));
    }

    // The stream is longer than a piece and a byte: writing may start.
    void Decide()
    {
        std::lock_guard lock(mutex_);
        decided_ = true;
        changed_.notify_all();
        room_.notify_all();
    }

    void End()
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    void Abandon()
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        changed_.notify_all();
        room_.notify_all();
    }

    bool Abandoned() const { return abandoned_; }

    std::uint64_t Arrived()
    {
        std::lock_guard lock(mutex_);
        return arrived_;
    }

    // Whether the stream reaches past `offset`, once that is known and
    // writing may start.
    bool Reaches(std::uint64_t offset)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return abandoned_ || ended_ || (decided_ && arrived_ > offset); });
        if (abandoned_) throw SourceAbandoned{};
        return arrived_ > offset;
    }

    // Block i, once it has arrived; empty once the stream ended before it.
    std::pair<const unsigned char*, std::size_t> Get(std::uint64_t i)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return abandoned_ || ended_ || i < first_ + blocks_.size(); });
        if (abandoned_) throw SourceAbandoned{};
        if (i >= first_ + blocks_.size()) return {nullptr, 0};
        const auto& bytes = blocks_[static_cast<std::size_t>(i - first_)].bytes;
        return {bytes.data(), bytes.size()};
    }

    // One job is done with block i.
    void Release(std::uint64_t i)
    {
        std::lock_guard lock(mutex_);
        Slot& slot = blocks_[static_cast<std::size_t>(i - first_)];
        if (--slot.users > 0) return;
        Recycle(std::move(slot.bytes));
        while (!blocks_.empty() && blocks_.front().users == 0) {
            blocks_.pop_front();
            ++first_;
        }
    }

private:
    struct Slot {
        std::vector<unsigned char> bytes;
        int users = 0;
    };

    std::uint64_t Budget() const { return decided_ ? kHeld : startBudget_; }

    // With mutex_ held.
    void Recycle(std::vector<unsigned char>&& buffer)
    {
        // Kept for the next block: the buffers are made once, so memory
        // stays at what is held, however the threads free and take them.
        held_ -= kBlock;
        spare_.push_back(std::move(buffer));
        room_.notify_one();
    }

    const std::uint64_t pieceSize_;
    const bool hashing_;
    const std::uint64_t startBudget_;
    std::mutex mutex_;
    std::condition_variable changed_;  // for the jobs: more of the stream, or its end
    std::condition_variable room_;     // for the reader
    std::deque<Slot> blocks_;
    std::uint64_t first_ = 0;  // the number of blocks_.front()
    std::vector<std::vector<unsigned char>> spare_;
    std::uint64_t held_ = 0;
    std::uint64_t arrived_ = 0;
    bool decided_ = false;
    bool ended_ = false;
    std::atomic<bool> abandoned_{false};
};

// Fills `buffer` from the stream, fewer bytes only at its end. A producer
// that sends nothing for a while does not keep a stop from being seen.
// Nor does it keep the split waiting once the jobs writing the pieces have
// failed.
std::size_t Fill(const File& stream, std::vector<unsigned char>& buffer, ProgressMeter& meter,
                 const StreamBlocks& blocks)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        if (!stream.WaitReadable(kStopCheckMilliseconds)) {
            if (blocks.Abandoned()) throw SourceAbandoned{};
            meter.CheckStop();
            continue;
        }
        const long n = stream.ReadNext(buffer.data() + done, buffer.size() - done);
        if (n == 0) break;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    return done;
}

std::string TooLong(const SplitPlan& plan, std::uint64_t pieces, std::uint64_t arrived)
{
    if (pieces < static_cast<std::uint64_t>(kMostPieces))
        return "Piece numbers starting at " + std::to_string(plan.firstNumber) + " would run past " +
               std::to_string(kLargestNumber) + ": the stream needs more than " + std::to_string(pieces) +
               " pieces of " + std::to_string(plan.pieceSize) + " bytes";
    return "The stream is too long for pieces of " + std::to_string(plan.pieceSize) + " bytes: more than " +
           std::to_string(pieces * plan.pieceSize) + " bytes arrived, and a template records at most " +
           std::to_string(kMostPieces) + " pieces. Its length cannot be known ahead; pieces of at least " +
           std::to_string((arrived + kMostPieces - 1) / kMostPieces) +
           " bytes would hold what arrived before the split stopped, and a longer stream needs larger ones";
}

// A pipe holds 64 KiB by default: the program writing into it would have to
// wait for each sixteenth of a block to be read. A pipe as large as a block
// lets it write on while this side is busy, and one read take a block.
// Only the pipe's kernel buffer grows (up to the system's limit for a user;
// a refusal changes nothing).
void WidenPipe(const File& stream) { stream.GrowPipeBuffer(kBlock); }

// A stream, read once in order by its own job into blocks that the whole
// stream's hash and the pieces' writers share.
class StreamSource : public SplitSource {
public:
    StreamSource(const File& stream, const SplitPlan& plan)
        : stream_(stream), plan_(plan), blocks_(plan.pieceSize, plan.options.writeChecksums),
          most_(std::min<std::int64_t>(kMostPieces, kLargestNumber - std::int64_t{plan.firstNumber} + 1))
    {
    }

    bool Feeds() const override { return true; }

    // Reads the whole stream into blocks for the other jobs.
    void Feed(ProgressMeter& meter) override
    {
        WidenPipe(stream_);
        const std::uint64_t most = static_cast<std::uint64_t>(most_) * plan_.pieceSize;
        std::uint64_t total = 0;
        bool decided = false;
        for (;;) {
            auto buffer = blocks_.Buffer();
            const std::size_t got = Fill(stream_, buffer, meter, blocks_);
            if (got == 0) {
                blocks_.GiveBack(std::move(buffer));
                break;
            }
            if (total + got > most) throw Refusal(TooLong(plan_, static_cast<std::uint64_t>(most_), total + got));
            buffer.resize(got);
            blocks_.Push(std::move(buffer));
            total += got;
            // Up to one byte over a piece is refused, although it would make
            // two.
            if (!decided && total > plan_.pieceSize + 1) {
                decided = true;
                blocks_.Decide();
            }
            if (got < kBlock) break;  // the stream's end
        }
        if (!decided) throw Refusal(Module1::kTooSmall);
        blocks_.End();
    }

    std::int64_t MostPieces() const override { return most_; }
    bool HasPiece(std::int64_t k) override { return blocks_.Reaches(plan_.Offset(k)); }
    // Until the stream ends, every piece may be a whole one.
    std::uint32_t ExpectedLength(std::int64_t) const override { return static_cast<std::uint32_t>(plan_.pieceSize); }

    std::uint32_t CopyPiece(std::int64_t k, const File& piece, PieceCopier& copier, bool hashing,
                            ProgressMeter& meter) override
    {
        const std::uint64_t start = plan_.Offset(k);
        const std::uint64_t end = start + plan_.pieceSize;
        std::uint64_t at = start;
        for (std::uint64_t i = start / kBlock; at < end; ++i) {
            const auto [bytes, size] = blocks_.Get(i);
            if (!bytes) break;
            const std::uint64_t blockStart = i * kBlock;
            const std::uint64_t from = at - blockStart;
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size - from, end - at));
            try {
                // A step at a time, hashed first: the hashing brings it into
                // this core's cache from the reader's, and the write then
                // copies it from there.
                for (std::size_t done = 0; done < n;) {
                    const std::size_t step = std::min(kStep, n - done);
                    if (hashing) copier.copier.hasher.Update(bytes + from + done, step);
                    piece.WriteAt(kPieceHeaderSize + (at - start) + done, bytes + from + done, step);
                    done += step;
                }
                meter.Advance(n);
            } catch (...) {
                blocks_.Release(i);
                throw;
            }
            blocks_.Release(i);
            at += n;
            if (size < kBlock) break;
        }
        return static_cast<std::uint32_t>(at - start);
    }

    std::string HashWhole(const std::atomic<bool>&, ProgressMeter&) override
    {
        Sha256 whole;
        for (std::uint64_t i = 0;; ++i) {
            const auto [bytes, size] = blocks_.Get(i);
            if (!bytes) break;
            whole.Update(bytes, size);
            blocks_.Release(i);
        }
        return ToHex(whole.Final());
    }

    void Abandon() override { blocks_.Abandon(); }

    void Finish(SplitPlan& plan) override
    {
        plan.length = blocks_.Arrived();
        plan.count = static_cast<std::int64_t>((plan.length + plan.pieceSize - 1) / plan.pieceSize);
    }

private:
    const File& stream_;
    const SplitPlan& plan_;
    StreamBlocks blocks_;
    const std::int64_t most_;
};

}  // namespace

void SplitStreamIntoPieces(const File& stream, SplitPlan& plan, PieceFiles& pieces, ProgressMeter& meter,
                           PieceDigests& sums)
{
    StreamSource source(stream, plan);
    WriteSplitPieces(plan, source, pieces, meter, sums);
}

}  // namespace quorvel
