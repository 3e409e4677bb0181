/*
 * Computes the recovery blocks of each group of pieces and rebuilds lost pieces from the rows that
 * remain. Blocks are handled in windows: the same byte range of every row in a group is read, run
 * through that group's GroupCode and handed to a callback, so memory depends on the window and
 * thread count rather than on block size. AccountLosses turns loss flags into the group accounts
 * that RebuildPieces takes, and both must be given the same Losses. Work is shared between
 * threads, and the ProgressMeter can end it by throwing.
 */
#include "recovery/column_coding.h"

#include "errors.h"
#include "progress_meter.h"
#include "recovery/reed_solomon.h"
#include "work_sharing.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace quorvel {

namespace {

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
    std::vector<unsigned char> bytes;
    std::vector<unsigned char*> rows;

    // The buffer only grows, so a worker can reuse it from job to job. Old bytes are not cleared,
    // which is why ReadRow has to fill the whole length. Row pointers are set again each time
    // because a resize may move the buffer.
    void Shape(std::size_t count, std::size_t width)
    {
        if (bytes.size() < count * width) bytes.resize(count * width);
        rows.resize(count);
        for (std::size_t r = 0; r < count; ++r) rows[r] = bytes.data() + r * width;
    }
};

// Rounds up so a partial last window counts: a block of 100000 bytes with a window of 32768 gives
// 4 columns, the last 1696 bytes wide.
std::uint64_t Columns(const RecoveryPlan& plan, std::size_t window) { return (plan.blockSize + window - 1) / window; }

// Reads the part of a piece's data that falls in the window; the rest of
// the row (past the end of a short last piece) is zeros.
std::size_t ReadRow(const RecoveryPlan& plan, const ReadPieceData& read, std::int64_t piece, std::uint64_t offset,
                    std::size_t length, unsigned char* row)
{
    const std::uint32_t pieceLength = plan.PieceLength(piece);
    // The offset is compared first because the unsigned subtraction would wrap past the piece's
    // end. For a piece of 50000 bytes, offset 32768 and length 32768 give 17232 bytes read and
    // 15536 zeros. Only the bytes read are returned, so padding never counts as progress.
    const std::size_t present =
        offset < pieceLength ? static_cast<std::size_t>(std::min<std::uint64_t>(length, pieceLength - offset)) : 0;
    if (present) read(piece, offset, row, present);
    if (present < length) std::memset(row + present, 0, length - present);
    return present;
}

// One code per distinct group size (there are at most two).
std::map<int, std::unique_ptr<GroupCode>> CodesFor(const RecoveryPlan& plan)
{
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
    // Divides the memory among threads, each allowed a full code word of rows. With 8 threads and
    // 255 rows this gives 20560, rounded down to 20544, a multiple of 64.
    std::size_t window = kWindowMemory / (std::max(threads, 1u) * static_cast<std::size_t>(kLargestCodeWord));
    window = std::max(kWindowStep, std::min(kWidestWindow, window / kWindowStep * kWindowStep));
    // A block smaller than the window is handled in one column.
    return std::min<std::size_t>(window, plan.blockSize);
}

void EncodeRecovery(const RecoveryPlan& plan, const ReadPieceData& read, const WriteRecoveryBlock& write,
                    unsigned threads, ProgressMeter& meter)
{
    // Built before the work is shared out; the workers only look codes up, so the map needs no
    // lock.
    const auto codes = CodesFor(plan);
    const std::size_t window = ColumnWindow(plan, threads);
    const std::uint64_t columns = Columns(plan, window);
    std::vector<Window> data(std::max(threads, 1u));
    std::vector<Window> recovery(data.size());
    const auto jobs = static_cast<std::int64_t>(columns * static_cast<std::uint64_t>(plan.groups));
    ShareWork(jobs, threads, [&](std::int64_t job, unsigned worker) {
        // Jobs run through all columns of one group before the next group: with 4 columns, job 6
        // is group 1, column 2.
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
        // A block is handed over in window-sized parts, and different workers may hold parts of
        // the same block, so `write` must place each by its offset and not rely on order.
        for (std::int32_t index = 0; index < plan.perGroup; ++index)
            write(group, index, offset, out.rows[static_cast<std::size_t>(index)], length);
        meter.Advance(read_);
    });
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
        // A group that lost only recovery blocks gets no account, since it has no piece to
        // rebuild.
        if (account.lostPieces.empty()) continue;
        for (std::int32_t index = 0; index < plan.perGroup; ++index)
            if (!losses.Block(plan, g, index)) ++account.usableBlocks;
        accounts.push_back(std::move(account));
    }
    return accounts;
}

void RebuildPieces(const RecoveryPlan& plan, const Losses& losses, const std::vector<GroupAccount>& groups,
                   const ReadPieceData& read, const ReadRecoveryBlock& readBlock, const RebuiltPieceData& rebuilt,
                   unsigned threads, ProgressMeter& meter)
{
    // Every group is checked before any work starts, so a refusal comes before a single rebuilt
    // byte is handed on.
    for (const auto& account : groups)
        if (account.Shortfall() > 0)
            throw Refusal("Group " + std::to_string(account.group) +
                          " cannot be rebuilt: " + DescribeShortfall(account));
    const auto codes = CodesFor(plan);
    const std::size_t window = ColumnWindow(plan, threads);
    const std::uint64_t columns = Columns(plan, window);
    // A job here is a whole group, so one set of tables serves all its columns and the windows can
    // belong to the job.
    ShareWork(static_cast<std::int64_t>(groups.size()), threads, [&](std::int64_t job, unsigned) {
        const GroupAccount& account = groups[static_cast<std::size_t>(job)];
        const std::int32_t group = account.group;
        const GroupCode& code = *codes.at(plan.DataRows(group));
        const int k = code.DataRows();

        // The rows to rebuild from: every sound piece, then as many usable
        // recovery blocks as pieces are lost.
        std::vector<int> used;
        std::vector<int> lost;
        for (int row = 0; row < k; ++row) (losses.Piece(plan.PieceAt(group, row)) ? lost : used).push_back(row);
        // Recovery rows are numbered after the k data rows. With k = 5, rows 1 and 3 lost and
        // recovery block 0 unusable, `used` becomes 0, 2, 4, 6, 7. The shortfall check above
        // ensures that k rows are found.
        for (int index = 0; index < plan.perGroup && used.size() < static_cast<std::size_t>(k); ++index)
            if (!losses.Block(plan, group, index)) used.push_back(k + index);
        const std::vector<unsigned char> tables = code.RebuildTables(used, lost);

        Window in;
        Window out;
        in.Shape(static_cast<std::size_t>(k), window);
        out.Shape(lost.size(), window);
        for (std::uint64_t column = 0; column < columns; ++column) {
            const std::uint64_t offset = column * window;
            const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(window, plan.blockSize - offset));
            std::uint64_t read_ = 0;
            // Inputs must stand in the order of `used`, because the tables were made for that
            // order.
            for (std::size_t r = 0; r < used.size(); ++r) {
                if (used[r] < k) {
                    read_ += ReadRow(plan, read, plan.PieceAt(group, used[r]), offset, length, in.rows[r]);
                } else {
                    readBlock(group, used[r] - k, offset, in.rows[r], length);
                    read_ += length;
                }
            }
            GroupCode::Rebuild(tables, k, static_cast<int>(lost.size()), length, in.rows.data(), out.rows.data());
            for (std::size_t i = 0; i < lost.size(); ++i) {
                const std::int64_t piece = plan.PieceAt(group, lost[i]);
                const std::uint32_t pieceLength = plan.PieceLength(piece);
                // Past the end of a short piece the rebuilt row is only padding, which must not
                // reach the caller; this test also keeps the subtraction below from wrapping.
                // Parts of one piece arrive in rising offset order, as a single job walks the
                // columns.
                if (offset >= pieceLength) continue;
                rebuilt(piece, offset, out.rows[i],
                        static_cast<std::size_t>(std::min<std::uint64_t>(length, pieceLength - offset)));
            }
            // Counts bytes read, from pieces and recovery blocks alike, not bytes rebuilt.
            meter.Advance(read_);
        }
    });
}

// With 3 pieces lost and 1 block usable, the text ends in "2 more pieces or recovery blocks are
// needed"; each count picks its own singular or plural.
std::string DescribeShortfall(const GroupAccount& account)
{
    const auto lost = static_cast<std::int64_t>(account.lostPieces.size());
    const std::int32_t more = account.Shortfall();
    return std::to_string(lost) + (lost == 1 ? " piece is" : " pieces are") + " lost and " +
           std::to_string(account.usableBlocks) +
           (account.usableBlocks == 1 ? " recovery block is" : " recovery blocks are") +
           " usable: " + std::to_string(more) + " more " +
           (more == 1 ? "piece or recovery block is" : "pieces or recovery blocks are") + " needed";
}

}  // namespace quorvel
