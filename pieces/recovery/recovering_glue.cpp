#include "recovery/recovering_glue.h"

#include "checksum_file.h"
#include "errors.h"
#include "file_names.h"
#include "file_system.h"
#include "piece_set.h"
#include "progress_meter.h"
#include "recovery/recovery_format.h"
#include "recovery/set_description.h"
#include "recovery/set_recovery.h"
#include "work_sharing.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace quorvel {

bool MayHaveRecovery(const TemplateHeader& header, const std::string& templatePath)
{
    constexpr std::int64_t kProbedNames = 1000;
    for (const auto& base : CandidateBases(header, templatePath))
        for (std::int64_t n = 0; n < kProbedNames; ++n)
            if (struct stat status{}; ::stat(RecoveryName(base, n).c_str(), &status) == 0 || errno != ENOENT)
                return true;
    return false;
}

namespace {

// The output must be none of the files the glue reads: writing it would
// destroy them (or change the set, which a glue never does).
void RefuseSetFileAsOutput(const std::string& outputPath, const std::string& target, const FoundRecovery& recovery,
                           const std::string& base, const std::string& templatePath)
{
    const auto output = StatPath(target);
    if (!output) return;
    std::vector<std::string> inputs{templatePath, ChecksumName(base), TemplateName(base)};
    for (std::int64_t k = 0; k < recovery.record.plan.pieces; ++k)
        inputs.push_back(PieceName(base, recovery.record.firstNumber + k));
    for (const auto& file : recovery.files)
        if (!file.empty()) inputs.push_back(file);
    for (const auto& input : inputs)
        if (const auto status = StatPath(input); status && SameFile(*status, *output))
            throw Refusal("Cannot glue into " + Quoted(outputPath) + ": it is " + Quoted(input) +
                          ", a file of the set the glue reads (the input file is the output file); nothing was "
                          "written");
}

}  // namespace

std::optional<std::string> GlueWithRecovery(const TemplateHeader& header, const std::string& templatePath,
                                            const std::string& outputPath, const std::string& target,
                                            const File& output, ProgressMeter& meter, const std::string& notWhole)
{
    const std::string base = BaseWithMostPieces(header, templatePath);
    std::optional<SetChecksums> sums;
    if (const auto path = FindChecksumFile(base, header, templatePath)) {
        try {
            sums = LoadSetChecksums(*path, base, header);
        } catch (const std::runtime_error&) {
            // The recovery data carries every piece's checksum too.
        }
    }
    // Recovery blocks are a few percent of the set: progress counts pieces,
    // and this only hears a stop.
    ProgressMeter quiet([&meter](std::uint64_t, std::uint64_t) { return meter.CheckStop(), true; }, 0, "");
    std::string unreadable;
    const auto recovery = FindSetRecovery(header, templatePath, base, sums ? &*sums : nullptr, true,
                                          ThreadsFor(std::uint64_t{1} << 30), quiet, &unreadable);
    if (!recovery && !unreadable.empty())
        throw Refusal(notWhole + "\nand its recovery data could not be read: " + unreadable);
    if (!recovery) return std::nullopt;
    RefuseSetFileAsOutput(outputPath, target, *recovery, base, templatePath);

    // Progress counts the pieces checked; rebuilding can only stop.
    const RecoveryPlan& plan = recovery->record.plan;
    meter.StartPhase(Phase::Verifying, plan.dataBytes);
    ProgressMeter stopOnly([&meter](std::uint64_t, std::uint64_t) { return meter.CheckStop(), true; }, 0, "");
    std::vector<std::string> problems;
    const Losses losses = CheckPiecesAgainst(*recovery, base, &output, meter, problems);
    std::mutex writeLock;
    auto write = [&](std::int64_t piece, std::uint64_t offset, const unsigned char* bytes, std::size_t length) {
        std::lock_guard lock(writeLock);
        output.WriteAt(static_cast<std::uint64_t>(piece) * plan.blockSize + offset, bytes, length);
    };
    try {
        RebuildVerified(
            *recovery, base, losses, problems, write, [](std::int64_t) {}, ThreadsFor(plan.dataBytes), stopOnly);
    } catch (const Stopped&) {
        throw;
    } catch (const Refusal& refusal) {
        throw Refusal(std::string(refusal.what()) + "\nso nothing was glued and " + Quoted(outputPath) +
                      " was left as it was");
    }
    meter.Finish();
    const auto size = static_cast<std::uint64_t>(output.Status().st_size);
    if (size != plan.dataBytes) output.Truncate(plan.dataBytes);
    if (std::none_of(losses.piece.begin(), losses.piece.end(), [](char lost) { return lost != 0; }))
        return "every piece matches the checksums of the recovery data";
    return DescribeRebuilt(*recovery, base, losses);
}

}  // namespace quorvel
