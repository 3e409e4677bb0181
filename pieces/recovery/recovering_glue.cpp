#include "recovery/recovering_glue.h"

#include "base/progress_meter.h"
#include "base/work_sharing.h"
#include "formats/checksum_file.h"
#include "formats/file_names.h"
#include "formats/piece_format.h"
#include "formats/recovery_format.h"
#include "os/errors.h"
#include "os/file_system.h"
#include "os/folder_entries.h"
#include "recovery/recovery_words.h"
#include "recovery/set_recovery.h"
#include "set/input_as_output.h"
#include "set/piece_set.h"
#include "set/pieces_to_stream.h"
#include "set/set_checksums.h"
#include "set/set_description.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace quorvel {

std::vector<std::string> RecoveryFilesAgreeingWith(const ResolvedSet& set, const std::string& base,
                                                   const SetChecksums& sums)
{
    std::vector<std::string> agreeing;
    const auto identity = sums.Identity();
    if (!identity) return agreeing;
    // One unreadable or damaged agrees with nothing.
    for (const auto& name : set.RecoveryNamesAt(base).names)
        if (const auto& header = set.RecoveryHeaderOf(name); header && header->identity == *identity)
            agreeing.push_back(name);
    return agreeing;
}

namespace {

// Rebuilt data a stream glue may hold at once, beside the pieces read ahead
// (16 MiB) and the column windows of its rebuilding threads (16 MiB).
constexpr std::uint64_t kRebuiltMemory = 16u << 20;
// Threads rebuilding for a stream: each holds up to 255 rows of a window.
constexpr unsigned kStreamRebuildThreads = 2;

// The set's recovery data, found, and where its pieces are.
struct RecoverableSet {
    std::string base;
    FoundRecovery recovery;
    const SetChecksums* sums;  // the checksum file it was found by, if any
};

// Recovery data no piece of the set agrees with, as the pieces' verdicts
// against it show, would rebuild every piece into another split's file:
// refused, naming its files. A piece sound in itself but of another length
// than the recovery data gives it disagrees with it too.
void RefuseAnotherSplits(const RecoverableSet& set, const std::vector<PieceVerdict>& verdicts, const WhyRecovery& why,
                         const std::string& untouched, ProgressMeter& meter)
{
    const bool noneSound =
        std::none_of(verdicts.begin(), verdicts.end(), [](const PieceVerdict& v) { return v.Sound(); });
    bool otherLength = false;
    for (std::size_t k = 0; noneSound && k < verdicts.size() && !otherLength; ++k)
        otherLength = verdicts[k].fault == PieceFault::WrongLength &&
                      SoundOfItsOwnLength(set.recovery.PiecePath(set.base, static_cast<std::int64_t>(k)), meter);
    if (NoPieceMatches(verdicts) || otherLength)
        throw Refusal(why.text + "\n" + AnotherSplitsRecoveryFiles(set.recovery, set.sums) +
                      ": nothing was glued and " + untouched + "; " + AnotherSplitsWayOn());
}

// The files a glue from the recovery data reads, which its output must be
// none of; also the recovery files that could not be used (emptied by the
// shell's `>`, say).
std::vector<ReadFile> FilesRead(const RecoverableSet& set, const std::string& templatePath)
{
    const FoundRecovery& recovery = set.recovery;
    std::vector<ReadFile> inputs{{"the template", templatePath, std::nullopt},
                                 {"the set's checksum file", ChecksumName(set.base), std::nullopt},
                                 {"the set's template", TemplateName(set.base), std::nullopt}};
    for (std::int64_t k = 0; k < recovery.record.plan.pieces; ++k)
        inputs.push_back({"the piece", recovery.PiecePath(set.base, k), std::nullopt});
    for (const auto& file : recovery.files)
        if (!file.empty()) inputs.push_back({"the set's recovery file", file, std::nullopt});
    for (std::uint32_t f = 0; f < RecoveryFileCount(recovery.record.plan); ++f)
        inputs.push_back({"the set's recovery file", RecoveryName(set.base, f), std::nullopt});
    return inputs;
}

// The set's recovery data, checked block by block, and the output checked
// against the set's files; nothing when the set has none.
std::optional<RecoverableSet> FindForGlue(const ResolvedSet& resolved, const std::string& outputName,
                                          const std::optional<FileStatus>& output, ProgressMeter& meter,
                                          const WhyRecovery& why)
{
    const TemplateHeader header = resolved.Lookup();
    const std::string templatePath = resolved.LookupPath();
    const std::string base = resolved.MostPiecesPlace();
    if (resolved.recoveryForeign) {
        // Another split's recovery data checks nothing of this set.
        std::string text = why.text + "\nand its recovery files are another split's:";
        for (const auto& problem : resolved.problems) text += "\n" + problem;
        if (why.reason == WhyRecovery::Reason::NoChecksumFile)
            text += "\nNothing of this set can check the pieces, so nothing was glued. To glue them unchecked, as a "
                    "set without checksums, move those files away";
        throw Refusal(text);
    }
    const SetChecksums* sums = resolved.UsableChecksumsAt(base);
    // Recovery blocks are a few percent of the set: progress counts pieces,
    // and this only hears a stop.
    ProgressMeter quiet = StopsOnlyOf(meter);
    std::string unreadable;
    auto recovery = FindSetRecovery(resolved, base, sums, true, ThreadsFor(std::uint64_t{1} << 30), quiet, &unreadable);
    if (!recovery && !unreadable.empty()) {
        std::string text = why.text + "\nand its recovery data could not be read: " + unreadable;
        // A whole set has a way forward: glued as one that never had
        // checksums, nothing checked.
        if (why.reason == WhyRecovery::Reason::NoChecksumFile) {
            std::vector<std::string> names;
            for (const auto& place : resolved.places)
                for (const auto& name : resolved.RecoveryNamesAt(place).names)
                    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
            std::string list;
            for (const auto& name : names) list += (list.empty() ? "" : ", ") + Quoted(name);
            text += "\nNothing can check the pieces, so nothing was glued. To glue them unchecked, as a set "
                    "without checksums, move these files away: " +
                    list;
        }
        throw Refusal(text);
    }
    if (!recovery) return std::nullopt;
    RecoverableSet set{base, std::move(*recovery), sums};
    RefuseInputAsOutput(outputName, output, FilesRead(set, templatePath));
    return set;
}

// Whether what the glue found earlier holds for the recovery data found:
// the same pieces, checked against the same digests, every one placed in
// the output where the recovery data places it (a damaged piece of another
// length would have moved the sound ones after it).
bool StillHolds(const CheckedPieces* known, const RecoverableSet& set)
{
    const SetRecord& record = set.recovery.record;
    const auto pieces = static_cast<std::size_t>(record.plan.pieces);
    if (!known || known->base != set.base || !known->digests || *known->digests != record.pieceDigests ||
        known->verdicts.size() != pieces || known->sizes.size() != pieces)
        return false;
    for (std::int64_t k = 0; k < record.plan.pieces; ++k)
        if (known->sizes[static_cast<std::size_t>(k)] != record.plan.PieceLength(k)) return false;
    return true;
}

// The lost pieces as data, where the recovery data is short of them (and
// not for another refusal of the rebuilding).
void KeepShortfall(Module1::GlueShortfall* shortfall, const RecoverableSet& set, const Losses& losses)
{
    if (!shortfall) return;
    Module1::GlueShortfall found = ShortfallOf(set.recovery, set.base, losses);
    if (found.stillNeeded > 0) *shortfall = std::move(found);
}

Module1::GlueReport Described(const RecoverableSet& set, const Losses& losses)
{
    if (std::none_of(losses.piece.begin(), losses.piece.end(), [](char lost) { return lost != 0; }))
        return {"every piece matches the checksums of the recovery data", {}, {}};
    return {DescribeRebuilt(set.recovery, set.base, losses), RebuiltPieceNames(set.recovery, set.base, losses), {}};
}

// The lost pieces of a set on its way to a stream. Each is rebuilt and
// checked against its checksum before the stream starts; the first of them
// in the stream's order (as many as kRebuiltMemory holds) are kept from
// that check. When the stream reaches one that was not kept, the groups of
// it and of the next ones that fit are rebuilt again, checked again and
// kept; so memory stays bounded whatever the number of lost pieces, and a
// group is read again only when its lost pieces did not fit at once.
// A piece larger than kRebuiltMemory on its own cannot be held: it is
// rebuilt once more as it is written, from sources that must still be the
// files checked, and hashed on the way; should it come out different after
// all, the glue fails (as a large piece read again is checked as it goes).
class StreamRebuilds final : public RebuiltPieces {
public:
    StreamRebuilds(const RecoverableSet& set, const Losses& losses, const std::vector<std::uint64_t>& seen,
                   ProgressMeter& meter)
        : set_(set), plan_(set.recovery.record.plan), losses_(losses), seen_(seen),
          stopOnly_([&meter](std::uint64_t, std::uint64_t) { return meter.CheckStop(), true; }, 0, "")
    {
    }

    // Rebuilds and checks every lost piece, keeping the first ones; throws
    // the shortfall (as the file glue words it) when the data is not enough.
    void CheckAll(const std::vector<std::string>& problems)
    {
        Rebuild(losses_, problems, NextToKeep(0), -1, nullptr, nullptr);
    }

    bool Lost(std::size_t k) const override { return losses_.Piece(static_cast<std::int64_t>(k)); }

    void Write(std::size_t k, const File& out, ProgressMeter& meter) override
    {
        const auto piece = static_cast<std::int64_t>(k);
        if (held_.find(piece) == held_.end()) {
            const std::vector<std::int64_t> keep = NextToKeep(piece);
            if (keep.empty()) return WriteAsRebuilt(piece, out, meter);
            try {
                Rebuild(LostInGroupsOf(keep), {}, keep, -1, nullptr, nullptr);
            } catch (const Refusal& refusal) {
                // Any piece of its groups, even one streamed already, may be
                // the one that shows a source changed.
                throw Refusal(Quoted(Name(piece)) +
                              " could not be rebuilt again when the stream reached it: " + refusal.what());
            }
        }
        const auto held = held_.find(piece);
        out.Write(held->second.data(), held->second.size());
        meter.Advance(held->second.size());
        held_.erase(held);
    }

private:
    std::string Name(std::int64_t k) const { return PieceName(set_.base, set_.recovery.record.firstNumber + k); }

    // The lost pieces from `from` on, in order, as many as fit in memory;
    // none when `from` alone does not.
    std::vector<std::int64_t> NextToKeep(std::int64_t from) const
    {
        std::vector<std::int64_t> keep;
        std::uint64_t bytes = 0;
        for (std::int64_t k = from; k < plan_.pieces; ++k) {
            if (!losses_.Piece(k)) continue;
            bytes += plan_.PieceLength(k);
            if (bytes > kRebuiltMemory) break;
            keep.push_back(k);
        }
        return keep;
    }

    // The losses limited to the groups of `pieces` (every lost piece there,
    // as none of them may be read), so that only those groups are read.
    Losses LostInGroupsOf(const std::vector<std::int64_t>& pieces) const
    {
        std::vector<char> groups(static_cast<std::size_t>(plan_.groups), 0);
        for (auto k : pieces) groups[static_cast<std::size_t>(plan_.GroupOf(k))] = 1;
        Losses limited = losses_;
        for (std::int64_t k = 0; k < plan_.pieces; ++k)
            if (!groups[static_cast<std::size_t>(plan_.GroupOf(k))]) limited.piece[static_cast<std::size_t>(k)] = 0;
        return limited;
    }

    // Rebuilds the lost pieces of `losses`, keeping those of `keep` whole
    // and writing `direct` (when not -1) to `out` as it comes.
    void Rebuild(const Losses& losses, const std::vector<std::string>& problems, const std::vector<std::int64_t>& keep,
                 std::int64_t direct, const File* out, ProgressMeter* meter)
    {
        held_.clear();
        for (auto k : keep) held_[k];
        // Pieces are rebuilt on several threads but handed over on this
        // one, each into its own buffer.
        auto write = [&](std::int64_t piece, std::uint64_t offset, const unsigned char* bytes, std::size_t length) {
            if (piece == direct) {
                out->Write(bytes, length);
                meter->Advance(length);
                return;
            }
            const auto held = held_.find(piece);
            if (held == held_.end()) return;
            if (offset == 0) held->second.resize(plan_.PieceLength(piece));
            std::memcpy(held->second.data() + offset, bytes, length);
        };
        const unsigned threads = std::min(ThreadsFor(plan_.dataBytes), kStreamRebuildThreads);
        RebuildVerified(
            set_.recovery, set_.base, losses, problems, write, [](std::int64_t) {}, threads, stopOnly_);
    }

    void WriteAsRebuilt(std::int64_t piece, const File& out, ProgressMeter& meter)
    {
        const std::int32_t group = plan_.GroupOf(piece);
        for (std::int32_t row = 0; row < plan_.DataRows(group); ++row) {
            const std::int64_t k = plan_.PieceAt(group, row);
            if (losses_.Piece(k)) continue;
            const auto now = StatPath(Name(k));
            if (!now || FileFingerprint(*now) != seen_[static_cast<std::size_t>(k)])
                throw Refusal(PieceChanged(Name(k), "it was written to or replaced after the set was verified").text);
        }
        try {
            Rebuild(LostInGroupsOf({piece}), {}, {}, piece, &out, &meter);
        } catch (const Refusal&) {
            throw Refusal("The piece rebuilt again as " + Quoted(Name(piece)) +
                          " no longer matches its checksum (was a piece or recovery file changed after the set was "
                          "verified?); part of it had been written to standard output");
        }
    }

    const RecoverableSet& set_;
    const RecoveryPlan& plan_;
    const Losses& losses_;
    const std::vector<std::uint64_t>& seen_;
    ProgressMeter stopOnly_;
    std::map<std::int64_t, std::vector<unsigned char>> held_;
};

}  // namespace

std::optional<Module1::GlueReport> GlueWithRecovery(const ResolvedSet& resolved, const std::string& outputPath,
                                                    const std::string& target, const File& output, ProgressMeter& meter,
                                                    const WhyRecovery& why, const CheckedPieces* known,
                                                    const std::string& untouched, Module1::GlueShortfall* shortfall)
{
    const auto set = FindForGlue(resolved, Quoted(outputPath), StatPath(target), meter, why);
    if (!set) return std::nullopt;

    const RecoveryPlan& plan = set->recovery.record.plan;
    ProgressMeter stopOnly = StopsOnlyOf(meter);
    std::vector<std::string> problems;
    Losses losses = Losses::None(plan);
    // At its full length before anything is written, so that no sound
    // piece goes past the end of the output, over the place of a lost one:
    // a file system that cannot leave a gap there (FAT through FUSE) gets
    // the zeros written first.
    if (output.Status().size < plan.dataBytes) output.Truncate(plan.dataBytes);
    if (StillHolds(known, *set)) {
        RefuseAnotherSplits(*set, known->verdicts, why, untouched, meter);
        losses = LossesOf(set->recovery, known->verdicts, problems);
    } else {
        // Progress counts the pieces checked; rebuilding can only stop. The
        // pieces are hashed whole: header and trailer bytes count as well.
        meter.StartPhase(Phase::Verifying, plan.dataBytes + kPieceOverhead * static_cast<std::uint64_t>(plan.pieces));
        std::vector<PieceVerdict> verdicts;
        losses = CheckPiecesAgainst(set->recovery, set->base, &output, meter, problems, &verdicts);
        RefuseAnotherSplits(*set, verdicts, why, untouched, meter);
    }
    // Its full length before the rebuilding reads it: the places of lost
    // pieces, and zeros left as holes, read as zeros.
    if (output.Status().size != plan.dataBytes) output.Truncate(plan.dataBytes);
    // Rebuilt data arrives on this thread only, so writes never overlap.
    auto write = [&](std::int64_t piece, std::uint64_t offset, const unsigned char* bytes, std::size_t length) {
        output.WriteAt(static_cast<std::uint64_t>(piece) * plan.blockSize + offset, bytes, length);
    };
    meter.StartPhase(Phase::Rebuilding, 0);
    try {
        // The sources are the sound pieces' data, just written to the
        // output: no piece is read twice.
        RebuildVerified(
            set->recovery, set->base, losses, problems, write, [](std::int64_t) {}, ThreadsFor(plan.dataBytes),
            stopOnly, &output);
    } catch (const Refusal& refusal) {
        KeepShortfall(shortfall, *set, losses);
        throw Refusal(std::string(refusal.what()) + "\nso nothing was glued and " + untouched +
                      DescribeWayOn(set->recovery, set->base, losses));
    }
    meter.Finish();
    return Described(*set, losses);
}

std::optional<Module1::GlueReport> StreamWithRecovery(const ResolvedSet& resolved, const File& out,
                                                      ProgressMeter& meter, const WhyRecovery& why,
                                                      const CheckedPieces* known, Module1::GlueShortfall* shortfall)
{
    std::optional<FileStatus> output;
    if (out.OpenedStatus().kind == FileKind::Regular) output = out.OpenedStatus();
    const auto set = FindForGlue(resolved, "standard output", output, meter, why);
    if (!set) return std::nullopt;

    // Verify: every piece hashed, every lost one rebuilt and hashed.
    const RecoveryPlan& plan = set->recovery.record.plan;
    std::vector<std::string> problems;
    std::vector<std::uint64_t> seen;
    Losses losses = Losses::None(plan);
    const std::string untouched = "nothing was written to standard output";
    if (StillHolds(known, *set)) {
        RefuseAnotherSplits(*set, known->verdicts, why, untouched, meter);
        losses = LossesOf(set->recovery, known->verdicts, problems);
        seen = Fingerprints(known->verdicts);
    } else {
        meter.StartPhase(Phase::Verifying, plan.dataBytes + kPieceOverhead * static_cast<std::uint64_t>(plan.pieces));
        std::vector<PieceVerdict> verdicts;
        losses = CheckPiecesAgainst(set->recovery, set->base, nullptr, meter, problems, &verdicts);
        RefuseAnotherSplits(*set, verdicts, why, untouched, meter);
        seen = Fingerprints(verdicts);
    }
    StreamRebuilds rebuilt(*set, losses, seen, meter);
    try {
        rebuilt.CheckAll(problems);
    } catch (const Refusal& refusal) {
        KeepShortfall(shortfall, *set, losses);
        throw Refusal(std::string(refusal.what()) + "\nso nothing was written to standard output" +
                      DescribeWayOn(set->recovery, set->base, losses));
    }

    // Stream: sound pieces read again (and checked to be the files hashed),
    // lost ones from memory.
    PieceSet pieces;
    pieces.base = set->base;
    pieces.firstNumber = set->recovery.record.firstNumber;
    pieces.pieces.resize(static_cast<std::size_t>(plan.pieces));
    for (std::int64_t k = 0; k < plan.pieces; ++k)
        pieces.pieces[static_cast<std::size_t>(k)].size = plan.PieceLength(k);
    meter.StartPhase(Phase::Copying, plan.dataBytes);
    WritePiecesToStream(pieces, &seen, out, meter, &rebuilt);
    meter.Finish();
    return Described(*set, losses);
}

}  // namespace quorvel
