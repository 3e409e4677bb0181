#include "outcome_words.h"

#include "numbers.h"
#include "shell_command.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace quorvel::desktop {

namespace {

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
    const std::string name = std::filesystem::path(path).filename().string();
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
    const auto status = std::filesystem::status(outputPath, error);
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
    if (report.survives <= 0) {
        const std::string why = !report.noChecksumReason.empty() ? report.noChecksumReason
                                                                 : "It has no recovery data: if one of its pieces is "
                                                                   "lost or damaged, the file cannot be glued";
        return text + "\n\n" + why + ".";
    }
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

bool OffersRepair(const Module1::GlueReport& report) { return !report.rebuilt.empty(); }

std::uint64_t LargestFileToSplit()
{
    return static_cast<std::uint64_t>(Module1::kPieceSize) * static_cast<std::uint64_t>(Module1::kMostPieces);
}

std::optional<std::string> TooLargeToSplit(const std::string& path, std::uint64_t size)
{
    const std::uint64_t most = static_cast<std::uint64_t>(Module1::kMostPieces);
    if (size <= LargestFileToSplit()) return std::nullopt;
    const std::uint64_t pieceSize = (size + most - 1) / most;
    return "\"" + FileName(path) + "\" is " + Gigabytes(size) + ", and this window splits files of up to " +
           Gigabytes(LargestFileToSplit()) + " (" + WithThousands(most) + " pieces of " +
           WithThousands(static_cast<std::uint64_t>(Module1::kPieceSize)) +
           " bytes each). The command line splits it into pieces of " + WithThousands(pieceSize) +
           " bytes; type this in a terminal:\n\n    " +
           ShellCommand({"quorvel-cli", "split", "--piece-size=" + std::to_string(pieceSize)}, {path});
}

}  // namespace quorvel::desktop
