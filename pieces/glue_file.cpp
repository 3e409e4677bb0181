#include "data_mover.h"
#include "failure_handler.h"
#include "file_handle.h"
#include "file_names.h"
#include "module1.h"
#include "piece_format.h"
#include "replacing_file.h"
#include "template_format.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <vector>

namespace quorvel::Module1 {

namespace {

// A piece that has been found and checked. It stays open from the check to
// the copy unless there are too many pieces to hold open at once.
struct CheckedPiece {
    std::string path;
    std::uint32_t size = 0;
    File file;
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

// Names are made as the check goes, so a template that claims thousands of
// pieces costs nothing past the first one missing.
std::vector<CheckedPiece> CheckPieces(const std::string& base, const TemplateHeader& header, bool keepOpen)
{
    std::vector<CheckedPiece> pieces;
    for (std::int64_t k = 0; k < header.PieceCount; ++k) {
        std::string name = PieceName(base, header.FirstNumber + k);
        File file = File::OpenForReading(name);
        const std::uint32_t size = ReadPieceHeader(file).ElementCount;
        if (!keepOpen) file.Close();
        pieces.push_back({std::move(name), size, std::move(file)});
    }
    return pieces;
}

bool IsMissing(const IoError& error) { return error.error() == ENOENT; }

// The pieces are looked for where the split wrote them; a set that travelled
// with its template is found beside the template under the recorded name.
std::vector<CheckedPiece> FindPieces(const TemplateHeader& header, const std::string& templatePath)
{
    const bool keepOpen = static_cast<std::size_t>(header.PieceCount) + 64 <= OpenFileLimit();
    try {
        return CheckPieces(header.SourcePath, header, keepOpen);
    } catch (const IoError& notThere) {
        const std::string besideTemplate = FolderOf(templatePath) + RecordedFileName(header.SourcePath);
        if (!IsMissing(notThere) || besideTemplate == header.SourcePath) throw;
        try {
            return CheckPieces(besideTemplate, header, keepOpen);
        } catch (const IoError& notBeside) {
            if (!IsMissing(notBeside)) throw;
            throw IoError(std::string(notThere.what()) + " (nor is the set beside the template, as " +
                          Quoted(besideTemplate + ".*") + ")");
        }
    }
}

std::uint64_t TotalSize(const std::vector<CheckedPiece>& pieces)
{
    std::uint64_t total = 0;
    for (const auto& piece : pieces) total += piece.size;
    return total;
}

// A piece closed after its check is opened again and must still say the same.
const File& OpenForCopy(CheckedPiece& piece)
{
    if (piece.file.fd() < 0) {
        piece.file = File::OpenForReading(piece.path);
        if (ReadPieceHeader(piece.file).ElementCount != piece.size)
            throw IoError(Quoted(piece.path) + " was changed while the pieces were being glued");
    }
    return piece.file;
}

void Glue(const std::string& templatePath, const std::string& outputPath, const Progress& progress)
{
    const TemplateHeader header = ReadTemplateFile(templatePath);
    auto pieces = FindPieces(header, templatePath);

    ReplacingFile output(OutputTarget(outputPath));
    ProgressMeter meter(progress, TotalSize(pieces),
                        "The glue was stopped before it finished; " + Quoted(outputPath) + " was left as it was");
    DataMover mover;
    std::uint64_t written = 0;
    for (auto& piece : pieces) {
        mover.Copy(OpenForCopy(piece), kPieceHeaderSize, output.file(), written, piece.size, meter);
        written += piece.size;
        piece.file.Close();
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
