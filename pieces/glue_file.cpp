#include "data_mover.h"
#include "file_names.h"
#include "file_system.h"
#include "module1.h"
#include "piece_format.h"
#include "piece_set.h"
#include "progress_meter.h"
#include "recovery/recovering_glue.h"
#include "recovery/set_description.h"
#include "replacing_file.h"
#include "reporting_failure.h"
#include "set_checksums.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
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
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real) {
            if (errno == ENOENT)
                throw Refusal("Cannot glue into " + Quoted(path) +
                              ": it is a symbolic link to a file that does not exist, and a glue does not write "
                              "through such a link; remove the link or give another name");
            throw SystemError("create", path, errno);
        }
        target = real;
        std::free(real);
    }
    if (const auto existing = StatPath(target)) {
        if (S_ISDIR(existing->st_mode)) throw Refusal(folderText);
        if (!S_ISREG(existing->st_mode)) throw Refusal(Quoted(path) + " is not a regular file");
    }
    return target;
}

// A glue reads the template, the pieces and the checksum file; writing its
// output over any of them would destroy what it reads (or what the user
// keeps), so, as cat refuses "input file is output file", the glue refuses
// before anything is written. Files are compared by device and inode, so
// links (soft or hard) are seen through.
void RefuseInputAsOutput(const std::string& outputPath, const std::string& target, const std::string& templatePath,
                         const PieceSet& set, const std::optional<std::string>& sumsPath)
{
    const auto output = StatPath(target);
    if (!output) return;
    auto refuse = [&](const std::string& what, const std::string& path) {
        throw Refusal("Cannot glue into " + Quoted(outputPath) + ": it is " + what + " " + Quoted(path) +
                      ", which the glue reads (the input file is the output file); nothing was written");
    };
    if (const auto tem = StatPath(templatePath); tem && SameFile(*tem, *output)) refuse("the template", templatePath);
    for (const auto& piece : set.pieces)
        if (SameFile(piece.file.OpenedStatus(), *output)) refuse("the piece", piece.path);
    if (sumsPath)
        if (const auto sums = StatPath(*sumsPath); sums && SameFile(*sums, *output))
            refuse("the set's checksum file", *sumsPath);
}

// The checksum file of the set in use: beside its pieces, then beside the
// template.
std::optional<SetChecksums> LoadChecksums(const std::optional<std::string>& path, const std::string& base,
                                          const TemplateHeader& header)
{
    if (!path) return std::nullopt;
    return LoadSetChecksums(*path, base, header);
}

// Copies the pieces' data as they are, in the kernel where it can.
void CopyPieces(PieceSet& set, const File& output, ProgressMeter& meter)
{
    DataMover mover;
    std::uint64_t written = 0;
    for (auto& piece : set.pieces) {
        meter.CheckStop();
        mover.Copy(OpenForCopy(piece), kPieceHeaderSize, output, written, piece.size, meter);
        written += piece.size;
        piece.file.Close();
    }
}

// Copies the pieces' data while checking each piece against the set's
// checksum file. Returns why the set is not whole (every damaged piece
// named), or "" when every piece matched.
std::string CopyPiecesVerifying(PieceSet& set, const SetChecksums& sums, const File& output, ProgressMeter& meter,
                                const std::string& outputPath)
{
    const std::vector<std::size_t> mismatched = MismatchedPieces(set, sums, meter, &output);
    if (!mismatched.empty())
        return std::to_string(mismatched.size()) + (mismatched.size() == 1 ? " piece is" : " pieces are") +
               " damaged or not of this set, so nothing was glued and " + Quoted(outputPath) +
               " was left as it was:" + ListMismatches(set, sums, mismatched);
    const std::uint64_t written = set.DataBytes();
    if (sums.length && *sums.length != written)
        return "The pieces hold " + std::to_string(written) + " data bytes, but " + Quoted(sums.file) + " records " +
               std::to_string(*sums.length) + ", so nothing was glued";
    return {};
}

void Glue(const std::string& templatePath, const std::string& outputPath, const Progress& progress,
          const GlueOptions& options, std::string& note)
{
    const std::string untouched = Quoted(outputPath) + " was left as it was";
    ProgressMeter meter(progress, 0, "The glue was stopped before it finished; " + untouched, Phase::ReadingHeaders);

    // Find the set: every piece present and of sound structure, their data
    // adding up to what the template records, and load its checksums. A set
    // that is not whole may still be rebuilt from its recovery data.
    const TemplateHeader header = ReadSetDescription(templatePath);
    const std::string target = OutputTarget(outputPath);
    RequireNameWithinLimits(target);
    std::string notWhole;
    std::optional<PieceSet> set;
    std::optional<std::string> sumsPath;
    std::optional<SetChecksums> sums;
    try {
        set = FindPieceSet(header, templatePath, PreferBesideTemplate, meter);
        meter.CheckStop();
        if (const auto problem = RecordedLengthProblem(set->DataBytes(), header, templatePath))
            throw Refusal(*problem + "; nothing was glued and " + untouched);
        sumsPath = FindChecksumFile(set->base, header, templatePath);
        meter.CheckStop();
        sums = LoadChecksums(sumsPath, set->base, header);
    } catch (const Stopped&) {
        throw;
    } catch (const std::runtime_error& error) {
        notWhole = error.what();
    }
    if (!notWhole.empty() && !MayHaveRecovery(header, templatePath)) throw Refusal(notWhole);
    // The output must be none of the inputs (the recovering glue checks its own).
    if (set) RefuseInputAsOutput(outputPath, target, templatePath, *set, sumsPath);

    // Verify and write, then commit: the rename is the point of no return.
    // A stop heard before it leaves the old output as it was; once it is
    // done, the glued file stands and is reported.
    ReplacingFile output(target, [&] { meter.CheckStop(); });
    try {
        if (notWhole.empty()) {
            const std::uint64_t hashedExtra = sums ? kPieceOverhead * set->pieces.size() : 0;
            meter.StartPhase(Phase::Copying, set->DataBytes() + hashedExtra);
            if (sums)
                notWhole = CopyPiecesVerifying(*set, *sums, output.file(), meter, outputPath);
            else
                CopyPieces(*set, output.file(), meter);
            meter.Finish();
        }
        if (!notWhole.empty()) {
            const auto rebuilt =
                GlueWithRecovery(header, templatePath, outputPath, target, output.file(), meter, notWhole);
            if (!rebuilt) throw Refusal(notWhole);
            note = *rebuilt;
        }
        if (options.syncToDisk)
            meter.StartPhase(Phase::Flushing, static_cast<std::uint64_t>(output.file().Status().st_size));
        output.Commit(options.syncToDisk, [&] { meter.CheckStop(); });
    } catch (...) {
        if (output.Renamed())
            RethrowAdding("; " + Quoted(outputPath) + " holds the glued data, but may not survive a power cut");
        RethrowAdding(output.Discard());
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
    return ReportingFailure(FailureText, [&] { Glue(TemplatePath, OutputPath, progress, options, SuccessNote); });
}

}  // namespace quorvel::Module1
