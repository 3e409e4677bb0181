/*
 * Finds the recovery data that belongs to a set, checks the set's pieces against the digests it
 * carries, and rebuilds lost pieces from sound pieces and recovery blocks. Losses is the shared
 * currency: checks fill it with bad pieces and unusable blocks, and the rebuilding reads it.
 * RebuildVerified expects the losses to be known beforehand, while CheckAndRebuild finds part of
 * them as it reads the sources and finishes with RebuildVerified for what is left. In both, data
 * is handed to the write callback as it is made, and a piece is reported finished only after its
 * digest has matched.
 */
#include "recovery/set_recovery.h"

#include "base/hashing_copy.h"
#include "base/progress_meter.h"
#include "base/work_sharing.h"
#include "formats/file_names.h"
#include "formats/piece_format.h"
#include "operations.h"
#include "os/errors.h"
#include "os/file_system.h"
#include "recovery/held_pieces.h"
#include "recovery/recovery_words.h"
#include "set/piece_set.h"
#include "set/set_resolution.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

namespace quorvel {

namespace {

// A rebuilt piece whose checksum fails: its sources changed under the
// rebuilding, as nothing else can make sound sources give a wrong piece.
Refusal RebuiltMismatch(const std::string& name);

// A rebuilt piece hashed as its file will stand, header, data and trailer,
// as its data comes out of the rebuilding in order: the digest to hold
// against the one the recovery data carries for it.
class RebuiltPieceHash {
public:
    explicit RebuiltPieceHash(std::uint32_t length) : length_(length) {}

    // The part of its data at `offset`; true when it was the last, and the
    // digest is known.
    bool Add(std::uint64_t offset, const unsigned char* bytes, std::size_t size)
    {
        // Parts must come in order and start at offset 0, where the header goes into the hash
        // ahead of the data. For a length of 10, a part of 6 at offset 0 returns false; a part of
        // 4 at offset 6 reaches 10, adds the trailer and closes the digest.
        if (offset == 0) {
            const auto header = EncodePieceHeader(length_);
            hasher_.Update(header.data(), header.size());
        }
        hasher_.Update(bytes, size);
        if (offset + size < length_) return false;
        const auto trailer = EncodePieceTrailer(static_cast<std::int32_t>(length_));
        hasher_.Update(trailer.data(), trailer.size());
        digest_ = hasher_.Final();
        return true;
    }
    // Meaningful only once Add has returned true.
    const Digest& digest() const { return digest_; }

private:
    std::uint32_t length_;
    Sha256 hasher_;
    Digest digest_{};
};

Refusal RebuiltMismatch(const std::string& name)
{
    return Refusal("The piece rebuilt as " + Quoted(name) +
                   " does not match its checksum (was a piece changed while it was read?); nothing of it was used");
}

}  // namespace

std::optional<FoundRecovery> FindSetRecovery(const ResolvedSet& set, const std::string& base, const SetChecksums* sums,
                                             bool checkBlocks, unsigned threads, ProgressMeter& meter,
                                             std::string* unreadable, bool keepFileDigests)
{
    const TemplateHeader header = set.Lookup();
    // The base asked for goes first; the set's other places follow, leaving out any already listed
    // so that no place is searched twice.
    std::vector<RecoveryFilesAt> places{{base, set.RecoveryNamesAt(base)}};
    for (const auto& other : set.places)
        if (std::none_of(places.begin(), places.end(),
                         [&](const RecoveryFilesAt& known) { return known.base == other; }))
            places.push_back({other, set.RecoveryNamesAt(other)});

    // The set's own identity takes precedence over the one its checksum file may give.
    std::optional<Digest> identity = set.identity;
    if (!identity && sums) identity = sums->Identity();
    // The strongest evidence at hand decides alone. A known identity settles it even if path and
    // shape would say otherwise; failing that, the piece digests must equal the checksum file's;
    // with neither, the source path and the template's shape must both agree.
    auto belongs = [&](const RecoveryHeader& h) {
        if (set.recoveryForeign) return false;
        if (identity) return h.identity == *identity;
        if (sums) {
            return h.pieceDigests == sums->pieceDigest;
        }
        return h.sourcePath == set.header.SourcePath && SameShape(TemplateFromRecovery(h), header);
    };
    return FindRecovery(places, belongs, checkBlocks, threads, meter, unreadable, keepFileDigests);
}

namespace {

// Checks the pieces whose entry in `wanted` is set (all when it is empty),
// each read once; returns each piece's verdict (sound for those not
// wanted). With `output`, each piece's data goes there at its place.
std::vector<PieceVerdict> CheckSomePieces(const FoundRecovery& recovery, const std::string& base, const File* output,
                                          ProgressMeter& meter, const std::vector<char>& wanted)
{
    const RecoveryPlan& plan = recovery.record.plan;
    // Entries of pieces not wanted keep this default verdict, which counts as sound, so a caller
    // must not take it for a check.
    std::vector<PieceVerdict> found(static_cast<std::size_t>(plan.pieces));
    std::vector<std::int64_t> pieces;
    for (std::int64_t k = 0; k < plan.pieces; ++k)
        if (wanted.empty() || wanted[static_cast<std::size_t>(k)]) pieces.push_back(k);
    const unsigned threads = ThreadsFor(plan.dataBytes);
    // Each worker has a hasher of its own, as a hash in progress cannot be shared; the one lock
    // they all point to is for writing the common output.
    std::vector<HashingCopy> hashers(threads);
    std::mutex writeLock;
    for (auto& hasher : hashers) hasher.writeLock = &writeLock;
    ShareWork(static_cast<std::int64_t>(pieces.size()), threads, [&](std::int64_t job, unsigned worker) {
        meter.CheckStop();
        // A job is a place in the list, not a piece number: with pieces 2, 5 and 9 wanted, job 1
        // is piece 5.
        const std::int64_t k = pieces[static_cast<std::size_t>(job)];
        // Each job fills a different entry, so the results need no lock. Piece k's data belongs at
        // k times the block size in the output: piece 3 with blocks of 1000 bytes goes to 3000.
        found[static_cast<std::size_t>(k)] =
            CheckPieceNamed(recovery.Expected(k, recovery.PiecePath(base, k)), hashers[worker], meter,
                            PieceOutput{output, static_cast<std::uint64_t>(k) * plan.blockSize});
    });
    return found;
}

// Starts a Losses record from the recovery blocks alone, with no piece marked. Blocks lie group
// after group in one array: with 4 per group, index 1 of group 2 is entry 9.
Losses BlockLosses(const FoundRecovery& recovery)
{
    const RecoveryPlan& plan = recovery.record.plan;
    Losses losses = Losses::None(plan);
    for (std::int32_t g = 0; g < plan.groups; ++g)
        for (std::int32_t index = 0; index < plan.perGroup; ++index)
            if (!recovery.Usable(g, index))
                losses.block[static_cast<std::size_t>(g) * static_cast<std::size_t>(plan.perGroup) +
                             static_cast<std::size_t>(index)] = 1;
    return losses;
}

// Each piece found wrong goes into `losses`, with its line in `problems`.
void AddLosses(const std::vector<PieceVerdict>& found, Losses& losses, std::vector<std::string>& problems)
{
    // Verdicts are indexed by piece number. One line is added for each loss, which keeps the
    // problems in step with the lost pieces for DescribeShortfalls.
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (found[i].Sound()) continue;
        losses.piece[i] = 1;
        problems.push_back(found[i].text);
    }
}

// What can be known of each piece without reading it: whether it is there,
// and of its length.
std::vector<PieceVerdict> SurveyPieces(const FoundRecovery& recovery, const std::string& base, ProgressMeter& meter)
{
    const RecoveryPlan& plan = recovery.record.plan;
    std::vector<PieceVerdict> found(static_cast<std::size_t>(plan.pieces));
    for (std::int64_t k = 0; k < plan.pieces; ++k) {
        if (k % 1024 == 0) meter.CheckStop();
        found[static_cast<std::size_t>(k)] = SurveyPiece(recovery.PiecePath(base, k), plan.PieceLength(k));
    }
    return found;
}

}  // namespace

// Looks at presence and length alone, so true does not mean that the contents match their digests.
bool PiecesLookWhole(const FoundRecovery& recovery, const std::string& base, ProgressMeter& meter)
{
    const auto surveyed = SurveyPieces(recovery, base, meter);
    return std::all_of(surveyed.begin(), surveyed.end(), [](const PieceVerdict& verdict) { return verdict.Sound(); });
}

Losses CheckPiecesAgainst(const FoundRecovery& recovery, const std::string& base, const File* output,
                          ProgressMeter& meter, std::vector<std::string>& problems, std::vector<PieceVerdict>* verdicts)
{
    // An empty list of wanted pieces stands for the whole set.
    std::vector<PieceVerdict> found = CheckSomePieces(recovery, base, output, meter, {});
    const Losses losses = LossesOf(recovery, found, problems);
    // Handed over only now, because LossesOf had to read the verdicts first.
    if (verdicts) *verdicts = std::move(found);
    return losses;
}

Losses LossesOf(const FoundRecovery& recovery, const std::vector<PieceVerdict>& verdicts,
                std::vector<std::string>& problems)
{
    Losses losses = BlockLosses(recovery);
    AddLosses(verdicts, losses, problems);
    return losses;
}

void RebuildVerified(const FoundRecovery& recovery, const std::string& base, const Losses& losses,
                     const std::vector<std::string>& problems, const RebuiltPieceData& write,
                     const std::function<void(std::int64_t piece)>& finished, unsigned threads, ProgressMeter& meter,
                     const File* soundData)
{
    // Refuses before the first write when a group lacks blocks, so a caller's output is untouched
    // by a rebuild that cannot succeed.
    const std::string shortfalls = DescribeShortfalls(recovery, base, losses, problems);
    if (!shortfalls.empty()) throw Refusal(shortfalls);
    const RecoveryPlan& plan = recovery.record.plan;
    const auto accounts = AccountLosses(plan, losses);

    // Filled in full before the work is shared out; the callbacks then only look entries up, so
    // the map does not change shape under the workers.
    std::map<std::int64_t, RebuiltPieceHash> hashes;
    for (const auto& account : accounts)
        for (auto k : account.lostPieces) hashes.try_emplace(k, plan.PieceLength(k));

    HeldPieces held([&](std::int64_t k) { return recovery.PiecePath(base, k); },
                    [&](std::int64_t k) { return plan.PieceLength(k); });
    // With soundData, pieces are read from that one file, each at its number times the block size,
    // the layout in which CheckPiecesAgainst writes its output. Otherwise they come from the piece
    // files.
    auto read = [&](std::int64_t piece, std::uint64_t offset, unsigned char* buffer, std::size_t length) {
        if (offset == 0) meter.CheckStop();
        if (soundData)
            soundData->ReadExactly(static_cast<std::uint64_t>(piece) * plan.blockSize + offset, buffer, length);
        else
            held.ReadData(piece, offset, buffer, length);
    };
    RecoveryBlockReader blocks(recovery);
    auto readBlock = [&](std::int32_t group, std::int32_t index, std::uint64_t offset, unsigned char* buffer,
                         std::size_t length) { blocks.Read(group, index, offset, buffer, length); };
    // The digest is known only at the last part, after the bytes have gone to write. What was
    // written must therefore count as provisional until finished is called; a mismatch throws
    // instead.
    auto rebuilt = [&](std::int64_t piece, std::uint64_t offset, const unsigned char* bytes, std::size_t length) {
        RebuiltPieceHash& hash = hashes.at(piece);
        const bool last = hash.Add(offset, bytes, length);
        write(piece, offset, bytes, length);
        if (!last) return;
        if (hash.digest() != recovery.record.pieceDigests[static_cast<std::size_t>(piece)])
            throw RebuiltMismatch(recovery.PiecePath(base, piece));
        finished(piece);
    };
    RebuildPieces(plan, losses, accounts, read, readBlock, rebuilt, threads, meter);
}

Losses CheckAndRebuild(const FoundRecovery& recovery, const std::string& base, const RebuiltPieceData& write,
                       const std::function<void(std::int64_t piece)>& finished, unsigned threads, ProgressMeter& meter,
                       std::vector<std::string>& problems)
{
    const RecoveryPlan& plan = recovery.record.plan;
    Losses losses = BlockLosses(recovery);
    // Pieces missing or of the wrong length are known without reading; the
    // groups they are in are checked as they are rebuilt, the others now.
    const std::vector<PieceVerdict> surveyed = SurveyPieces(recovery, base, meter);
    // One missing piece marks its whole group. With 4 groups and piece 6 missing, pieces 2, 6, 10
    // and so on are left out of the hashing below, because rebuilding piece 6 reads the others
    // anyway.
    std::vector<char> rebuilding(static_cast<std::size_t>(plan.groups), 0);
    for (std::int64_t k = 0; k < plan.pieces; ++k)
        if (!surveyed[static_cast<std::size_t>(k)].Sound()) rebuilding[static_cast<std::size_t>(plan.GroupOf(k))] = 1;
    std::vector<char> wanted(static_cast<std::size_t>(plan.pieces), 0);
    for (std::int64_t k = 0; k < plan.pieces; ++k)
        wanted[static_cast<std::size_t>(k)] = !rebuilding[static_cast<std::size_t>(plan.GroupOf(k))];
    std::vector<PieceVerdict> found = CheckSomePieces(recovery, base, nullptr, meter, wanted);
    // A failed hash check stands. Otherwise the survey's verdict is taken, which brings in the
    // missing and wrongly sized pieces that were not hashed and so look sound here.
    for (std::size_t i = 0; i < found.size(); ++i)
        if (found[i].Sound()) found[i] = surveyed[i];
    AddLosses(found, losses, problems);
    // Nothing has been written up to this point, which is what lets the refusal say so.
    const std::string shortfalls = DescribeShortfalls(recovery, base, losses, problems);
    if (!shortfalls.empty())
        throw Refusal(shortfalls + "\nNothing was changed." + DescribeWayOn(recovery, base, losses));
    // Groups whose losses were all found by hashing are rebuilt afterwards.
    Losses later = BlockLosses(recovery);
    Losses now = BlockLosses(recovery);
    // A group goes wholly to one side: to now if the survey found a loss in it, to later if only
    // hashing did.
    for (std::int64_t k = 0; k < plan.pieces; ++k)
        if (losses.Piece(k))
            (rebuilding[static_cast<std::size_t>(plan.GroupOf(k))] ? now : later).piece[static_cast<std::size_t>(k)] =
                1;

    // Each sound piece of a group being rebuilt is checked whole (header,
    // data, trailer) as its data is read for the rebuilding; each rebuilt
    // piece is hashed as it is made. A group is settled once all of it has
    // been read: only then is a rebuilt piece passed on as finished.
    std::vector<std::unique_ptr<PieceReading>> reading(static_cast<std::size_t>(plan.pieces));
    // The comparison is kept in matched rather than thrown at once: a wrong result may come from a
    // damaged source piece, and that is not known until settle looks at the verdicts.
    struct Made {
        explicit Made(std::uint32_t length) : hash(length) {}
        RebuiltPieceHash hash;
        bool matched = false;
    };
    std::map<std::int64_t, Made> made;
    for (std::int64_t k = 0; k < plan.pieces; ++k)
        if (now.Piece(k)) made.try_emplace(k, plan.PieceLength(k));
    // A piece stays open from its first column to its last as long as
    // descriptors are to spare, and is opened again for each column past
    // them.
    std::mutex openLock;
    // Less those of the rebuilt pieces' files, two each while written.
    std::size_t spare = SpareDescriptors();
    // Capped so that the unsigned count cannot wrap: 100 spare with 8 pieces to make leaves 84,
    // while 10 spare leaves 0 and not a huge number.
    spare -= std::min(spare, 2 * made.size());
    // Marks the pieces that hold one of the spare descriptors, so that exactly those give one
    // back.
    std::vector<char> counted(static_cast<std::size_t>(plan.pieces), 0);
    // Parts of a piece must come in order from offset 0, where its reading is created; later parts
    // use the same one.
    auto read = [&](std::int64_t piece, std::uint64_t offset, unsigned char* buffer, std::size_t length) {
        const auto i = static_cast<std::size_t>(piece);
        if (offset == 0) {
            meter.CheckStop();
            reading[i] = std::make_unique<PieceReading>(recovery.Expected(piece, recovery.PiecePath(base, piece)));
        }
        PieceReading& r = *reading[i];
        r.ReadPart(offset, buffer, length);
        if (offset + length < plan.PieceLength(piece)) {
            // Whether a piece may stay open is decided once, after its first part. One that is
            // read in a single part skips this and goes straight to Finish.
            if (offset == 0 && r.Held()) {
                std::lock_guard lock(openLock);
                if (spare > 0) {
                    --spare;
                    counted[i] = 1;
                } else {
                    r.LetGo();
                }
            }
            return;
        }
        // Completes the whole-piece check, so that settle finds a verdict for it.
        r.Finish();
        if (counted[i]) {
            counted[i] = 0;
            std::lock_guard lock(openLock);
            ++spare;
        }
    };
    RecoveryBlockReader blocks(recovery);
    auto readBlock = [&](std::int32_t group, std::int32_t index, std::uint64_t offset, unsigned char* buffer,
                         std::size_t length) { blocks.Read(group, index, offset, buffer, length); };
    auto rebuilt = [&](std::int64_t piece, std::uint64_t offset, const unsigned char* bytes, std::size_t length) {
        Made& m = made.at(piece);
        const bool last = m.hash.Add(offset, bytes, length);
        write(piece, offset, bytes, length);
        if (last) m.matched = m.hash.digest() == recovery.record.pieceDigests[static_cast<std::size_t>(piece)];
    };
    std::vector<std::string> rebuiltNames;
    // Settles a group in two passes: the first looks for source pieces that proved damaged, the
    // second decides about the rebuilt ones, which can be trusted only if the first found none.
    auto settle = [&](std::int32_t group) {
        bool sound = true;
        for (std::int32_t row = 0; row < plan.DataRows(group); ++row) {
            const std::int64_t k = plan.PieceAt(group, row);
            const auto& r = reading[static_cast<std::size_t>(k)];
            // Passed over are the pieces being rebuilt, those that were not read, and those found
            // sound.
            if (now.Piece(k) || !r || r->Verdict().Sound()) continue;
            // A piece read for the rebuilding proved damaged: the group is
            // rebuilt again without it.
            sound = false;
            // Entered in later for the second rebuilding, and in losses for the shortfall check
            // below and the result returned.
            later.piece[static_cast<std::size_t>(k)] = 1;
            losses.piece[static_cast<std::size_t>(k)] = 1;
            problems.push_back(r->Verdict().text);
        }
        for (std::int32_t row = 0; row < plan.DataRows(group); ++row) {
            const std::int64_t k = plan.PieceAt(group, row);
            if (!now.Piece(k)) continue;
            if (!sound) {
                // Made from a damaged source, so it is not reported finished; the second
                // rebuilding writes it anew.
                later.piece[static_cast<std::size_t>(k)] = 1;
                continue;
            }
            // Here the pieces read were all sound, so a wrong digest cannot be put down to a
            // damaged one among them.
            if (!made.at(k).matched) throw RebuiltMismatch(recovery.PiecePath(base, k));
            finished(k);
            rebuiltNames.push_back(recovery.PiecePath(base, k));
        }
    };
    RebuildPieces(plan, now, AccountLosses(plan, now), read, readBlock, rebuilt, threads, meter, settle);

    // Asked again because settle may have added losses: a group with 2 usable blocks and 2 missing
    // pieces passed the first test, but one more damaged piece leaves it short. By now other
    // groups may be in place, so the refusal names them.
    const std::string short_ = DescribeShortfalls(recovery, base, losses, problems);
    if (!short_.empty())
        throw Refusal(short_ + "\n" +
                      (rebuiltNames.empty() ? std::string("Nothing was changed.")
                                            : "Only these were rebuilt and put in place: " + ListNames(rebuiltNames)) +
                      DescribeWayOn(recovery, base, losses));
    // The second rebuilding hears a stop but adds nothing to the progress shown.
    ProgressMeter stopOnly = StopsOnlyOf(meter);
    RebuildVerified(recovery, base, later, problems, write, finished, threads, stopOnly);
    return losses;
}

std::optional<std::string> AnotherSplitsRecovery(const FoundRecovery& recovery, const std::string& base,
                                                 const TemplateHeader& header, const SetChecksums* sums,
                                                 ProgressMeter& meter)
{
    // Only outright disagreement of the pieces counts as proof of another split; any other answer
    // returns nothing.
    const RecoveryPlan& plan = recovery.record.plan;
    if (PiecesAgainst(base, header, recovery.record.pieceDigests, plan.blockSize, plan.dataBytes, meter) !=
        PiecesSay::Disagree)
        return std::nullopt;
    return AnotherSplitsRecoveryFiles(recovery, sums);
}

std::string AnotherSplitsRecoveryFiles(const FoundRecovery& recovery, const SetChecksums* sums)
{
    // An empty name stands for a recovery file that was not found. Without checksums at least one
    // name must remain, as the message quotes the first.
    std::vector<std::string> files;
    for (const auto& name : recovery.files)
        if (!name.empty()) files.push_back(name);
    if (sums) return AnotherSplitsSideFiles(sums->file, files);
    return "No piece of the set matches the recovery data of " + Quoted(files.front()) +
           ": it is another split's, unless every piece of this set is damaged";
}

}  // namespace quorvel
