#pragma once
// Progress and stop for long operations. The callback gets the bytes moved
// so far and the bytes to move in all (0 when that is not known, as for a
// stream); returning false asks the operation to stop, which it then
// reports as a failure. It is only ever called by one thread at a time,
// though not always by the same one.

#include <cstdint>
#include <functional>

namespace quorvel {

using Progress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

}  // namespace quorvel
