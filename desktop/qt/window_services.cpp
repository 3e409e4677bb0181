#include "window_services.h"

#include "operations.h"

WindowServices WindowServices::Platform()
{
    WindowServices services;
    services.newFileDialog = [] { return std::make_unique<PlatformFileDialog>(); };
    services.messageBox = std::make_shared<PlatformMessageBox>();
    services.notifier = std::make_shared<DesktopNotifier>();
    services.split = CoreSplit();
    services.glue = CoreGlue();
    services.repair = CoreRepair();
    return services;
}

WindowServices::Split WindowServices::CoreSplit()
{
    return [](const std::string& path, std::string& failureText, quorvel::Module1::SplitReport& report,
              const quorvel::Progress& progress) {
        using namespace quorvel::Module1;
        return SplitFile(path, kFirstNumber, failureText, kPieceSize, progress, SplitOptions{}, report);
    };
}

WindowServices::Glue WindowServices::CoreGlue()
{
    return [](const std::string& templatePath, const std::string& outputPath, std::string& failureText,
              quorvel::Module1::GlueReport& report, const quorvel::Progress& progress) {
        using namespace quorvel::Module1;
        return GlueFile(templatePath, outputPath, failureText, progress, GlueOptions{}, report);
    };
}

WindowServices::Repair WindowServices::CoreRepair()
{
    return [](const std::string& templatePath, std::string& failureText, const quorvel::Progress& progress) {
        using namespace quorvel::Module1;
        RepairReport report;
        const bool done = RepairSet(templatePath, report, failureText, progress, RepairOptions{});
        if (!done) return false;
        failureText.clear();
        for (const auto& line : report.done) failureText += (failureText.empty() ? "" : "\n") + line;
        return true;
    };
}
