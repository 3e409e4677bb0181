#pragma once
// The text of an outcome's message box, as every front end shows it.

#include <string>

namespace quorvel::desktop {

// `outcome` (the behaviour layer's words, or a failure) with each list cut
// to fit, then `offer` after a blank line when there is one, and every
// number kept on its line with its unit.
std::string OutcomeShown(const std::string& outcome, const std::string& offer = {});

}  // namespace quorvel::desktop
