#include "data_mover.h"
#include "failure_handler.h"
#include "file_handle.h"
#include "file_names.h"
#include "module1.h"
#include "piece_format.h"
#include "replacing_file.h"
#include "template_format.h"

#include <cstdint>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace quorvel::Module1 {

namespace {

struct CheckedPiece {
    std::string path;
    std::uint32_t size = 0;
};

TemplateHeader ReadTemplateFile(const std::string& templatePath)
{
    File file = File::OpenForReading(templatePath);
    TemplateHeader header = ReadTemplate(file);
    file.Close();
    if (header.PieceCount < 1)
        throw IoError(Quoted(templatePath) + " records no pieces (its piece count is " +
                      std::to_string(header.PieceCount) + ")");
    const std::int64_t last = std::int64_t{header.FirstNumber} + header.PieceCount - 1;
    if (header.FirstNumber < 0 || last > std::numeric_limits<std::int32_t>::max())
        throw IoError(Quoted(templatePath) + " is damaged: its piece numbers (from " +
                      std::to_string(header.FirstNumber) + ") are out of range");
    return header;
}

std::vector<std::string> PieceNames(const std::string& base, const TemplateHeader& header)
{
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(header.PieceCount));
    for (std::int64_t k = 0; k < header.PieceCount; ++k) names.push_back(PieceName(base, header.FirstNumber + k));
    return names;
}

const std::string* FirstMissing(const std::vector<std::string>& names)
{
    for (const auto& name : names)
        if (!StatPath(name)) return &name;
    return nullptr;
}

// The pieces are looked for where the split wrote them; a set that travelled
// with its template is found beside the template under the recorded name.
std::vector<std::string> LocatePieces(const TemplateHeader& header, const std::string& templatePath)
{
    auto recorded = PieceNames(header.SourcePath, header);
    const std::string* missing = FirstMissing(recorded);
    if (!missing) return recorded;

    const std::string besideTemplate = FolderOf(templatePath) + RecordedFileName(header.SourcePath);
    if (besideTemplate == header.SourcePath) throw IoError("find piece", *missing, ENOENT);
    auto moved = PieceNames(besideTemplate, header);
    if (!FirstMissing(moved)) return moved;
    throw IoError("Cannot find piece " + Quoted(*missing) + " (nor the set beside the template, " +
                  Quoted(besideTemplate + ".*") + "): " + std::strerror(ENOENT));
}

std::vector<CheckedPiece> CheckPieces(const std::vector<std::string>& names, std::uint64_t& total)
{
    std::vector<CheckedPiece> pieces;
    pieces.reserve(names.size());
    total = 0;
    for (const auto& name : names) {
        File file = File::OpenForReading(name);
        const PieceHeader header = ReadPieceHeader(file);
        file.Close();
        pieces.push_back({name, header.ElementCount});
        total += header.ElementCount;
    }
    return pieces;
}

void Glue(const std::string& templatePath, const std::string& outputPath, const Progress& progress)
{
    const TemplateHeader header = ReadTemplateFile(templatePath);
    std::uint64_t total = 0;
    const auto pieces = CheckPieces(LocatePieces(header, templatePath), total);

    ReplacingFile output(OutputTarget(outputPath));
    ProgressMeter meter(progress, total,
                        "The glue was stopped before it finished; " + Quoted(outputPath) + " was left as it was");
    DataMover mover;
    std::uint64_t written = 0;
    for (const auto& piece : pieces) {
        File file = File::OpenForReading(piece.path);
        if (ReadPieceHeader(file).ElementCount != piece.size)
            throw IoError(Quoted(piece.path) + " was changed while the pieces were being glued");
        file.AdviseSequential();
        mover.Copy(file, kPieceHeaderSize, output.file(), written, piece.size, meter);
        written += piece.size;
        file.Close();
    }
    meter.Finish();
    output.Commit();
}

}  // namespace

bool GlueFile(const std::string& TemplatePath, const std::string& OutputPath, std::string& FailureText,
              const Progress& progress)
{
    return ReportingFailure(FailureText, [&] { Glue(TemplatePath, OutputPath, progress); });
}

}  // namespace quorvel::Module1
