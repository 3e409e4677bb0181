/*
 * Plans and writes the recovery files of a finished split, then hashes them by reading them back,
 * and composes the checksum text that lists pieces, split file and recovery files. The digests of
 * the pieces and of the source must already be in the facts, since they go into the record and its
 * identity. The names and digests returned by the writing step run in parallel, and the text
 * builder takes them in that form.
 */
#include "recovery/split_recovery.h"

#include "base/hashing_copy.h"
#include "base/progress_meter.h"
#include "base/work_sharing.h"
#include "formats/checksum_file.h"
#include "formats/file_names.h"
#include "os/errors.h"
#include "os/file_system.h"
#include "recovery/recovery_files.h"

#include <algorithm>

namespace quorvel {

bool RecoveryNamesFit(const std::string& path, const RecoveryPlan& plan)
{
    // Only the last name is tried, as numbering starts at 0: with 8 files that is number 7, and no
    // other number has more digits. Any runtime_error thrown here counts as a name that does not
    // fit.
    try {
        RequireNameWithinLimits(RecoveryName(path, RecoveryFileCount(plan) - 1));
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

SplitRecovery WriteSplitRecovery(const SplitFacts& facts, double percent, const ReadPieceData& read, unsigned threads,
                                 ProgressMeter& meter, bool startWriteback, std::vector<std::string>& written)
{
    SplitRecovery result;
    const auto plan = PlanRecovery(facts.count, facts.pieceSize, facts.length, percent);
    if (!plan) {
        result.note = "The set has no recovery data";
        return result;
    }
    // The test uses the set's own path, even when the files are first written elsewhere.
    if (!RecoveryNamesFit(facts.path, *plan)) {
        result.note = "The set has no recovery data: the names of its recovery files would be too long";
        return result;
    }
    SetRecord record;
    record.plan = *plan;
    record.firstNumber = facts.firstNumber;
    record.sourcePath = facts.path;
    for (const auto& hex : facts.pieceHex) record.pieceDigests.push_back(FromHex(hex));
    record.sourceDigest = FromHex(facts.sourceHex);
    // The identity is computed from the digests, so both must be filled in first.
    record.identity = SetIdentity(record.pieceDigests, record.sourceDigest, facts.length);

    result.names =
        WriteRecoveryFiles(facts.writeAs.empty() ? facts.path : facts.writeAs, record, read, threads, meter,
                           startWriteback, [&](const std::string& name) {
                               // StatPath follows links, so a link to the source is caught as
                               // well. The throw comes before the name is recorded, which keeps
                               // the source out of `written`.
                               const auto existing = StatPath(name);
                               if (existing && facts.source && SameFile(*existing, *facts.source))
                                   throw Refusal("Cannot write " + Quoted(name) + ": it is the file being split");
                               written.push_back(name);
                           });
    // Their lines in the checksum file, from what was written.
    result.hex.resize(result.names.size());
    // One hasher for each worker, and at least one when `threads` is 0. Each worker fills only the
    // slots of the files it takes, so the results need no lock.
    std::vector<HashingCopy> hashers(std::max(threads, 1u));
    // Bytes read back go to this meter and do not add to the caller's progress; the caller's meter
    // is still asked after each file whether to stop.
    ProgressMeter uncounted({}, 0, "");
    ShareWork(static_cast<std::int64_t>(result.names.size()), threads, [&](std::int64_t f, unsigned worker) {
        const auto i = static_cast<std::size_t>(f);
        File file = File::OpenForReading(result.names[i]);
        hashers[worker].Copy(file, 0, file.OpenedStatus().size, nullptr, 0, uncounted);
        result.hex[i] = ToHex(hashers[worker].hasher.Final());
        meter.CheckStop();
    });
    result.plan = plan;
    result.note = "The set survives " + DescribeSurvival(*plan);
    return result;
}

std::string SetChecksumText(const SplitFacts& facts, const std::vector<std::string>& recoveryNames,
                            const std::vector<std::string>& recoveryHex)
{
    ChecksumList list;
    list.length = facts.length;
    // Digests are indexed from 0, names from the first number: with first number 5 and 3 pieces,
    // pieces 5 to 7 take digests 0 to 2.
    for (std::int64_t k = 0; k < facts.count; ++k)
        list.entries.push_back(
            {FileNameOf(PieceName(facts.path, facts.firstNumber + k)), facts.pieceHex[static_cast<std::size_t>(k)], 0});
    list.entries.push_back({FileNameOf(facts.path), facts.sourceHex, 0});
    // Only the file name is listed, so a temporary folder leaves no trace in the text.
    // `recoveryHex` needs an entry for each name.
    for (std::size_t f = 0; f < recoveryNames.size(); ++f)
        list.entries.push_back({FileNameOf(recoveryNames[f]), recoveryHex[f], 0});
    std::string note = "SHA-256 of the " + std::to_string(facts.count) + " pieces (whole files) of " +
                       std::to_string(facts.pieceSize) + " data bytes each, then of the file they were split from";
    if (!recoveryNames.empty())
        note += ", then of its " +
                Plural(static_cast<std::int64_t>(recoveryNames.size()), "recovery file", "recovery files");
    return EncodeChecksumFile(list, note);
}

}  // namespace quorvel
