/*
 * Deletes the numbered files an operation has marked as written and words the outcome. RemoveAll
 * turns each marked number into a path through name_, unlinks it, and returns a clause starting
 * with "; " to append to a failure text, or an empty string when no piece was marked.
 */
#include "operations/written_pieces.h"

#include "os/errors.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvel {

WrittenPieces::WrittenPieces(std::int64_t count, std::function<std::string(std::int64_t)> name)
    : marked_(static_cast<std::size_t>(count), 0), name_(std::move(name))
{
}

std::string WrittenPieces::RemoveAll() noexcept
{
    try {
        std::size_t removed = 0;
        std::vector<std::string> left;
        std::string firstReason;
        for (std::size_t k = 0; k < marked_.size(); ++k) {
            if (!marked_[k]) continue;
            const std::string name = name_(static_cast<std::int64_t>(k));
            // A piece that is already gone counts as removed.
            if (::unlink(name.c_str()) == 0 || errno == ENOENT) {
                ++removed;
                continue;
            }
            // The reason is taken before push_back, whose allocation may change errno; only the
            // first one is reported.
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
        return "; the pieces it wrote may not all have been removed";
    }
}

}  // namespace quorvel
