#include "set_checksums.h"

#include "checksum_file.h"
#include "errors.h"
#include "file_names.h"
#include "hashing_copy.h"
#include "piece_format.h"
#include "recovery/set_recovery.h"
#include "work_sharing.h"

#include <mutex>
#include <unordered_map>

namespace quorvel {

namespace {

// A set of 32,767 pieces with the longest names needs about 11 MB.
constexpr std::size_t kLargestChecksumFile = 32u << 20;

std::string ReadWholeFile(const std::string& path)
{
    File file = File::OpenForReading(path);
    const auto size = static_cast<std::uint64_t>(file.OpenedStatus().st_size);
    if (size > kLargestChecksumFile)
        throw Refusal(Quoted(path) + " is too large (" + std::to_string(size) + " bytes) to be a checksum file");
    std::string text(static_cast<std::size_t>(size), '\0');
    text.resize(file.ReadAt(0, text.data(), text.size()));
    file.Close();
    return text;
}

}  // namespace

std::string SetChecksums::Where(std::size_t piece) const
{
    return "line " + std::to_string(pieceLine[piece]) + " of " + Quoted(file);
}

SetChecksums LoadSetChecksums(const std::string& path, const std::string& base, const TemplateHeader& header)
{
    // What is wrong comes first; only then the way on, and only for a file
    // that is not this set's own.
    const std::string howToGoOn =
        "; the pieces cannot be checked against it, so nothing was glued (if it is not this set's checksum file, "
        "move it away from the set to glue without verification)";
    ChecksumList list;
    try {
        list = ParseChecksumFile(ReadWholeFile(path), path);
    } catch (const std::runtime_error& error) {
        throw Refusal(error.what() + howToGoOn);
    }

    std::unordered_map<std::string, const ChecksumEntry*> byName;
    for (const auto& entry : list.entries) byName.emplace(entry.name, &entry);
    const std::string stale = Quoted(path) + " does not belong to this set (it is stale, or from another split): ";

    SetChecksums sums;
    sums.file = path;
    sums.length = list.length;
    const auto count = static_cast<std::size_t>(header.PieceCount);
    sums.pieceHex.reserve(count);
    sums.pieceLine.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::string name = FileNameOf(PieceName(base, header.FirstNumber + static_cast<std::int64_t>(k)));
        const auto found = byName.find(name);
        if (found == byName.end()) throw Refusal(stale + "it has no line for " + Quoted(name) + howToGoOn);
        sums.pieceHex.push_back(found->second->hex);
        sums.pieceLine.push_back(found->second->line);
        byName.erase(found);
    }
    const auto source = byName.find(FileNameOf(base));
    if (source == byName.end()) throw Refusal(stale + "it has no line for " + Quoted(FileNameOf(base)) + howToGoOn);
    sums.sourceHex = source->second->hex;
    byName.erase(source);
    // The set's recovery files check themselves.
    for (auto it = byName.begin(); it != byName.end();)
        it = IsRecoveryNameOf(it->first, FileNameOf(base)) ? byName.erase(it) : std::next(it);
    if (!byName.empty()) {
        const ChecksumEntry* first = byName.begin()->second;
        for (const auto& [name, entry] : byName)
            if (entry->line < first->line) first = entry;
        throw Refusal(stale + "line " + std::to_string(first->line) + " names " + Quoted(first->name) +
                      ", which the template does not" + howToGoOn);
    }
    return sums;
}

std::vector<std::size_t> MismatchedPieces(PieceSet& set, const SetChecksums& expected, ProgressMeter& meter,
                                          const File* output)
{
    std::vector<std::uint64_t> offsets;
    std::uint64_t bytes = 0;
    for (const auto& piece : set.pieces) {
        offsets.push_back(bytes);
        bytes += piece.size;
    }
    const unsigned threads = ThreadsFor(bytes);
    std::vector<HashingCopy> hashers(threads);
    std::mutex writeLock;
    for (auto& hasher : hashers) hasher.writeLock = &writeLock;
    std::vector<char> bad(set.pieces.size(), 0);
    ShareWork(static_cast<std::int64_t>(set.pieces.size()), threads, [&](std::int64_t k, unsigned worker) {
        meter.CheckStop();
        const auto i = static_cast<std::size_t>(k);
        FoundPiece& piece = set.pieces[i];
        const File& file = OpenForCopy(piece);
        const auto size = static_cast<std::uint64_t>(file.Status().st_size);
        // The digest covers the whole piece file; only its data is written.
        // The header is read once, hashed, and decoded from those very
        // bytes: a header changed since the set was checked would otherwise
        // place data the digest never covered.
        HashingCopy& hasher = hashers[worker];
        PieceHeaderBytes headerBytes{};
        if (file.ReadAt(0, headerBytes.data(), headerBytes.size()) != headerBytes.size())
            throw Refusal(Quoted(piece.path) + " was changed while the pieces were being glued: it is now too short "
                                               "to hold a piece header");
        hasher.hasher.Update(headerBytes.data(), headerBytes.size());
        meter.Advance(headerBytes.size());
        const std::uint32_t count = DecodePieceHeader(headerBytes).ElementCount;
        if (count != piece.size) {
            hasher.hasher.Final();
            throw Refusal(Quoted(piece.path) + " was changed while the pieces were being glued: its header now gives " +
                          std::to_string(count) + " data bytes, where it gave " + std::to_string(piece.size));
        }
        const std::uint64_t dataEnd = kPieceHeaderSize + std::uint64_t{piece.size};
        hasher.Copy(file, kPieceHeaderSize, piece.size, output, offsets[i], meter);
        hasher.Copy(file, dataEnd, size > dataEnd ? size - dataEnd : 0, nullptr, 0, meter);
        bad[i] = ToHex(hasher.hasher.Final()) != expected.pieceHex[i];
        piece.file.Close();
    });
    std::vector<std::size_t> mismatched;
    for (std::size_t i = 0; i < bad.size(); ++i)
        if (bad[i]) mismatched.push_back(i);
    return mismatched;
}

std::string ListMismatches(const PieceSet& set, const SetChecksums& expected, const std::vector<std::size_t>& bad)
{
    std::string list;
    for (std::size_t i = 0; i < bad.size(); ++i) {
        list += "\n";
        list += Quoted(set.pieces[bad[i]].path) + " (" + expected.Where(bad[i]) + ")";
    }
    return list;
}

// Two whole sets, where the split wrote them and beside the template. The
// checksum file that travelled with the template (or, failing that, the one
// beside the recorded pieces) decides; without one, the set whose lengths
// add up to what the template records; when both or neither qualify, the
// recorded one.
bool PreferBesideTemplate(const PieceSet& recorded, const PieceSet& other, const TemplateHeader& header,
                          const std::string& templatePath, ProgressMeter& meter)
{
    auto sumsPath = FindChecksumFile(other.base, header, templatePath);
    if (!sumsPath) sumsPath = FindChecksumFile(recorded.base, header, templatePath);
    if (!sumsPath) return other.MatchesRecordedLength(header) && !recorded.MatchesRecordedLength(header);

    // Both sets are hashed in full; the display says so, and a stop is
    // heard as in any other phase.
    meter.StartPhase(Phase::ChoosingSet, recorded.DataBytes() + other.DataBytes() +
                                             kPieceOverhead * (recorded.pieces.size() + other.pieces.size()));
    auto matches = [&](const PieceSet& candidate) {
        meter.CheckStop();
        try {
            const SetChecksums sums = LoadSetChecksums(*sumsPath, candidate.base, header);
            PieceSet closed{candidate.base, {}};
            for (const auto& piece : candidate.pieces) closed.pieces.push_back({piece.path, piece.size, File()});
            return MismatchedPieces(closed, sums, meter).empty();
        } catch (const Stopped&) {
            throw;
        } catch (const std::runtime_error&) {
            return false;
        }
    };
    return !matches(recorded) && matches(other);
}

}  // namespace quorvel
