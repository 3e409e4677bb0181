#include "outcome_words.h"

#include "numbers.h"
#include "path_text.h"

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

// A path as a shell takes it whole, whatever it holds.
std::string ShellQuoted(const std::string& path)
{
    std::string quoted = "'";
    for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string FileName(const std::string& path)
{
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
    const auto status = std::filesystem::status(PathOf(outputPath), error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

std::string ReplaceQuestion(const std::string& outputPath)
{
    return FileName(outputPath) + " already exists. Replace it?";
}

std::string SplitDone(const std::string& note) { return WithNote(Module1::kSplitDone, note); }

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
    return "\"" + FileName(path) + "\" is " + Size(size) + ", and this window splits files of up to " +
           Size(LargestFileToSplit()) + " (" + WithThousands(most) + " pieces of " +
           WithThousands(static_cast<std::uint64_t>(Module1::kPieceSize)) +
           " bytes each). The command line splits it into larger pieces:\n\n    quorvel-cli split --piece-size=" +
           std::to_string(pieceSize) + " " + ShellQuoted(path);
}

}  // namespace quorvel::desktop
