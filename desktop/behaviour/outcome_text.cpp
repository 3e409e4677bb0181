/*
 * Cuts the lists of the outcome alone, so the offer stays whole, then binds units throughout.
 */
#include "outcome_text.h"

#include "message_fitting.h"
#include "numbers.h"

namespace quorvel::desktop {

std::string OutcomeShown(const std::string& outcome, const std::string& offer)
{
    std::string text = FitLists(outcome);
    if (!offer.empty()) text += "\n\n" + offer;
    return KeepUnitsWithNumbers(text);
}

}  // namespace quorvel::desktop
