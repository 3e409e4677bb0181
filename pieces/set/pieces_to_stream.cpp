#include "set/pieces_to_stream.h"

#include "base/work_sharing.h"
#include "formats/piece_format.h"
#include "os/errors.h"
#include "set/piece_check.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel {

namespace {

constexpr std::size_t kChunk = 1u << 20;
// What the ring of pieces read ahead may hold in all (at least two slots).
constexpr std::uint64_t kReadAheadMemory = 16u << 20;

std::string Changed(const PieceSet& set, std::size_t k, const std::string& how)
{
    return PieceChanged(set.Path(k), how).text;
}

// Opens a piece and checks that its header still gives the planned length.
const File& OpenChecked(PieceSet& set, std::size_t k)
{
    const FoundPiece& piece = set.pieces[k];
    const File& file = OpenForCopy(set, k);
    PieceHeaderBytes header{};
    if (file.ReadAt(0, header.data(), header.size()) != header.size())
        throw Refusal(Changed(set, k, "it is now too short to hold a piece header"));
    const std::uint32_t count = DecodePieceHeader(header).ElementCount;
    if (count != piece.size) throw Refusal(Changed(set, k, HeaderNowGives(count, piece.size)));
    return file;
}

void ReadExactlyOrChanged(const File& file, const PieceSet& set, std::size_t k, std::uint64_t offset, void* buffer,
                          std::size_t size)
{
    if (file.ReadAt(offset, buffer, size) != size) throw Refusal(Changed(set, k, "it ends before its data does"));
}

// After its data has been read: still the file that was verified, and not
// written to since?
void RequireUnchanged(const File& file, const PieceSet& set, std::size_t k, const std::vector<std::uint64_t>* verified)
{
    if (verified && FileFingerprint(file.Status()) != (*verified)[k])
        throw Refusal(Changed(set, k, "it was written to or replaced after the set was verified"));
}

// Reads piece `i` whole into `data`, checked; nothing of it is written yet.
void ReadWholePiece(PieceSet& set, std::size_t i, const std::vector<std::uint64_t>* verified,
                    std::vector<unsigned char>& data)
{
    const std::uint32_t size = set.pieces[i].size;
    const File& file = OpenChecked(set, i);
    data.resize(size);
    ReadExactlyOrChanged(file, set, i, kPieceHeaderSize, data.data(), data.size());
    RequireUnchanged(file, set, i, verified);
    ReleasePiece(set, i);
}

// A piece too large to hold: written as it is read, checked at its end.
void StreamLargePiece(PieceSet& set, std::size_t i, const std::vector<std::uint64_t>* verified, const File& out,
                      std::vector<unsigned char>& buffer, ProgressMeter& meter)
{
    const std::uint32_t size = set.pieces[i].size;
    const File& file = OpenChecked(set, i);
    RequireUnchanged(file, set, i, verified);
    buffer.resize(kChunk);
    for (std::uint64_t done = 0; done < size;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - done));
        ReadExactlyOrChanged(file, set, i, kPieceHeaderSize + done, buffer.data(), want);
        out.Write(buffer.data(), want);
        meter.Advance(want);
        done += want;
    }
    RequireUnchanged(file, set, i, verified);
    ReleasePiece(set, i);
}

// Pieces read and checked ahead by worker threads into a ring of slots;
// the calling thread writes them in order. Memory: two slots a worker, as
// far as kReadAheadMemory allows.
void StreamAhead(PieceSet& set, const std::vector<std::uint64_t>* verified, const File& out, ProgressMeter& meter,
                 unsigned workers, std::uint32_t largest, RebuiltPieces* rebuilt)
{
    struct Slot {
        std::vector<unsigned char> data;
        std::exception_ptr error;
        bool ready = false;
    };
    const std::size_t count = set.pieces.size();
    const std::size_t slots = static_cast<std::size_t>(std::clamp<std::uint64_t>(
        kReadAheadMemory / std::max<std::uint64_t>(largest, 1), 2, 2 * std::uint64_t{workers}));
    std::vector<Slot> ring(slots);
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<std::size_t> next{0};
    std::size_t written = 0;  // under mutex
    bool abandoned = false;   // under mutex

    auto read = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            Slot& slot = ring[i % slots];
            {
                std::unique_lock lock(mutex);
                // The slot is free once the piece `slots` before this one
                // has been written.
                changed.wait(lock, [&] { return abandoned || i < written + slots; });
                if (abandoned) return;
            }
            std::exception_ptr error;
            try {
                if (!rebuilt || !rebuilt->Lost(i)) ReadWholePiece(set, i, verified, slot.data);
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard lock(mutex);
                slot.error = error;
                slot.ready = true;
            }
            changed.notify_all();
        }
    };

    std::vector<std::thread> readers;
    auto stopReaders = [&] {
        {
            std::lock_guard lock(mutex);
            abandoned = true;
        }
        changed.notify_all();
        for (auto& reader : readers) reader.join();
    };
    try {
        for (unsigned w = 0; w < workers; ++w) readers.emplace_back(read);
        for (std::size_t i = 0; i < count; ++i) {
            Slot& slot = ring[i % slots];
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return slot.ready; });
            }
            if (slot.error) std::rethrow_exception(slot.error);
            meter.CheckStop();
            if (rebuilt && rebuilt->Lost(i)) {
                rebuilt->Write(i, out, meter);
            } else {
                out.Write(slot.data.data(), slot.data.size());
                meter.Advance(slot.data.size());
            }
            {
                std::lock_guard lock(mutex);
                slot.ready = false;
                ++written;
            }
            changed.notify_all();
        }
    } catch (...) {
        stopReaders();
        throw;
    }
    stopReaders();
}

}  // namespace

void WritePiecesToStream(PieceSet& set, const std::vector<std::uint64_t>* verified, const File& out,
                         ProgressMeter& meter, RebuiltPieces* rebuilt)
{
    std::uint32_t largest = 0;
    for (const auto& piece : set.pieces) largest = std::max(largest, piece.size);
    const unsigned threads = ThreadsFor(set.DataBytes());
    if (threads > 1 && largest <= kHeldPieceLimit)
        return StreamAhead(set, verified, out, meter, threads, largest, rebuilt);

    // One thread (a small set, whose calls then come in a fixed order), or
    // pieces too large to hold.
    std::vector<unsigned char> buffer;
    for (std::size_t i = 0; i < set.pieces.size(); ++i) {
        meter.CheckStop();
        if (rebuilt && rebuilt->Lost(i)) {
            rebuilt->Write(i, out, meter);
            continue;
        }
        if (set.pieces[i].size > kHeldPieceLimit) {
            StreamLargePiece(set, i, verified, out, buffer, meter);
            continue;
        }
        ReadWholePiece(set, i, verified, buffer);
        out.Write(buffer.data(), buffer.size());
        meter.Advance(buffer.size());
    }
}

}  // namespace quorvel
