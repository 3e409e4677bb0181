/*
 * Builds the sentences about a run from the task, the paths and the reports the core hands back.
 * The questions and headings depend on the task alone, while the success and failure texts choose
 * their wording by the report's counts, so that singular and plural read properly. Only
 * AsksBeforeReplacing looks at the disk for a file's state; the failure text works from the paths
 * in the report.
 */
#include "outcome_words.h"

#include "numbers.h"
#include "path_text.h"
#include "shell_command.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace quorvel::desktop {

namespace {

// The callers put "A " before the word, so each noun must read well after that article.
const char* Noun(Task task)
{
    switch (task) {
    case Task::Split:
        return "split";
    case Task::Glue:
        return "glue";
    case Task::Repair:
        return "repair";
    }
    return "";
}

std::string WithNote(const std::string& done, const std::string& note)
{
    return note.empty() ? done : done + "\n\n" + note;
}

std::string FileName(const std::string& path)
{
    // A path that ends in a separator, such as "sets/", has no file name; it is then shown whole
    // rather than as a blank.
    const std::string name = TextOf(PathOf(path).filename());
    return name.empty() ? path : name;
}

}  // namespace

std::string CloseQuestion(Task task)
{
    return std::string("A ") + Noun(task) + " is running. Stop it and close the window?";
}

std::string StopQuestion(Task task) { return std::string("A ") + Noun(task) + " is running. Stop it?"; }

std::string RunningHeading(Task task)
{
    switch (task) {
    case Task::Split:
        return "Splitting...";
    case Task::Glue:
        return "Gluing...";
    case Task::Repair:
        return "Repairing the set...";
    }
    return {};
}

bool AsksBeforeReplacing(const std::string& outputPath)
{
    if (outputPath.empty()) return false;
    std::error_code error;
    // With an error code, a path that cannot be examined gives false instead of an exception.
    // Links are followed, so a link to a folder counts as a folder.
    const auto status = std::filesystem::status(PathOf(outputPath), error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

std::string ReplaceQuestion(const std::string& outputPath)
{
    return FileName(outputPath) + " already exists. Replace it?";
}

std::string SplitDone(const Module1::SplitReport& report)
{
    std::string text = Module1::kSplitDone;
    for (const auto& settled : report.settled) text += "\n\n" + settled;
    // No loss can be made up for. The note only decides whether a reason is added; its own words
    // are not shown here. The reason gets its full stop below.
    if (report.survives <= 0) {
        // Nothing reported, nothing to say.
        if (report.note.empty()) return text;
        const std::string why = !report.noChecksumReason.empty() ? report.noChecksumReason
                                                                 : "It has no recovery data: if one of its pieces is "
                                                                   "lost or damaged, the file cannot be glued";
        return text + "\n\n" + why + ".";
    }
    // Capped at the number of pieces, so a set of 3 that could survive 7 losses says "up to 3".
    const auto most = std::min<std::int64_t>(report.survives, report.pieces);
    text += "\n\nIt can be glued even if " +
            (most == 1 ? std::string("1 of its pieces is") : "up to " + WithThousands(most) + " of its pieces are") +
            " lost or damaged";
    // A run of pieces takes its share from every group.
    const std::int64_t inARow = std::int64_t{report.survives} * std::max(report.groups, 1);
    if (report.groups > 1 && inARow < report.pieces) text += ", or up to " + WithThousands(inARow) + " in a row";
    return text + ".";
}

std::string GlueDone(const Module1::GlueReport& report) { return WithNote(Module1::kGlueDone, report.note); }

std::string RepairDone(const std::string& putBack)
{
    // As quorvel-cli repair says it, with what was put back below.
    return putBack.empty() ? "The set is whole; nothing needed repair" : WithNote("The set is whole again", putBack);
}

namespace {

// Falls back to the path as given when it cannot be made absolute. Neither step needs the file to
// exist, which matters because missing pieces are named through here.
std::string Clean(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

std::string Pieces(std::size_t count) { return WithThousands(count) + (count == 1 ? " piece" : " pieces"); }

std::string Listed(const char* heading, const std::vector<std::string>& paths)
{
    if (paths.empty()) return {};
    std::string list = std::string("\n") + heading + ":";
    // The indent marks the line as part of a list, which is how FitLists knows what it may cut.
    for (const auto& path : paths) list += "\n    " + Clean(path);
    return list;
}

}  // namespace

// Counts the missing and damaged pieces, then builds the text in order: the counts, the lists, why
// recovery fell short and what to do. With 2 missing and 1 damaged it opens "2 pieces of the set
// are missing and 1 is damaged."
std::string GlueFailed(const Module1::GlueReport& report, const std::string& failureText)
{
    const Module1::GlueShortfall& shortfall = report.shortfall;
    const std::size_t missing = shortfall.missing.size();
    const std::size_t damaged = shortfall.damaged.size();
    if (missing + damaged == 0) return failureText;
    std::string text = "The file cannot be glued yet: ";
    if (missing > 0 && damaged > 0)
        text += Pieces(missing) + " of the set " + (missing == 1 ? "is" : "are") + " missing and " +
                WithThousands(damaged) + (damaged == 1 ? " is" : " are") + " damaged.";
    else if (missing > 0)
        text += Pieces(missing) + " of the set " + (missing == 1 ? "is" : "are") + " missing.";
    else
        text += Pieces(damaged) + " of the set " + (damaged == 1 ? "is" : "are") + " damaged.";
    text += "\n" + Listed("Missing", shortfall.missing) + Listed("Damaged", shortfall.damaged) + "\n\n";
    const bool one = missing + damaged == 1;
    // Without recovery data each listed piece is needed, and a single piece needs no count. For
    // several, stillNeeded is raised to at least 1 before the cast, since a negative number would
    // become a huge unsigned one.
    if (!shortfall.hasRecovery)
        text += std::string("The set has no recovery data to rebuild ") + (one ? "it" : "them") + " from, so " +
                (one ? "it" : "each one") + " must be found.";
    else if (one)
        text += "The set's recovery data cannot make up for it.";
    else
        text += "The set's recovery data can make up for some of them, but not for all: at least " +
                WithThousands(static_cast<std::uint64_t>(std::max<std::int64_t>(shortfall.stillNeeded, 1))) +
                " of them must be found.";
    // One of the lists has an entry, as the early return took the case where both are empty. The
    // folder of this first piece stands for the whole set's.
    const std::string& first = missing > 0 ? shortfall.missing.front() : shortfall.damaged.front();
    const std::string folder = std::filesystem::path(Clean(first)).parent_path().string();
    text += std::string(" Find ") + (one ? "it" : "them") + (damaged > 0 ? " (a sound copy of a damaged piece)" : "") +
            ", put " + (one ? "it" : "them") + " in " + folder + " beside the other pieces, and glue again. Nothing " +
            "was written.";
    return text;
}

bool OffersRepair(const Module1::GlueReport& report) { return !report.rebuilt.empty(); }

std::uint64_t LargestFileToSplit()
{
    // Both factors are widened first, so the product is computed in 64 bits.
    return static_cast<std::uint64_t>(Module1::kPieceSize) * static_cast<std::uint64_t>(Module1::kMostPieces);
}

std::optional<std::string> TooLargeToSplit(const std::string& path, std::uint64_t size)
{
    const std::uint64_t most = static_cast<std::uint64_t>(Module1::kMostPieces);
    if (size <= LargestFileToSplit()) return std::nullopt;
    // Rounded up so that the pieces stay within the limit. Were the limit 1,000 pieces, 2,500,001
    // bytes would give 2,501 a piece; rounding down to 2,500 would need 1,001 pieces.
    const std::uint64_t pieceSize = (size + most - 1) / most;
    // The piece size has commas in the sentence but bare digits in the command, and the command
    // takes the full path where the sentence takes the name.
    return "\"" + FileName(path) + "\" is " + Gigabytes(size) + ", and this window splits files of up to " +
           Gigabytes(LargestFileToSplit()) + " (" + WithThousands(most) + " pieces of " +
           WithThousands(static_cast<std::uint64_t>(Module1::kPieceSize)) +
           " bytes each). The command line splits it into pieces of " + WithThousands(pieceSize) +
           " bytes; type this in a terminal:\n\n    " +
           ShellCommand({"quorvel-cli", "split", "--piece-size=" + std::to_string(pieceSize)}, {path});
}

}  // namespace quorvel::desktop
