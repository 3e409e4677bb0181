#pragma once
// The pieces a split has created or changed in this run. Pieces without a
// template are of no use, so a split that does not finish removes them.

#include "progress.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorvel {

class WrittenPieces {
public:
    WrittenPieces(std::int64_t count, std::function<std::string(std::int64_t)> name);

    // Called once a piece has been created, or just before an existing one
    // is changed; each k by one thread only.
    void Mark(std::int64_t k) { marked_[static_cast<std::size_t>(k)] = 1; }

    // Removes every marked piece, telling `progress` how many of them are
    // gone (Phase::Removing); it cannot stop the removal. Returns the
    // sentence to add to the failure being reported: what was removed, and
    // what could not be.
    std::string RemoveAll(const Progress& progress = {}) noexcept;

private:
    std::vector<char> marked_;
    std::function<std::string(std::int64_t)> name_;
};

}  // namespace quorvel
