#include "streams/stream_pieces.h"

#include "errors.h"
#include "file_system.h"
#include "hashing_copy.h"
#include "module1.h"
#include "piece_format.h"
#include "progress_meter.h"
#include "sha256.h"
#include "split_set.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel {

namespace {

constexpr std::size_t kBlock = 1u << 20;
// Enough for the writer never to wait on the reader while it has work.
constexpr std::uint64_t kHeld = 8u << 20;
// How long a read may wait for the producer before a stop is looked for.
constexpr int kStopCheckMilliseconds = 100;

struct Block {
    std::uint64_t offset = 0;  // where its first byte stands in the stream
    std::vector<unsigned char> bytes;
};

// Thrown on one side when the other has failed; the other's failure is the
// one reported.
struct Abandoned {};

// The blocks between the reader and the writer, in stream order, bounded by
// the memory they take.
class BlockQueue {
public:
    // Until the stream has proved long enough to split, nothing is written
    // and everything read is held, so the start may take a piece and more.
    explicit BlockQueue(std::uint64_t pieceSize) : startBudget_(std::max(kHeld, pieceSize + 2 + kBlock)) {}

    // A buffer for the reader, once there is room for one more.
    std::vector<unsigned char> Buffer()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return abandoned_ || held_ == 0 || held_ + kBlock <= Budget(); });
        if (abandoned_) throw Abandoned{};
        held_ += kBlock;
        std::vector<unsigned char> buffer;
        if (!spare_.empty()) {
            buffer = std::move(spare_.back());
            spare_.pop_back();
        }
        buffer.resize(kBlock);
        return buffer;
    }

    void Push(Block block)
    {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(block));
        changed_.notify_all();
    }

    // The stream is longer than a piece and a byte: writing may start.
    void Decide()
    {
        std::lock_guard lock(mutex_);
        decided_ = true;
        changed_.notify_all();
    }

    void End()
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    void GiveBack(std::vector<unsigned char>&& buffer)
    {
        std::lock_guard lock(mutex_);
        held_ -= kBlock;
        if (spare_.size() < 2) spare_.push_back(std::move(buffer));
        changed_.notify_all();
    }

    // For the writer: the next block, or false once the stream has ended.
    bool Pop(Block& block)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return abandoned_ || ended_ || (decided_ && !ready_.empty()); });
        if (abandoned_) throw Abandoned{};
        if (ready_.empty()) return false;
        block = std::move(ready_.front());
        ready_.pop_front();
        return true;
    }

    void Abandon()
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        changed_.notify_all();
    }

private:
    std::uint64_t Budget() const { return decided_ ? kHeld : startBudget_; }

    const std::uint64_t startBudget_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block> ready_;
    std::vector<std::vector<unsigned char>> spare_;
    std::uint64_t held_ = 0;
    bool decided_ = false;
    bool ended_ = false;
    bool abandoned_ = false;
};

// Fills `buffer` from the stream, fewer bytes only at its end. A producer
// that sends nothing for a while does not keep a stop from being seen.
std::size_t Fill(const File& stream, std::vector<unsigned char>& buffer, ProgressMeter& meter)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        if (!stream.WaitReadable(kStopCheckMilliseconds)) {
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

// Reads the whole stream into blocks for the writer; returns its length.
std::uint64_t ReadStream(const File& stream, const SplitPlan& plan, BlockQueue& queue, ProgressMeter& meter,
                         Sha256* whole)
{
    const auto pieces = static_cast<std::uint64_t>(
        std::min<std::int64_t>(kMostPieces, kLargestNumber - std::int64_t{plan.firstNumber} + 1));
    const std::uint64_t most = pieces * plan.pieceSize;
    std::uint64_t total = 0;
    bool decided = false;
    for (;;) {
        auto buffer = queue.Buffer();
        const std::size_t got = Fill(stream, buffer, meter);
        if (got == 0) {
            queue.GiveBack(std::move(buffer));
            break;
        }
        if (total + got > most) throw Refusal(TooLong(plan, pieces, total + got));
        buffer.resize(got);
        if (whole) whole->Update(buffer.data(), got);
        queue.Push({total, std::move(buffer)});
        total += got;
        // Up to one byte over a piece is refused, although it would make two.
        if (!decided && total > plan.pieceSize + 1) {
            decided = true;
            queue.Decide();
        }
    }
    if (!decided) throw Refusal(Module1::kTooSmall);
    return total;
}

// Writes blocks, in stream order, into the pieces they belong to.
class StreamPieceWriter {
public:
    StreamPieceWriter(const SplitPlan& plan, PieceFiles& pieces, ProgressMeter& meter, PieceDigests& sums)
        : plan_(plan), pieces_(pieces), meter_(meter), sums_(sums), hashing_(plan.options.writeChecksums)
    {
    }

    void Write(const Block& block)
    {
        std::uint64_t at = block.offset;
        const unsigned char* bytes = block.bytes.data();
        std::size_t left = block.bytes.size();
        while (left > 0) {
            const auto k = static_cast<std::int64_t>(at / plan_.pieceSize);
            const std::uint64_t inPiece = at % plan_.pieceSize;
            if (k != current_) Start(k);
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, plan_.pieceSize - inPiece));
            piece_.WriteAt(kPieceHeaderSize + inPiece, bytes, n);
            if (hashing_) hasher_.Update(bytes, n);
            meter_.Advance(n);
            at += n;
            bytes += n;
            left -= n;
            if (inPiece + n == plan_.pieceSize) Finish(static_cast<std::uint32_t>(plan_.pieceSize));
        }
    }

    // The stream's end: a last piece shorter than the others ends here.
    void End(std::uint64_t length)
    {
        if (open_) Finish(static_cast<std::uint32_t>(length - plan_.Offset(current_)));
    }

private:
    void Start(std::int64_t k)
    {
        piece_ = pieces_.Open(k);
        current_ = k;
        open_ = true;
        // Until the stream ends, every piece may be a whole one.
        if (hashing_) {
            const auto header = EncodePieceHeader(static_cast<std::uint32_t>(plan_.pieceSize));
            hasher_.Update(header.data(), header.size());
        }
    }

    void Finish(std::uint32_t size)
    {
        const auto header = EncodePieceHeader(size);
        const auto trailer = EncodePieceTrailer(static_cast<std::int32_t>(size));
        piece_.WriteAt(0, header.data(), header.size());
        piece_.WriteAt(kPieceHeaderSize + size, trailer.data(), trailer.size());
        if (hashing_) {
            if (size == plan_.pieceSize) {
                hasher_.Update(trailer.data(), trailer.size());
                sums_.pieces.push_back(ToHex(hasher_.Final()));
            } else {
                sums_.pieces.push_back(HashShortPiece(size));
            }
        }
        if (plan_.options.syncToDisk) piece_.StartWriteback();
        piece_.Close();
        open_ = false;
    }

    // The last piece, shorter than its header was first taken to say: its
    // digest is taken again, over the piece as it now stands.
    std::string HashShortPiece(std::uint32_t size)
    {
        (void)hasher_.Final();
        HashingCopy reader;
        ProgressMeter uncounted({}, 0, "");
        const File written = File::OpenForReading(plan_.Piece(current_));
        reader.Copy(written, 0, kPieceOverhead + size, nullptr, 0, uncounted);
        return ToHex(reader.hasher.Final());
    }

    const SplitPlan& plan_;
    PieceFiles& pieces_;
    ProgressMeter& meter_;
    PieceDigests& sums_;
    const bool hashing_;
    Sha256 hasher_;
    File piece_;
    std::int64_t current_ = -1;
    bool open_ = false;
};

}  // namespace

void WriteStreamPieces(const File& stream, SplitPlan& plan, PieceFiles& pieces, ProgressMeter& meter,
                       PieceDigests& sums)
{
    BlockQueue queue(plan.pieceSize);
    StreamPieceWriter writer(plan, pieces, meter, sums);
    std::uint64_t length = 0;
    std::exception_ptr writerFailure;
    std::thread writing([&] {
        try {
            Block block;
            while (queue.Pop(block)) {
                writer.Write(block);
                queue.GiveBack(std::move(block.bytes));
            }
            writer.End(length);
        } catch (const Abandoned&) {
        } catch (...) {
            writerFailure = std::current_exception();
            queue.Abandon();
        }
    });

    std::exception_ptr readerFailure;
    Sha256 whole;
    try {
        length = ReadStream(stream, plan, queue, meter, plan.options.writeChecksums ? &whole : nullptr);
        queue.End();
    } catch (const Abandoned&) {
    } catch (...) {
        readerFailure = std::current_exception();
        queue.Abandon();
    }
    writing.join();
    if (writerFailure) std::rethrow_exception(writerFailure);
    if (readerFailure) std::rethrow_exception(readerFailure);
    meter.Finish();
    plan.length = length;
    plan.count = static_cast<std::int64_t>((length + plan.pieceSize - 1) / plan.pieceSize);
    if (plan.options.writeChecksums) sums.file = ToHex(whole.Final());
}

}  // namespace quorvel
