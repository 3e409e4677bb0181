#pragma once
// Progress and stop for long operations. The callback gets the work done so
// far, the work to do in all and the phase it belongs to; returning false
// asks the operation to stop, which it then reports as a failure. It is
// only ever called by one thread at a time, though not always by the same
// one. A callback that takes only (done, total) is accepted too. A total of
// 0 means it is not known (a stream, whose end is not known ahead).

#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace quorvel {

// What an operation is doing. Headers and removed pieces are counted in
// pieces; every other phase in bytes.
enum class Phase {
    Copying,         // moving data (and hashing it, where there are checksums)
    ReadingHeaders,  // opening each piece and checking its header
    ChoosingSet,     // hashing two whole sets to tell which one is right
    Verifying,       // hashing pieces before anything is written
    Flushing,        // waiting for the written data to reach the disk
    Rebuilding,      // rebuilding lost or damaged pieces from recovery data
    Removing,        // removing the pieces a stopped or failed run wrote
    Encoding,        // reading the data again to compute a split's recovery data
};

// A few words for a display: "Reading the pieces' headers".
const char* PhaseLabel(Phase phase);
// Whether `done` and `total` count bytes (otherwise pieces).
inline bool CountsBytes(Phase phase) { return phase != Phase::ReadingHeaders && phase != Phase::Removing; }

class Progress {
public:
    using WithPhase = std::function<bool(std::uint64_t done, std::uint64_t total, Phase phase)>;
    using Plain = std::function<bool(std::uint64_t done, std::uint64_t total)>;

    Progress() = default;
    template <typename Callback, typename = std::enable_if_t<!std::is_same_v<std::decay_t<Callback>, Progress>>>
    Progress(Callback&& callback)  // NOLINT: converting, as std::function is
    {
        if constexpr (std::is_invocable_r_v<bool, Callback&, std::uint64_t, std::uint64_t, Phase>) {
            callback_ = std::forward<Callback>(callback);
        } else {
            Plain plain = std::forward<Callback>(callback);
            if (plain) callback_ = [plain](std::uint64_t d, std::uint64_t t, Phase) { return plain(d, t); };
        }
    }

    explicit operator bool() const { return static_cast<bool>(callback_); }
    bool operator()(std::uint64_t done, std::uint64_t total, Phase phase = Phase::Copying) const
    {
        return callback_(done, total, phase);
    }

private:
    WithPhase callback_;
};

}  // namespace quorvel
