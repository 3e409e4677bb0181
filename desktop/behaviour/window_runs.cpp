/*
 * Passes the caller's paths, text and progress straight on to the operations with default options;
 * only the repair reworks what comes back.
 */
#include "window_runs.h"

namespace quorvel::desktop {

using namespace Module1;

bool SplitForWindow(const std::string& path, std::string& text, SplitReport& report, const Progress& progress)
{
    return SplitFile(path, kFirstNumber, text, kPieceSize, progress, SplitOptions{}, report);
}

bool GlueForWindow(const std::string& templatePath, const std::string& outputPath, std::string& text,
                   GlueReport& report, const Progress& progress)
{
    return GlueFile(templatePath, outputPath, text, progress, GlueOptions{}, report);
}

bool RepairForWindow(const std::string& templatePath, std::string& text, const Progress& progress)
{
    RepairReport report;
    if (!RepairSet(templatePath, report, text, progress, RepairOptions{})) return false;
    // The loop takes an empty `text` to mean no line yet, so lines a and b become "a\nb".
    text.clear();
    for (const auto& line : report.done) text += (text.empty() ? "" : "\n") + line;
    return true;
}

}  // namespace quorvel::desktop
