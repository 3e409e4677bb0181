#pragma once
// What the windows say about a run: the questions before and during one,
// its outcome, and the offers that follow it. Every such text of the
// desktop program is here, for each front end to show as it stands.

#include "operations.h"
#include "task.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel::desktop {

// The question when the window is closed during a run (its close box,
// Ctrl+W, Alt+F4, also on the progress dialog): yes stops the run and
// closes the window.
std::string CloseQuestion(Task task);
// The question when Escape is pressed on the progress dialog: yes stops
// the run and the window stays.
std::string StopQuestion(Task task);
// What the progress dialog says above the phase.
std::string RunningHeading(Task task);
inline constexpr const char* kStopping = "Stopping...";

// Whether a glue to `outputPath` asks first: a file is there (the user's
// own, perhaps edited since the split). A folder there is refused by the
// glue itself, and nothing there needs no question.
bool AsksBeforeReplacing(const std::string& outputPath);
std::string ReplaceQuestion(const std::string& outputPath);

// The success messages, with what the run has to tell after them. After a
// split, what its recovery data survives in one plain sentence ("It can be
// glued even if up to 7 of its pieces are lost or damaged."); the exact
// figures are quorvel-cli verify's.
std::string SplitDone(const Module1::SplitReport& report);
std::string GlueDone(const Module1::GlueReport& report);
std::string RepairDone(const std::string& putBack);

// What a failed glue says. Where it failed on missing or damaged pieces
// (`report.shortfall`), in whole sentences: which pieces, by their clean
// absolute paths; that the file cannot be glued yet, and why; and what to
// do. Any other failure in the glue's own words, `failureText`.
std::string GlueFailed(const Module1::GlueReport& report, const std::string& failureText);

// A glue that rebuilt pieces for the glued file alone leaves the set short
// of them: a repair is offered, with this text after the outcome and this
// button.
bool OffersRepair(const Module1::GlueReport& report);
inline constexpr const char* kRepairOffer =
    "The set itself still lacks what was rebuilt: that was done for the glued file alone. Until the set is "
    "repaired, its recovery data stands in for those pieces, so one more lost or damaged piece may be more than "
    "it can rebuild.\n\nRepair the set now? It puts the pieces back beside the others.";
inline constexpr const char* kRepairAction = "&Repair the Set";

// The most a split of the window's fixed piece size can take: as many
// pieces as a template records.
std::uint64_t LargestFileToSplit();
// For a file of `size` bytes at `path`, larger than that: its size and the
// window's limit, and the command that splits it.
std::optional<std::string> TooLargeToSplit(const std::string& path, std::uint64_t size);

}  // namespace quorvel::desktop
