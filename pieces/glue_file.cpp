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
// path itself. Folders and special files are refused: a glue must never
// replace them.
std::string OutputTarget(const std::string& path)
{
    if (path.empty()) throw SystemError("create", path, ENOENT);
    if (path.back() == '/')
        throw Refusal("Cannot create " + Quoted(path) + ": it names a folder; give the name of the file to create");
    std::string target = path;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    if (const auto existing = StatPath(target)) {
        if (S_ISDIR(existing->st_mode)) throw SystemError("create", path, EISDIR);
        if (!S_ISREG(existing->st_mode)) throw Refusal(Quoted(path) + " is not a regular file");
    }
    return target;
}

// The checksum file of the set in use: beside its pieces, then beside the
// template.
std::optional<SetChecksums> ChecksumsFor(const std::string& base, const TemplateHeader& header,
                                         const std::string& templatePath)
{
    const auto path = FindChecksumFile(base, header, templatePath);
    if (!path) return std::nullopt;
    return LoadSetChecksums(*path, base, header);
}

// Copies the pieces' data as they are, in the kernel where it can.
void CopyPieces(PieceSet& set, const File& output, ProgressMeter& meter)
{
    DataMover mover;
    std::uint64_t written = 0;
    for (auto& piece : set.pieces) {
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
          const GlueOptions& options)
{
    const TemplateHeader header = ReadSetDescription(templatePath);
    const std::string target = OutputTarget(outputPath);
    RequireNameWithinLimits(target);
    // A set that is not whole may still be rebuilt from its recovery data.
    std::string notWhole;
    std::optional<PieceSet> set;
    std::optional<SetChecksums> sums;
    try {
        set = FindPieceSet(header, templatePath, PreferBesideTemplate);
        sums = ChecksumsFor(set->base, header, templatePath);
    } catch (const std::runtime_error& error) {
        notWhole = error.what();
    }

    if (!notWhole.empty() && !MayHaveRecovery(header, templatePath)) throw Refusal(notWhole);

    ReplacingFile output(target);
    try {
        const std::string stopped =
            "The glue was stopped before it finished; " + Quoted(outputPath) + " was left as it was";
        if (notWhole.empty()) {
            const std::uint64_t hashedExtra = sums ? kPieceOverhead * set->pieces.size() : 0;
            ProgressMeter meter(progress, set->DataBytes() + hashedExtra, stopped);
            if (sums)
                notWhole = CopyPiecesVerifying(*set, *sums, output.file(), meter, outputPath);
            else
                CopyPieces(*set, output.file(), meter);
            meter.Finish();
        }
        if (!notWhole.empty()) {
            const auto rebuilt = GlueWithRecovery(header, templatePath, output.file(), progress, stopped, notWhole);
            if (!rebuilt) throw Refusal(notWhole);
            if (options.report) *options.report = *rebuilt;
        }
        output.Commit(options.syncToDisk);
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
    return ReportingFailure(FailureText, [&] { Glue(TemplatePath, OutputPath, progress, options); });
}

}  // namespace quorvel::Module1
