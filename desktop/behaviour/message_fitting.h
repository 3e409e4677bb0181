#pragma once
// A text made to fit a message box that must stay on the screen.

#include <string>

namespace quorvel::desktop {

// Each list in the text (lines that start with a blank or a quoted name,
// such as the damaged pieces of a set) of more than eleven lines is cut
// after ten, with "and N more"; the lines around the lists stay.
std::string FitLists(const std::string& text);

struct FittedMessage {
    // What the box shows: every list fitted, every word (a path is one)
    // longer than the box's width kept to its start and end around "…",
    // and no more lines than fit on a screen.
    std::string shown;
    // The whole text, for the box's "Show Details", when anything was left
    // out of `shown`; empty otherwise.
    std::string details;
};

// `longestWord` in characters (a word up to that long wraps within the
// box), `mostLines` in lines of about kLineCharacters.
inline constexpr std::size_t kLineCharacters = 90;
FittedMessage FitForMessageBox(const std::string& text, std::size_t longestWord = 240, std::size_t mostLines = 24);

}  // namespace quorvel::desktop
