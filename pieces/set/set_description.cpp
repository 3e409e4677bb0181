#include "set/set_description.h"

#include "formats/checksum_file.h"
#include "formats/file_names.h"
#include "formats/piece_format.h"
#include "formats/recovery_format.h"
#include "os/errors.h"
#include "os/file_system.h"
#include "set/piece_set.h"
#include "set/recovery_names.h"
#include "set/set_checksums.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>

namespace quorvel {

namespace {

// The set a checksum file lists: its pieces are "<name>.<number>" with
// consecutive numbers, <name> being the checksum file's name without
// ".sha256"; the recorded path is taken to be that of the pieces.
TemplateHeader FromChecksumList(const std::string& path, const std::string& base)
{
    const ChecksumList list = ParseChecksumFile(ReadChecksumFileText(path), path);
    std::set<std::int64_t> numbers;
    for (const auto& entry : list.entries)
        if (const auto number = PieceNumberOf(entry.name, FileNameOf(base))) numbers.insert(*number);
    if (numbers.empty()) throw Refusal(Quoted(path) + " lists no pieces of " + Quoted(base));
    const std::int64_t firstNumber = *numbers.begin();
    const auto count = static_cast<std::int64_t>(numbers.size());
    if (*numbers.rbegin() - firstNumber + 1 != count || !PieceNumbersFit(firstNumber, count))
        throw Refusal(Quoted(path) + " does not list one run of pieces of " + Quoted(base));
    if (!list.length) throw Refusal(Quoted(path) + " does not record the split file's length");
    TemplateHeader header;
    header.SourceLength = static_cast<std::int32_t>(static_cast<std::uint32_t>(*list.length));
    header.SourcePath = base;
    header.PieceCount = static_cast<std::int16_t>(count);
    header.FirstNumber = static_cast<std::int32_t>(firstNumber);
    return header;
}

bool NamedAsTemplate(const std::string& path) { return SideFileNamed(path).kind == SideFileName::Kind::Template; }

// A piece named where its set's template belongs: its name is a piece's
// and its bytes are exactly a piece's. (A short piece may even read as a
// template, of a set that is nowhere.)
std::optional<std::string> PieceNamedAsTemplate(const std::string& path, const File& file)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.size() - dot - 1 < 3 || NamedAsTemplate(path) ||
        !std::all_of(path.begin() + static_cast<std::ptrdiff_t>(dot) + 1, path.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    try {
        const PieceHeader header = ReadPieceHeader(file);
        if (file.OpenedStatus().size != kPieceOverhead + header.ElementCount) return std::nullopt;
    } catch (const std::runtime_error&) {
        return std::nullopt;  // not a piece after all
    }
    return Quoted(path) + " is a piece of a set, not its template: choose " + Quoted(TemplateName(path.substr(0, dot)));
}

// What a file named as a template that does not read as one is said to be:
// a file of no set, unless its name says it is a damaged template, whose
// own failure then says how.
std::optional<std::string> NoSetFile(const std::string& path)
{
    if (NamedAsTemplate(path)) return std::nullopt;
    std::string said = Quoted(path) + " is not a Quorvel template, checksum file or recovery file";
    if (StatPath(TemplateName(path))) said += ": choose " + Quoted(TemplateName(path)) + ", its set's template";
    return said;
}

}  // namespace

namespace {

TemplateHeader ReadStandIn(const std::string& path, std::optional<RecoveryHeader>* pathRecovery)
{
    if (const SideFileName named = SideFileNamed(path); named.kind == SideFileName::Kind::Checksums) {
        const std::string& base = named.splitFile;
        // The file named is there, as a template or recovery file named
        // must be: "x.SHA256" is not "x.sha256" where names in another case
        // are other files.
        File::OpenForReading(path);
        if (StatPath(TemplateName(base))) {
            try {
                return ReadTemplateFile(TemplateName(base));
            } catch (const std::runtime_error&) {
                // A damaged template: the recovery files or the list still tell.
            }
        }
        for (const auto& name : FindRecoveryNames(base).names) {
            try {
                File file = File::OpenForReading(name);
                return CheckedTemplate(TemplateFromRecovery(ReadRecoveryHeader(file)), name);
            } catch (const std::runtime_error&) {
            }
        }
        return CheckedTemplate(FromChecksumList(path, base), path);
    }
    // One open, as for a template alone: a recovery file is told by its
    // first bytes.
    File file = File::OpenForReading(path);
    if (StartsAsRecoveryFile(file)) {
        RecoveryHeader header = ReadRecoveryHeader(file);
        TemplateHeader described = CheckedTemplate(TemplateFromRecovery(header), path);
        if (pathRecovery) *pathRecovery = std::move(header);
        return described;
    }
    if (const auto said = PieceNamedAsTemplate(path, file)) throw Refusal(*said);
    try {
        TemplateHeader header = ReadTemplate(file);
        return CheckedTemplate(std::move(header), path);
    } catch (const Refusal&) {
        if (const auto said = NoSetFile(path)) throw Refusal(*said);
        throw;
    }
}

}  // namespace

TemplateHeader ReadSetDescription(const std::string& path, std::optional<RecoveryHeader>* pathRecovery)
{
    return ReadStandIn(path, pathRecovery);
}

TemplateHeader ReadSetDescriptionToRepair(const std::string& path, std::optional<RecoveryHeader>* pathRecovery)
{
    try {
        return ReadStandIn(path, pathRecovery);
    } catch (const std::runtime_error&) {
        const SideFileName named = SideFileNamed(path);
        if (named.kind != SideFileName::Kind::Template) throw;
        const std::string standIn = ChecksumName(named.splitFile);
        try {
            return ReadStandIn(standIn, nullptr);
        } catch (const std::runtime_error&) {
        }
        throw;
    }
}

std::string BaseWithMostPieces(const TemplateHeader& header, const std::vector<std::string>& places,
                               const std::function<void()>& beforeEachPlace)
{
    std::string best;
    std::int64_t bestCount = -1;
    for (const auto& base : places) {
        if (beforeEachPlace) beforeEachPlace();
        std::int64_t present = 0;
        for (std::int64_t k = 0; k < header.PieceCount; ++k)
            if (StatPath(PieceName(base, header.FirstNumber + k))) ++present;
        if (present > bestCount) {
            best = base;
            bestCount = present;
        }
    }
    return best;
}

}  // namespace quorvel
