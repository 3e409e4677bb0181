#include "recovery/recovery_verdict.h"

#include "base/progress_meter.h"
#include "base/work_sharing.h"
#include "formats/checksum_file.h"
#include "formats/file_names.h"
#include "formats/recovery_format.h"
#include "os/errors.h"
#include "os/file_system.h"
#include "os/shell_words.h"
#include "recovery/recovery_words.h"
#include "recovery/set_recovery.h"
#include "set/piece_set.h"
#include "set/recovery_names.h"
#include "set/set_checksums.h"

#include <algorithm>
#include <cerrno>

namespace quorvel {

void AssessRecovery(const ResolvedSet& set, const std::string& base, const std::vector<char>& lost, bool hashed,
                    Module1::VerifyReport& report, ProgressMeter& meter)
{
    const TemplateHeader header = set.Lookup();
    const std::string givenPath = set.LookupPath();
    // What was found before the recovery data was looked at.
    const bool othersFound = !report.problems.empty();
    meter.CheckStop();
    const auto sumsPath = set.ChecksumPathAt(base);
    meter.CheckStop();
    // A fault of it is reported already; the recovery files speak for
    // themselves.
    const SetChecksums* sums = set.checksumFileDamaged ? nullptr : set.UsableChecksumsAt(base);
    // Recovery blocks are a few percent of the set: progress counts pieces,
    // and this only hears a stop.
    ProgressMeter quiet = StopsOnlyOf(meter);
    std::string unreadable;
    const auto recovery =
        FindSetRecovery(set, base, sums, true, ThreadsFor(std::uint64_t{1} << 30), quiet, &unreadable, true);
    if (!recovery) {
        // Another split's recovery data, and no checksum file: nothing of
        // this set is left to check its pieces, and a glue refuses it.
        if (!sumsPath && set.recoveryForeign)
            report.problems.push_back(Quoted(ChecksumName(base)) +
                                      ": missing, and no other file of this set is left to check the pieces");
        // Recovery files that cannot be read, and no checksum file: nothing
        // can check the pieces, and a glue refuses the set; so does verify.
        if (!sumsPath && !unreadable.empty())
            report.problems.push_back(
                "the set's checksum file was not found and its recovery data could not be read: " + unreadable +
                "; nothing can check the pieces");
        // The recovery files the checksum file lists are gone: the set is
        // no longer protected as its split left it.
        if (sums)
            for (const auto& entry : sums->recoveryFiles) {
                const std::string name = FolderOf(base) + entry.name;
                report.problems.push_back(Quoted(name) +
                                          (StatPath(name) ? ": not a usable recovery file of this set "
                                                            "(another split's, or damaged)"
                                                          : ": missing") +
                                          ", though " + "line " + std::to_string(entry.line) + " of " +
                                          Quoted(sums->file) + " lists it");
            }
        // Every piece matches the checksum file, which lists the recovery
        // files: they can be written again from the pieces.
        const bool allSound = std::none_of(lost.begin(), lost.end(), [](char l) { return l != 0; });
        if (sums && hashed && allSound && !othersFound && !sums->recoveryFiles.empty() && unreadable.empty()) {
            report.repairable = true;
            report.repair = "Its pieces all match " + Quoted(sums->file) +
                            ", so its recovery data can be written again from them: " +
                            ShellCommand({"quorvel-cli", "repair"}, {set.named});
        }
        return;
    }
    report.hasRecovery = true;
    for (const auto& problem : recovery->problems) report.problems.push_back(problem);
    for (const auto& name : recovery->foreign)
        report.problems.push_back(Quoted(name) + ": a recovery file of another split under this set's name; not used");
    for (std::uint32_t f = 0; f < recovery->files.size(); ++f)
        if (recovery->overlong[f] && IsListedUnder(recovery->files[f], RecoveryName(base, f)))
            report.problems.push_back(Quoted(recovery->files[f]) +
                                      ": bytes follow its recovery blocks, which its split never wrote");
    if (sums)
        for (const auto& entry : sums->recoveryFiles)
            for (std::uint32_t f = 0; f < recovery->fileDigests.size(); ++f)
                if (FileNameOf(RecoveryName(base, f)) == entry.name && recovery->fileDigests[f] &&
                    ToHex(*recovery->fileDigests[f]) != entry.hex)
                    report.problems.push_back("line " + std::to_string(entry.line) + " of " + Quoted(sums->file) +
                                              ": the digest it lists for " + Quoted(entry.name) +
                                              " is not that of the sound recovery file");

    const RecoveryPlan& plan = recovery->record.plan;
    Losses losses = Losses::None(plan);
    if (hashed && lost.size() == losses.piece.size()) {
        losses.piece = lost;
    } else {
        // Without usable checksums, the recovery data's tell which pieces
        // are damaged; those the structure check named are not named again.
        std::vector<std::string> problems;
        meter.StartPhase(Phase::Verifying, plan.dataBytes);
        losses.piece = CheckPiecesAgainst(*recovery, base, nullptr, meter, problems).piece;
        std::size_t next = 0;
        for (std::size_t k = 0; k < losses.piece.size(); ++k) {
            if (!losses.piece[k]) continue;
            if (k >= lost.size() || !lost[k]) report.problems.push_back(problems[next]);
            ++next;
        }
    }
    for (std::int32_t g = 0; g < plan.groups; ++g)
        for (std::int32_t index = 0; index < plan.perGroup; ++index)
            losses.block[static_cast<std::size_t>(g) * static_cast<std::size_t>(plan.perGroup) +
                         static_cast<std::size_t>(index)] = !recovery->Usable(g, index);
    // The template and the checksum file can always be written again.
    const auto templateStatus = StatPath(TemplateName(base));
    if (!templateStatus)
        report.problems.push_back(Quoted(TemplateName(base)) + ": missing");
    else if (templateStatus->kind == FileKind::Folder)
        report.problems.push_back(SystemError("use", TemplateName(base), EISDIR).what());
    if (!sumsPath && !set.checksumFileDamaged) report.problems.push_back(Quoted(ChecksumName(base)) + ": missing");

    if (report.problems.empty()) return;
    const std::string shortfalls = DescribeShortfalls(*recovery, base, losses);
    if (!shortfalls.empty()) {
        report.repair = shortfalls + DescribeWayOn(*recovery, base, losses);
        return;
    }
    const auto rebuild = std::count(losses.piece.begin(), losses.piece.end(), 1);
    const std::string enough = "It can be repaired from its recovery data (" + std::to_string(rebuild) +
                               (rebuild == 1 ? " piece" : " pieces") + " to rebuild)";
    // A repair puts files in place by renaming, which never replaces a
    // folder, and it removes nothing of the user's: until the folders are
    // moved away, it cannot make the set whole.
    // A link to a folder is no obstacle: the rename replaces the link.
    std::vector<std::string> folders;
    auto isFolder = [](const std::string& path) {
        const auto status = LinkStatus(path);
        return status && status->kind == FileKind::Folder;
    };
    for (std::int64_t k = 0; k < plan.pieces; ++k) {
        const std::string name = PieceName(base, recovery->record.firstNumber + k);
        if (losses.Piece(k) && isFolder(name)) folders.push_back(Quoted(name));
    }
    for (std::uint32_t f = 0; f < recovery->files.size(); ++f)
        if (recovery->files[f].empty() && isFolder(RecoveryName(base, f)))
            folders.push_back(Quoted(RecoveryName(base, f)));
    for (const auto& name : {TemplateName(base), ChecksumName(base)})
        if (isFolder(name)) folders.push_back(Quoted(name));
    if (!folders.empty()) {
        std::string list;
        for (const auto& name : folders) list += (list.empty() ? "" : ", ") + name;
        report.foldersInTheWay = true;
        report.repair = enough + " once " + (folders.size() == 1 ? "the folder " : "the folders ") + list + " " +
                        (folders.size() == 1 ? "is" : "are") +
                        " moved out of the way; then: " + ShellCommand({"quorvel-cli", "repair"}, {set.named});
        return;
    }
    report.repairable = true;
    report.repair = enough + ": " + ShellCommand({"quorvel-cli", "repair"}, {set.named});
}

}  // namespace quorvel
