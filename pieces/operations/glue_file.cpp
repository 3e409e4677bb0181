#include "base/data_mover.h"
#include "base/progress_meter.h"
#include "base/replacing_file.h"
#include "base/reporting_failure.h"
#include "base/work_sharing.h"
#include "base/write_back.h"
#include "formats/file_names.h"
#include "formats/piece_format.h"
#include "operations.h"
#include "os/file_system.h"
#include "recovery/recovering_glue.h"
#include "set/input_as_output.h"
#include "set/piece_set.h"
#include "set/pieces_to_stream.h"
#include "set/set_checksums.h"
#include "set/set_resolution.h"
#include "set/split_commit.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace quorvel::Module1 {

namespace {

// Where writing to `path` should really go: the target of a link, or the
// path itself. Folders, special files and links to nothing are refused (as
// cp refuses to write through a dangling link): a glue must never replace
// them.
std::string OutputTarget(const std::string& path)
{
    if (path.empty()) throw SystemError("create", path, ENOENT);
    const std::string folderText =
        "Cannot glue into " + Quoted(path) + ": it is a folder; give the name of the file to create";
    if (path.back() == '/') throw Refusal(folderText);
    std::string target = path;
    if (const auto link = LinkStatus(path); link && link->kind == FileKind::Link) {
        int error = 0;
        const auto resolved = ResolvedPath(path, &error);
        if (!resolved) {
            if (error == ENOENT)
                throw Refusal("Cannot glue into " + Quoted(path) +
                              ": it is a symbolic link to a file that does not exist, and a glue does not write "
                              "through such a link; remove the link or give another name");
            throw SystemError("create", path, error);
        }
        target = *resolved;
    }
    if (const auto existing = StatPath(target)) {
        if (existing->kind == FileKind::Folder) throw Refusal(folderText);
        if (existing->kind != FileKind::Regular) throw Refusal(NotARegularFile(path));
    }
    return target;
}

// The files a glue of `set` reads, which its output must be none of: the
// template, the pieces (by the identity they were found with), the
// checksum file, and the recovery files, read or not.
std::vector<ReadFile> FilesRead(const ResolvedSet& resolved, const std::string& templatePath, const PieceSet& set,
                                const std::optional<std::string>& sumsPath)
{
    std::vector<ReadFile> inputs{{"the template", templatePath, std::nullopt}};
    for (std::size_t k = 0; k < set.pieces.size(); ++k)
        inputs.push_back({"the piece", set.Path(k), set.pieces[k].identity});
    if (sumsPath) inputs.push_back({"the set's checksum file", *sumsPath, std::nullopt});
    for (const auto& base : resolved.places)
        for (const auto& name : resolved.RecoveryNamesAt(base).names)
            inputs.push_back({"the set's recovery file", name, std::nullopt});
    return inputs;
}

void RequireRecordedLength(const PieceSet& set, const SetChecksums& sums)
{
    const std::uint64_t written = set.DataBytes();
    if (sums.length && *sums.length != written)
        throw Refusal("The pieces hold " + std::to_string(written) + " data bytes, but " + Quoted(sums.file) +
                      " records " + std::to_string(*sums.length) + ", so nothing was glued");
}

// The failure for pieces that do not match their checksums, each with its
// verdict.
Refusal Damaged(const std::vector<PieceVerdict>& verdicts, const std::string& untouched)
{
    const std::vector<std::size_t> unsound = Unsound(verdicts);
    std::string list;
    for (const auto k : unsound) list += "\n" + verdicts[k].text;
    return Refusal(std::to_string(unsound.size()) + (unsound.size() == 1 ? " piece is" : " pieces are") +
                   " damaged or not of this set, so nothing was glued and " + untouched + ":" + list);
}

// What the checks of `set` against `sums` will have found, for the recovery
// data to take on.
CheckedPieces CheckedAgainst(const PieceSet& set, const SetChecksums& sums)
{
    CheckedPieces checked{set.base, &sums.pieceDigest, {}, {}};
    for (const auto& piece : set.pieces) checked.sizes.push_back(piece.size);
    return checked;
}

// Pieces checked against the checksum file: a piece changed since the set
// was found, or while it was read, fails the glue (what the set is cannot
// be known while it changes); the others that are not sound are why the
// set is not whole, which its recovery data may mend.
std::string Judged(const ResolvedSet& resolved, const std::vector<PieceVerdict>& verdicts, const PieceSet& set,
                   const SetChecksums& sums, const std::string& untouched)
{
    for (const auto& verdict : verdicts)
        if (verdict.fault == PieceFault::Changed) throw Refusal(verdict.text);
    // Never rebuilt into the other split's file by the recovery data that
    // agrees with them.
    if (NoPieceMatches(verdicts))
        throw Refusal(AnotherSplitsSideFiles(sums.file, RecoveryFilesAgreeingWith(resolved, set.base, sums)) +
                      ": nothing was glued and " + untouched + "; " + AnotherSplitsWayOn());
    if (!Unsound(verdicts).empty()) return Damaged(verdicts, untouched).what();
    RequireRecordedLength(set, sums);
    return {};
}

// The pieces of a set without recovery data that keep it from being
// glued, as data: those found unsound where every piece was checked,
// otherwise those not there at all (none, when what is wrong is another
// thing, which the failure's text then says alone).
GlueShortfall Unglued(const ResolvedSet& resolved, const PieceSet* set, const std::vector<PieceVerdict>* verdicts)
{
    GlueShortfall shortfall;
    if (set && verdicts) {
        for (const auto k : Unsound(*verdicts))
            ((*verdicts)[k].fault == PieceFault::Missing ? shortfall.missing : shortfall.damaged)
                .push_back(set->Path(k));
        return shortfall;
    }
    const TemplateHeader header = resolved.Lookup();
    const std::string& base = resolved.MostPiecesPlace();
    for (std::int64_t k = 0; k < header.PieceCount; ++k)
        if (std::string name = PieceName(base, header.FirstNumber + k); !StatPath(name))
            shortfall.missing.push_back(std::move(name));
    return shortfall;
}

// The checksum file of the set in use: beside its pieces, then beside the
// template. A refusal goes on to say that nothing was glued, and how to
// glue without a checksum file that is not the set's own.
const SetChecksums* LoadChecksums(const ResolvedSet& resolved, const std::string& base)
{
    try {
        return resolved.ChecksumsAt(base);
    } catch (const std::runtime_error&) {
        // What is wrong comes first; only then the way on.
        RethrowAdding(", so nothing was glued (if it is not this set's checksum file, move it away from the set to "
                      "glue without verification)");
    }
}

// Copies the pieces' data as they are, in the kernel where it can. Holes
// in a sparse piece stay holes in the output, as cp --sparse=auto leaves
// them; the output is truncated to its full length afterwards.
//
// Pieces go a few MiB of them to a task, on more than one thread for a set
// of many: while one thread copies, another opens (or closes) the next
// pieces, which for small pieces costs about what the copy does. One thread
// writes at a time.
void CopyPieces(PieceSet& set, const File& output, ProgressMeter& meter)
{
    constexpr std::uint64_t kBytesPerTask = 4u << 20;
    const auto count = static_cast<std::int64_t>(set.pieces.size());
    const std::int64_t perTask = static_cast<std::int64_t>(
        std::clamp<std::uint64_t>(kBytesPerTask / std::max<std::uint64_t>(set.pieces.front().size, 1), 1, 256));
    const std::int64_t tasks = (count + perTask - 1) / perTask;
    // Where each task's first piece goes in the output: a few bytes for
    // every several pieces.
    std::vector<std::uint64_t> taskStart(static_cast<std::size_t>(tasks));
    std::uint64_t at = 0;
    for (std::int64_t k = 0; k < count; ++k) {
        if (k % perTask == 0) taskStart[static_cast<std::size_t>(k / perTask)] = at;
        at += set.pieces[static_cast<std::size_t>(k)].size;
    }
    const unsigned threads = ThreadsForFiles(count);
    std::vector<DataMover> movers(threads);
    std::mutex writeLock;
    if (threads > 1)
        for (auto& mover : movers) mover.writeLock = &writeLock;
    ShareWork(tasks, threads, [&](std::int64_t task, unsigned worker) {
        meter.CheckStop();
        std::uint64_t written = taskStart[static_cast<std::size_t>(task)];
        for (std::int64_t k = task * perTask; k < std::min(count, (task + 1) * perTask); ++k) {
            const auto i = static_cast<std::size_t>(k);
            const std::uint32_t size = set.pieces[i].size;
            // A stop is heard before each file is opened; the meter hears
            // of one every few MiB copied besides.
            if (!set.pieces[i].file) meter.CheckStop();
            const File& file = OpenForCopy(set, i);
            movers[worker].CopyKeepingHoles(file, kPieceHeaderSize, output, written, size, meter);
            written += size;
            ReleasePiece(set, i);
        }
    });
}

// The recovering glue finds and opens the set's files itself: the pieces
// held open since they were checked go back first, or a set of many would
// run out of descriptors before its recovery files are open.
void ReleaseAll(PieceSet* set)
{
    if (!set) return;
    for (std::size_t k = 0; k < set->pieces.size(); ++k) ReleasePiece(*set, k);
}

// A set whose checksum file is lost still carries every piece's checksum
// in its recovery data: its pieces are checked against those (and rebuilt
// where one fails) by `glue`, never copied unchecked. Nothing when the set
// has no recovery data either.
std::optional<GlueReport>
CheckedByRecovery(const ResolvedSet& resolved,
                  const std::function<std::optional<GlueReport>(const WhyRecovery& why)>& glue)
{
    if (!resolved.MayHaveRecovery()) return std::nullopt;
    return glue(WhyRecovery::NoChecksumFile());
}

// To a file: written beside it, renamed into place when complete. The
// rename is the point of no return: a stop heard before it leaves the old
// output as it was; once it is done, the glued file stands and is reported.
//
// A set that is not whole (`notWhole` says why; `set` is then what was
// found, if anything) is rebuilt from its recovery data where that
// suffices; `report` then says what was rebuilt.
void GlueIntoFile(const ResolvedSet& resolved, PieceSet* set, const SetChecksums* sums, std::string notWhole,
                  const std::string& outputPath, const std::string& target, ProgressMeter& meter,
                  const GlueOptions& options, const std::string& untouched, Module1::GlueReport& report)
{
    ReplacingFile output(target, [&] { meter.CheckStop(); });
    std::optional<CheckedPieces> checked;
    try {
        if (notWhole.empty()) {
            // At its full length from the start, so that no piece is written
            // past the output's end: a file system that cannot leave a gap
            // there (FAT through FUSE) gets zeros first; any other, a hole.
            output.file().Truncate(set->DataBytes());
            const std::uint64_t hashedExtra = sums ? kPieceOverhead * set->pieces.size() : 0;
            meter.StartPhase(Phase::Copying, set->DataBytes() + hashedExtra);
            if (sums) {
                checked = CheckedAgainst(*set, *sums);
                checked->verdicts = CheckAgainstChecksums(*set, *sums, meter, &output.file());
                notWhole = Judged(resolved, checked->verdicts, *set, *sums, untouched);
            } else if (const auto recovered = CheckedByRecovery(resolved, [&](const WhyRecovery& why) {
                           ReleaseAll(set);
                           return GlueWithRecovery(resolved, outputPath, target, output.file(), meter, why, nullptr,
                                                   untouched);
                       })) {
                report = *recovered;
            } else {
                CopyPieces(*set, output.file(), meter);
            }
            // Holes at the end were never written.
            output.file().Truncate(set->DataBytes());
            meter.Finish();
        }
        if (!notWhole.empty()) {
            ReleaseAll(set);
            // What the checksums found is not looked for again where the
            // sound pieces' data stands in the output at its places.
            const auto rebuilt =
                GlueWithRecovery(resolved, outputPath, target, output.file(), meter, WhyRecovery::NotWhole(notWhole),
                                 checked ? &*checked : nullptr, untouched, &report.shortfall);
            if (!rebuilt) {
                report.shortfall = Unglued(resolved, set, checked ? &checked->verdicts : nullptr);
                throw Refusal(notWhole);
            }
            report = *rebuilt;
        }
        if (options.syncToDisk) {
            // The data is written out where it can be counted; the flush
            // in the commit then finds only the metadata and the device's
            // cache left.
            const std::uint64_t size = output.file().Status().size;
            meter.StartPhase(Phase::Flushing, size);
            WaitWritebackCounted(output.file(), size, meter);
        }
        output.Commit(options.syncToDisk, [&] { meter.CheckStop(); });
        if (options.syncToDisk) meter.FinishDone();
    } catch (...) {
        if (output.Renamed())
            RethrowAdding("; " + Quoted(outputPath) + " holds the glued data, but may not survive a power cut");
        RethrowAdding(output.Discard());
    }
}

// To a stream: nothing can be taken back, so the whole set is verified
// first, then streamed with every piece checked again on the way: its
// header, and that it is the very file verified, unwritten since (hashing
// it all again would double the cost of the glue). A set that is not whole
// (`notWhole` says why) is rebuilt in memory from its recovery data where
// that suffices, before anything is written; `report` then says what was
// rebuilt.
void GlueIntoStream(const ResolvedSet& resolved, PieceSet* set, const SetChecksums* sums, std::string notWhole,
                    const File& out, ProgressMeter& meter, const std::string& untouched, Module1::GlueReport& report)
{
    if (notWhole.empty() && !sums)
        if (const auto recovered = CheckedByRecovery(resolved, [&](const WhyRecovery& why) {
                ReleaseAll(set);
                return StreamWithRecovery(resolved, out, meter, why, nullptr);
            })) {
            report = *recovered;
            return;
        }
    std::optional<CheckedPieces> checked;
    if (notWhole.empty() && sums) {
        meter.StartPhase(Phase::Verifying, set->DataBytes() + kPieceOverhead * set->pieces.size());
        checked = CheckedAgainst(*set, *sums);
        checked->verdicts = CheckAgainstChecksums(*set, *sums, meter);
        notWhole = Judged(resolved, checked->verdicts, *set, *sums, untouched);
    }
    if (!notWhole.empty()) {
        ReleaseAll(set);
        const auto rebuilt = StreamWithRecovery(resolved, out, meter, WhyRecovery::NotWhole(notWhole),
                                                checked ? &*checked : nullptr, &report.shortfall);
        if (!rebuilt) {
            report.shortfall = Unglued(resolved, set, checked ? &checked->verdicts : nullptr);
            throw Refusal(notWhole);
        }
        report = *rebuilt;
        return;
    }
    meter.StartPhase(Phase::Copying, set->DataBytes());
    const std::vector<std::uint64_t> verified =
        checked ? Fingerprints(checked->verdicts) : std::vector<std::uint64_t>{};
    WritePiecesToStream(*set, checked ? &verified : nullptr, out, meter);
    meter.Finish();
}

void GlueSettled(const std::string& namedPath, const std::string& outputPath, const GlueOptions& options,
                 ProgressMeter& meter, const std::string& untouched, SettledFolder& settled,
                 Module1::GlueReport& report);

void Glue(const std::string& namedPath, const std::string& outputPath, const Progress& progress,
          const GlueOptions& options, Module1::GlueReport& report)
{
    const bool toStream = options.outputDescriptor >= 0;
    const std::string outputName = toStream ? std::string("standard output") : Quoted(outputPath);
    // Said of the output when the glue does not finish: a glue creates its
    // output only as it finishes, so one that was not there is not created.
    int missing = 0;
    const bool outputThere = toStream || StatPath(outputPath, &missing) || missing != ENOENT;
    const std::string untouched = toStream      ? "nothing was written to standard output"
                                  : outputThere ? outputName + " was left as it was"
                                                : outputName + " was not created";
    ProgressMeter meter(progress, 0, "The glue was stopped before it finished; " + untouched, Phase::ReadingHeaders);
    if (toStream)
        meter.SetStopMessageOnceCopied(
            "The glue was stopped before it finished; part of the file had been written to standard output");

    // Killed splits in the folder settled first, and no split commits there
    // while the set is read: what is glued is one split's set.
    SettledFolder settled(FolderOf(namedPath), [&meter] { meter.CheckStop(); });
    try {
        GlueSettled(namedPath, outputPath, options, meter, untouched, settled, report);
    } catch (...) {
        RethrowAdding(settled.Notes().empty() ? std::string() : "; " + JoinNotes(settled.Notes(), ""));
    }
    report.note = JoinNotes(settled.Notes(), report.note);
}

void GlueSettled(const std::string& namedPath, const std::string& outputPath, const GlueOptions& options,
                 ProgressMeter& meter, const std::string& untouched, SettledFolder& settled,
                 Module1::GlueReport& report)
{
    const bool toStream = options.outputDescriptor >= 0;
    const std::string outputName = toStream ? std::string("standard output") : Quoted(outputPath);
    // Find the set: every piece present and of sound structure, their data
    // adding up to what the template records.
    // A set that is not whole may still be rebuilt from its recovery data.
    const ResolvedSet resolved = ResolveSet(namedPath, meter);
    const TemplateHeader header = resolved.Lookup();
    const std::string templatePath = resolved.LookupPath();
    File stream;
    std::string target;
    if (toStream) {
        stream = File::Duplicate(options.outputDescriptor, "standard output");
    } else {
        target = OutputTarget(outputPath);
        RequireNameWithinLimits(target);
    }
    std::string notWhole;
    std::optional<PieceSet> set;
    std::optional<std::string> sumsPath;
    const SetChecksums* sums = nullptr;
    try {
        set = resolved.FindPieces(meter);
        meter.CheckStop();
        if (const auto problem = RecordedLengthProblem(set->DataBytes(), header, namedPath))
            throw Refusal(*problem + "; nothing was glued and " + untouched);
        // Load its checksums, and make sure the output is none of the inputs
        // (the recovering glue checks its own).
        sumsPath = resolved.ChecksumPathAt(set->base);
        meter.CheckStop();
        // A damaged checksum file checks nothing; the recovery data does.
        if (!resolved.checksumFileDamaged) sums = LoadChecksums(resolved, set->base);
    } catch (const std::runtime_error& error) {
        notWhole = error.what();
    }
    if (!notWhole.empty() && !resolved.MayHaveRecovery()) {
        report.shortfall = Unglued(resolved, nullptr, nullptr);
        // Words past the pieces say what was done already; those of the
        // first piece not found say only what is wrong with it.
        if (set) throw Refusal(notWhole);
        throw Refusal(notWhole + ", so nothing was glued and " + untouched +
                      "; with no recovery data to rebuild pieces from, find a sound copy of each one lost or damaged "
                      "(verify lists every one), put them beside the others and glue again");
    }
    if (set) {
        std::optional<FileStatus> output;
        if (toStream && stream.OpenedStatus().kind == FileKind::Regular) output = stream.OpenedStatus();
        if (!toStream) output = StatPath(target);
        RefuseInputAsOutput(outputName, output, FilesRead(resolved, namedPath, *set, sumsPath));
    }

    // Verify, write, commit.
    if (toStream) {
        GlueIntoStream(resolved, set ? &*set : nullptr, sums, notWhole, stream, meter, untouched, report);
        // Everything is read and written: the close is the stream's end.
        settled.Release();
        meter.CheckStop();
        stream.Close();
    } else {
        GlueIntoFile(resolved, set ? &*set : nullptr, sums, notWhole, outputPath, target, meter, options, untouched,
                     report);
    }
}

}  // namespace

bool GlueFile(const std::string& TemplatePath, const std::string& OutputPath, std::string& FailureText,
              const Progress& progress, const GlueOptions& options)
{
    std::string note;
    return GlueFile(TemplatePath, OutputPath, FailureText, progress, options, note);
}

bool GlueFile(const std::string& TemplatePath, const std::string& OutputPath, std::string& FailureText,
              const Progress& progress, const GlueOptions& options, std::string& SuccessNote)
{
    GlueReport report;
    const bool done = GlueFile(TemplatePath, OutputPath, FailureText, progress, options, report);
    if (done) SuccessNote = report.note;
    return done;
}

bool GlueFile(const std::string& TemplatePath, const std::string& OutputPath, std::string& FailureText,
              const Progress& progress, const GlueOptions& options, GlueReport& report)
{
    return ReportingFailure(FailureText, [&] { Glue(TemplatePath, OutputPath, progress, options, report); });
}

}  // namespace quorvel::Module1
