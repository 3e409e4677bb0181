/*
 * Computes recovery blocks from the pieces' data, and lost pieces from the rows that remain, a
 * window of columns at a time, so that whole blocks need not be held in memory on these paths.
 * Both directions first ask whether the summing variant fits and otherwise code by windows here.
 * AccountLosses turns the loss flags into the per-group accounts that RebuildPieces works through,
 * so both must be given the same plan and losses. The remaining functions put losses and
 * shortfalls into words for messages.
 */
#include "erasure/column_coding.h"

#include "base/progress_meter.h"
#include "base/work_sharing.h"
#include "erasure/reed_solomon.h"
#include "erasure/summed_encoding.h"
#include "erasure/summed_rebuild.h"
#include "os/errors.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>

namespace quorvel {

namespace {

// Used by both the refusal in RebuildPieces and DescribeShortfall, so the two word a shortfall
// alike.
std::string NeededMore(std::int32_t more)
{
    return std::to_string(more) + " more " +
           (more == 1 ? "piece or recovery block is" : "pieces or recovery blocks are") + " needed";
}

// What the windows of all threads together may take; the rest of the
// 64 MiB bound is left for headers, tables and the callers' buffers.
constexpr std::size_t kWindowMemory = 40u << 20;
// Narrow enough that the 255 rows of a window stay in the processor's
// cache between being read and being coded.
constexpr std::size_t kWidestWindow = 32u << 10;
// ISA-L's vector code works on 64 bytes at a time.
constexpr std::size_t kWindowStep = 64;

// Rows of one window, held by one thread.
struct Window {
    // Left unset: every row is filled before it is coded, and setting
    // megabytes to zero first would cost a pass of its own.
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
    std::vector<unsigned char*> rows;

    // Lays the rows end to end in one buffer, which is replaced only when too small. Growing keeps
    // no old content and leaves earlier row pointers dangling, so every row pointer is worked out
    // again on each call.
    void Shape(std::size_t count, std::size_t width)
    {
        if (size < count * width) {
            bytes.reset(new unsigned char[count * width]);
            size = count * width;
        }
        rows.resize(count);
        for (std::size_t r = 0; r < count; ++r) rows[r] = bytes.get() + r * width;
    }
};

// Rounds up, so a last, narrower column covers the remainder: a 100 KiB block in 32 KiB windows
// makes 4 columns, the last 4 KiB wide.
std::uint64_t Columns(const RecoveryPlan& plan, std::size_t window) { return (plan.blockSize + window - 1) / window; }

// Reads the part of a piece's data that falls in the window; the rest of
// the row (past the end of a short last piece) is zeros.
std::size_t ReadRow(const RecoveryPlan& plan, const ReadPieceData& read, std::int64_t piece, std::uint64_t offset,
                    std::size_t length, unsigned char* row)
{
    const std::uint32_t pieceLength = plan.PieceLength(piece);
    // A piece of 100 bytes read at offset 64 for 64 bytes gives 36 bytes of data and 28 zeros; at
    // offset 128 it gives zeros alone. The comparison comes before the subtraction, which would
    // wrap round past the piece's end. Only bytes really read are returned, so padding does not
    // count as progress.
    const std::size_t present =
        offset < pieceLength ? static_cast<std::size_t>(std::min<std::uint64_t>(length, pieceLength - offset)) : 0;
    if (present) read(piece, offset, row, present);
    if (present < length) std::memset(row + present, 0, length - present);
    return present;
}

// One code per distinct group size (there are at most two).
std::map<int, std::unique_ptr<GroupCode>> CodesFor(const RecoveryPlan& plan)
{
    // Complete before any thread starts; the jobs only look codes up with at(), so the map needs
    // no lock.
    std::map<int, std::unique_ptr<GroupCode>> codes;
    for (std::int32_t g = 0; g < plan.groups; ++g) {
        const int k = plan.DataRows(g);
        if (!codes.count(k)) codes[k] = std::make_unique<GroupCode>(k, plan.perGroup);
    }
    return codes;
}

}  // namespace

std::size_t ColumnWindow(const RecoveryPlan& plan, unsigned threads)
{
    // Divides the memory among all threads and the rows of the longest code word, then rounds down
    // to whole vector steps. If that word has 255 rows, eight threads get 20560 bytes, rounded to
    // 20544, while four get 41120, cut to 32 KiB.
    std::size_t window = kWindowMemory / (std::max(threads, 1u) * static_cast<std::size_t>(kLargestCodeWord));
    window = std::max(kWindowStep, std::min(kWidestWindow, window / kWindowStep * kWindowStep));
    // A block smaller than the window sets the width itself, so the result need not be a multiple
    // of 64.
    return std::min<std::size_t>(window, plan.blockSize);
}

namespace {

void EncodeByColumns(const RecoveryPlan& plan, const ReadPieceData& read, const WriteRecoveryBlock& write,
                     unsigned threads, ProgressMeter& meter)
{
    const auto codes = CodesFor(plan);
    const std::size_t window = ColumnWindow(plan, threads);
    const std::uint64_t columns = Columns(plan, window);
    // One pair of windows per worker number, so jobs running side by side never share a buffer.
    std::vector<Window> data(std::max(threads, 1u));
    std::vector<Window> recovery(data.size());
    const auto jobs = static_cast<std::int64_t>(columns * static_cast<std::uint64_t>(plan.groups));
    ShareWork(jobs, threads, [&](std::int64_t job, unsigned worker) {
        // Jobs run through all columns of group 0, then those of group 1, and so on: with 4
        // columns, job 6 is group 1, column 2, at offset 2 * window.
        const auto group = static_cast<std::int32_t>(job / static_cast<std::int64_t>(columns));
        const std::uint64_t offset = static_cast<std::uint64_t>(job) % columns * window;
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(window, plan.blockSize - offset));
        const GroupCode& code = *codes.at(plan.DataRows(group));
        Window& in = data[worker];
        Window& out = recovery[worker];
        in.Shape(static_cast<std::size_t>(code.DataRows()), window);
        out.Shape(static_cast<std::size_t>(code.RecoveryRows()), window);
        std::uint64_t read_ = 0;
        for (std::int32_t row = 0; row < code.DataRows(); ++row)
            read_ +=
                ReadRow(plan, read, plan.PieceAt(group, row), offset, length, in.rows[static_cast<std::size_t>(row)]);
        code.Encode(length, in.rows.data(), out.rows.data());
        // Both callbacks run on several threads at once and in no fixed order of offsets, so they
        // must allow for that.
        for (std::int32_t index = 0; index < plan.perGroup; ++index)
            write(group, index, offset, out.rows[static_cast<std::size_t>(index)], length);
        meter.Advance(read_);
    });
}

}  // namespace

void EncodeRecovery(const RecoveryPlan& plan, const ReadPieceData& read, const WriteRecoveryBlock& write,
                    unsigned threads, ProgressMeter& meter)
{
    if (EncodingBySumsFits(plan, threads)) return EncodeBySums(plan, read, write, threads, meter);
    EncodeByColumns(plan, read, write, threads, meter);
}

Losses Losses::None(const RecoveryPlan& plan)
{
    return Losses{std::vector<char>(static_cast<std::size_t>(plan.pieces), 0),
                  std::vector<char>(static_cast<std::size_t>(plan.Blocks()), 0)};
}

std::vector<GroupAccount> AccountLosses(const RecoveryPlan& plan, const Losses& losses)
{
    std::vector<GroupAccount> accounts;
    for (std::int32_t g = 0; g < plan.groups; ++g) {
        GroupAccount account{g, {}, 0};
        for (std::int32_t row = 0; row < plan.DataRows(g); ++row)
            if (losses.Piece(plan.PieceAt(g, row))) account.lostPieces.push_back(plan.PieceAt(g, row));
        // A group that lost only recovery blocks is left out: it has no piece to rebuild.
        if (account.lostPieces.empty()) continue;
        for (std::int32_t index = 0; index < plan.perGroup; ++index)
            if (!losses.Block(plan, g, index)) ++account.usableBlocks;
        accounts.push_back(std::move(account));
    }
    return accounts;
}

void RebuildPieces(const RecoveryPlan& plan, const Losses& losses, const std::vector<GroupAccount>& groups,
                   const ReadPieceData& read, const ReadRecoveryBlock& readBlock, const RebuiltPieceData& rebuilt,
                   unsigned threads, ProgressMeter& meter, const std::function<void(std::int32_t group)>& groupDone)
{
    // Every group is checked before the first is touched, so a refusal comes before any rebuilt
    // data has been handed out.
    for (const auto& account : groups)
        if (account.Shortfall() > 0)
            throw Refusal("Group " + std::to_string(account.group) +
                          " cannot be rebuilt: " + NeededMore(account.Shortfall()));
    const auto codes = CodesFor(plan);
    // A set often has a single group with losses, so the threads share each
    // group's window rather than taking a group each: one window is held at
    // a time, its rows read on every thread at once.
    const std::size_t window = ColumnWindow(plan, 1);
    const std::uint64_t columns = Columns(plan, window);
    Window in;
    Window out;
    for (const auto& account : groups) {
        const std::int32_t group = account.group;
        const GroupCode& code = *codes.at(plan.DataRows(group));
        const int k = code.DataRows();

        // The rows to rebuild from: every sound piece, then as many usable
        // recovery blocks as pieces are lost.
        std::vector<int> used;
        // Row numbers below k are pieces and those from k up are recovery blocks. With k = 4,
        // piece row 1 lost and block 0 unusable, used becomes 0, 2, 3, 5 and lost becomes 1; the 5
        // is later read as block 5 - 4 = 1.
        std::vector<int> lost;
        for (int row = 0; row < k; ++row) (losses.Piece(plan.PieceAt(group, row)) ? lost : used).push_back(row);
        for (int index = 0; index < plan.perGroup && used.size() < static_cast<std::size_t>(k); ++index)
            if (!losses.Block(plan, group, index)) used.push_back(k + index);
        // The tables depend on which rows are used and lost, not on the offset, so one set serves
        // all columns of the group.
        const std::vector<unsigned char> tables = code.RebuildTables(used, lost);
        if (SumsFit(plan, lost.size(), threads)) {
            RebuildGroupBySums(plan, group, used, lost, tables, k, read, readBlock, rebuilt, threads, meter);
            if (groupDone) groupDone(group);
            continue;
        }

        in.Shape(static_cast<std::size_t>(k), window);
        out.Shape(lost.size(), window);
        for (std::uint64_t column = 0; column < columns; ++column) {
            const std::uint64_t offset = column * window;
            const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(window, plan.blockSize - offset));
            // Atomic because the reading jobs add to it from several threads.
            std::atomic<std::uint64_t> read_{0};
            // Returns only when all the rows are filled, which the coding below relies on. Row r
            // of the window holds the row numbered used[r], the order the tables were made for.
            ShareWork(static_cast<std::int64_t>(used.size()), threads, [&](std::int64_t job, unsigned) {
                const auto r = static_cast<std::size_t>(job);
                if (used[r] < k) {
                    read_ += ReadRow(plan, read, plan.PieceAt(group, used[r]), offset, length, in.rows[r]);
                } else {
                    readBlock(group, used[r] - k, offset, in.rows[r], length);
                    read_ += length;
                }
            });
            // Every byte of a column is coded on its own, so the threads
            // code slices of it side by side.
            const std::size_t slices = std::clamp<std::size_t>(length / kWindowStep, 1, std::max(threads, 1u));
            const std::size_t slice = (length / slices + kWindowStep - 1) / kWindowStep * kWindowStep;
            ShareWork(static_cast<std::int64_t>(slices), threads, [&](std::int64_t s, unsigned) {
                const std::size_t from = static_cast<std::size_t>(s) * slice;
                // Rounding the slice up can leave later slices starting past the end: 640 bytes on
                // 8 threads make slices of 128, and the sixth would start at 640. Without this
                // return, length - from could wrap round.
                if (from >= length) return;
                const std::size_t width = std::min(slice, length - from);
                // Each job has its own pointer arrays, moved on to its slice; the rows themselves
                // are shared, but slices do not overlap.
                std::vector<unsigned char*> sources(used.size());
                std::vector<unsigned char*> targets(lost.size());
                for (std::size_t r = 0; r < used.size(); ++r) sources[r] = in.rows[r] + from;
                for (std::size_t i = 0; i < lost.size(); ++i) targets[i] = out.rows[i] + from;
                GroupCode::Rebuild(tables, k, static_cast<int>(lost.size()), width, sources.data(), targets.data());
            });
            for (std::size_t i = 0; i < lost.size(); ++i) {
                const std::int64_t piece = plan.PieceAt(group, lost[i]);
                const std::uint32_t pieceLength = plan.PieceLength(piece);
                // Rebuilt rows are as wide as the block, and what lies past a short piece's end is
                // padding that must not be handed over. A piece of 70000 bytes with 32768-byte
                // windows gets 4464 bytes from the third column and nothing later.
                if (offset >= pieceLength) continue;
                rebuilt(piece, offset, out.rows[i],
                        static_cast<std::size_t>(std::min<std::uint64_t>(length, pieceLength - offset)));
            }
            // May throw Stopped, leaving the group partly handed over and groupDone not called for
            // it.
            meter.Advance(read_);
        }
        if (groupDone) groupDone(group);
    }
}

std::string DescribePieceLosses(std::int64_t lost, std::int64_t damaged)
{
    auto pieces = [](std::int64_t count, const char* what) {
        return std::to_string(count) + (count == 1 ? " piece is " : " pieces are ") + what;
    };
    // One count is left out when it is zero; with both zero the text speaks of 0 damaged pieces.
    if (lost == 0) return pieces(damaged, "damaged");
    if (damaged == 0) return pieces(lost, "lost");
    return pieces(lost, "lost") + " and " + std::to_string(damaged) + (damaged == 1 ? " is" : " are") + " damaged";
}

std::string DescribeShortfall(const GroupAccount& account, std::int64_t gone)
{
    const auto lost = static_cast<std::int64_t>(account.lostPieces.size());
    // The account counts missing and damaged pieces together, and gone says how many of them are
    // missing: 3 in the account with 2 gone reads "2 pieces are lost and 1 is damaged". So gone
    // must not exceed the account's own count.
    return DescribePieceLosses(gone, lost - gone) + "; " + std::to_string(account.usableBlocks) +
           (account.usableBlocks == 1 ? " recovery block is" : " recovery blocks are") +
           " usable: " + NeededMore(account.Shortfall());
}

}  // namespace quorvel
