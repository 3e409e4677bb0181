/*
 * Deletes the files of the marked piece numbers and words the result as a clause starting with ";
 * ", ready to append to an error message. Names are computed from the numbers only at removal. The
 * marks are read without a lock, so marking must have ended first.
 */
#include "written_pieces.h"

#include "errors.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvel {

// One char per piece, not a packed bit, lets threads mark different k without a lock.
WrittenPieces::WrittenPieces(std::int64_t count, std::function<std::string(std::int64_t)> name)
    : marked_(static_cast<std::size_t>(count), 0), name_(std::move(name))
{
}

std::string WrittenPieces::RemoveAll(const Progress& progress) noexcept
{
    try {
        std::size_t removed = 0;
        std::vector<std::string> left;
        std::string firstReason;
        std::uint64_t marked = 0, done = 0;
        for (const char mark : marked_) marked += mark ? 1 : 0;
        // A stop was most likely asked for already; the removal goes on, so
        // what the callback answers does not matter here.
        auto report = [&] {
            if (progress && marked > 0) (void)progress(done, marked, Phase::Removing);
        };
        report();
        for (std::size_t k = 0; k < marked_.size(); ++k) {
            if (!marked_[k]) continue;
            const std::string name = name_(static_cast<std::int64_t>(k));
            ++done;
            // With 40 marked, reports come at 16, 32 and 40, after the initial 0.
            if (done % 16 == 0 || done == marked) report();
            // A file already gone counts as removed.
            if (::unlink(name.c_str()) == 0 || errno == ENOENT) {
                ++removed;
                continue;
            }
            // Read errno before push_back, which may change it.
            if (firstReason.empty()) firstReason = std::strerror(errno);
            left.push_back(name);
        }
        if (left.empty())
            return removed == 0   ? std::string()
                   : removed == 1 ? "; the piece it wrote was removed"
                                  : "; the " + std::to_string(removed) + " pieces it wrote were removed";
        std::string text = "; " + std::to_string(left.size()) + " of the pieces it wrote could not be removed (" +
                           firstReason + ") and are of no use: " + Quoted(left.front());
        if (left.size() > 1) text += " and " + std::to_string(left.size() - 1) + " more";
        return text;
    } catch (...) {
        // Allocation, name_ or the callback may throw, and an exception leaving a noexcept
        // function would end the program.
        return "; the pieces it wrote may not all have been removed";
    }
}

}  // namespace quorvel
