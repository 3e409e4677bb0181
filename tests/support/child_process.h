#pragma once
// Runs part of a test in a child process under limits of its own: a file
// size limit plays a full disk, a limit on descriptors a crowded process.
// The limits never reach the test itself.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quorvel::support {

struct ChildLimits {
    // Descriptors the child may open beyond those it holds when it starts.
    std::optional<std::uint64_t> moreFiles;
    // The largest file it may write (writes past it fail with EFBIG rather
    // than killing it).
    std::optional<std::uint64_t> fileSize;
};

// What became of the child: its exit status, or a description of the
// signal that ended it.
struct ChildOutcome {
    bool exited = false;
    int status = -1;
    std::string signal;
};

// Runs `body` in a forked child under `limits`; the child exits with what
// `body` returns.
ChildOutcome RunInChild(const ChildLimits& limits, const std::function<int()>& body);

}  // namespace quorvel::support
