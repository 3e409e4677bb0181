#include "recovery/set_recovery.h"

#include "base/hashing_copy.h"
#include "base/progress_meter.h"
#include "base/work_sharing.h"
#include "formats/checksum_file.h"
#include "formats/file_names.h"
#include "formats/piece_format.h"
#include "operations.h"
#include "os/errors.h"
#include "os/file_system.h"
#include "os/shell_words.h"
#include "recovery/held_pieces.h"
#include "set/piece_set.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace quorvel {

namespace {

// Names listed in a failure or a report before "and N more".
constexpr std::size_t kNamesListed = 10;

std::string Plural(std::int64_t count, const std::string& one, const std::string& many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string ListNames(const std::vector<std::string>& names)
{
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < kNamesListed; ++i) list += (i ? ", " : "") + Quoted(names[i]);
    if (names.size() > kNamesListed) list += " and " + std::to_string(names.size() - kNamesListed) + " more";
    return list;
}

std::string PieceOf(const FoundRecovery& recovery, const std::string& base, std::int64_t k)
{
    return PieceName(base, recovery.record.firstNumber + k);
}

// A rebuilt piece whose checksum fails: its sources changed under the
// rebuilding, as nothing else can make sound sources give a wrong piece.
Refusal RebuiltMismatch(const std::string& name)
{
    return Refusal("The piece rebuilt as " + Quoted(name) +
                   " does not match its checksum (was a piece changed while it was read?); nothing of it was used");
}

}  // namespace

bool RecoveryNamesFit(const std::string& path, const RecoveryPlan& plan)
{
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
    record.identity = SetIdentity(record.pieceDigests, record.sourceDigest, facts.length);

    result.names =
        WriteRecoveryFiles(facts.writeAs.empty() ? facts.path : facts.writeAs, record, read, threads, meter,
                           startWriteback, [&](const std::string& name) {
                               const auto existing = StatPath(name);
                               if (existing && facts.source && SameFile(*existing, *facts.source))
                                   throw Refusal("Cannot write " + Quoted(name) + ": it is the file being split");
                               written.push_back(name);
                           });
    // Their lines in the checksum file, from what was written.
    result.hex.resize(result.names.size());
    std::vector<HashingCopy> hashers(std::max(threads, 1u));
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
    for (std::int64_t k = 0; k < facts.count; ++k)
        list.entries.push_back(
            {FileNameOf(PieceName(facts.path, facts.firstNumber + k)), facts.pieceHex[static_cast<std::size_t>(k)], 0});
    list.entries.push_back({FileNameOf(facts.path), facts.sourceHex, 0});
    for (std::size_t f = 0; f < recoveryNames.size(); ++f)
        list.entries.push_back({FileNameOf(recoveryNames[f]), recoveryHex[f], 0});
    std::string note = "SHA-256 of the " + std::to_string(facts.count) + " pieces (whole files) of " +
                       std::to_string(facts.pieceSize) + " data bytes each, then of the file they were split from";
    if (!recoveryNames.empty())
        note += ", then of its " +
                Plural(static_cast<std::int64_t>(recoveryNames.size()), "recovery file", "recovery files");
    return EncodeChecksumFile(list, note);
}

std::optional<FoundRecovery> FindSetRecovery(const ResolvedSet& set, const std::string& base, const SetChecksums* sums,
                                             bool checkBlocks, unsigned threads, ProgressMeter& meter,
                                             std::string* unreadable, bool keepFileDigests)
{
    const TemplateHeader header = set.Lookup();
    std::vector<std::string> bases{base};
    for (const auto& other : set.places)
        if (std::find(bases.begin(), bases.end(), other) == bases.end()) bases.push_back(other);

    std::optional<Digest> identity = set.identity;
    if (!identity && sums) identity = sums->Identity();
    auto belongs = [&](const RecoveryHeader& h) {
        if (set.recoveryForeign) return false;
        if (identity) return h.identity == *identity;
        if (sums) {
            return h.pieceDigests == sums->pieceDigest;
        }
        return h.sourcePath == set.header.SourcePath && SameShape(TemplateFromRecovery(h), header);
    };
    return FindRecovery(bases, belongs, checkBlocks, threads, meter, unreadable, keepFileDigests);
}

namespace {

// Checks the pieces whose entry in `wanted` is set (all when it is empty),
// each read once; returns each piece's verdict (sound for those not
// wanted). With `output`, each piece's data goes there at its place.
std::vector<PieceVerdict> CheckSomePieces(const FoundRecovery& recovery, const std::string& base, const File* output,
                                          ProgressMeter& meter, const std::vector<char>& wanted)
{
    const RecoveryPlan& plan = recovery.record.plan;
    std::vector<PieceVerdict> found(static_cast<std::size_t>(plan.pieces));
    std::vector<std::int64_t> pieces;
    for (std::int64_t k = 0; k < plan.pieces; ++k)
        if (wanted.empty() || wanted[static_cast<std::size_t>(k)]) pieces.push_back(k);
    const unsigned threads = ThreadsFor(plan.dataBytes);
    std::vector<HashingCopy> hashers(threads);
    std::mutex writeLock;
    for (auto& hasher : hashers) hasher.writeLock = &writeLock;
    ShareWork(static_cast<std::int64_t>(pieces.size()), threads, [&](std::int64_t job, unsigned worker) {
        meter.CheckStop();
        const std::int64_t k = pieces[static_cast<std::size_t>(job)];
        found[static_cast<std::size_t>(k)] =
            CheckPieceNamed(recovery.Expected(k, PieceOf(recovery, base, k)), hashers[worker], meter,
                            PieceOutput{output, static_cast<std::uint64_t>(k) * plan.blockSize});
    });
    return found;
}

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
        found[static_cast<std::size_t>(k)] = SurveyPiece(PieceOf(recovery, base, k), plan.PieceLength(k));
    }
    return found;
}

}  // namespace

bool PiecesLookWhole(const FoundRecovery& recovery, const std::string& base, ProgressMeter& meter)
{
    const auto surveyed = SurveyPieces(recovery, base, meter);
    return std::all_of(surveyed.begin(), surveyed.end(), [](const PieceVerdict& verdict) { return verdict.Sound(); });
}

Losses CheckPiecesAgainst(const FoundRecovery& recovery, const std::string& base, const File* output,
                          ProgressMeter& meter, std::vector<std::string>& problems, std::vector<PieceVerdict>* verdicts)
{
    std::vector<PieceVerdict> found = CheckSomePieces(recovery, base, output, meter, {});
    const Losses losses = LossesOf(recovery, found, problems);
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

std::string DescribeShortfalls(const FoundRecovery& recovery, const std::string& base, const Losses& losses,
                               const std::vector<std::string>& problems)
{
    const RecoveryPlan& plan = recovery.record.plan;
    const auto accounts = AccountLosses(plan, losses);
    std::string text;
    std::vector<std::string> lost;
    // Lost are the pieces with no file of theirs left; the rest are damaged.
    std::vector<char> gone(static_cast<std::size_t>(plan.pieces), 0);
    for (std::int64_t k = 0; k < plan.pieces; ++k) {
        if (!losses.Piece(k)) continue;
        lost.push_back(PieceOf(recovery, base, k));
        const auto status = StatPath(lost.back());
        gone[static_cast<std::size_t>(k)] = !status || status->kind != FileKind::Regular;
    }
    for (const auto& account : accounts) {
        if (account.Shortfall() == 0) continue;
        const auto goneHere = std::count_if(account.lostPieces.begin(), account.lostPieces.end(),
                                            [&](std::int64_t k) { return gone[static_cast<std::size_t>(k)] != 0; });
        text += "\n  group " + std::to_string(account.group + 1) + " of " + std::to_string(plan.groups) + " (" +
                Quoted(PieceOf(recovery, base, account.group)) +
                (plan.groups > 1 ? " and every " + std::to_string(plan.groups) + " pieces after it" : " and the rest") +
                "): " + DescribeShortfall(account, goneHere);
    }
    if (text.empty()) return text;
    std::string names;
    if (problems.size() == lost.size())
        for (const auto& problem : problems) names += "\n  " + problem;
    else
        for (const auto& name : lost) names += "\n  " + Quoted(name);
    const auto goneInAll = std::count(gone.begin(), gone.end(), 1);
    return "The recovery data is not enough to rebuild the set: " +
           DescribePieceLosses(goneInAll, static_cast<std::int64_t>(lost.size()) - goneInAll) + ":" + names +
           "\nand too many in these groups:" + text;
}

void RebuildVerified(const FoundRecovery& recovery, const std::string& base, const Losses& losses,
                     const std::vector<std::string>& problems, const RebuiltPieceData& write,
                     const std::function<void(std::int64_t piece)>& finished, unsigned threads, ProgressMeter& meter,
                     const File* soundData)
{
    const std::string shortfalls = DescribeShortfalls(recovery, base, losses, problems);
    if (!shortfalls.empty()) throw Refusal(shortfalls);
    const RecoveryPlan& plan = recovery.record.plan;
    const auto accounts = AccountLosses(plan, losses);

    std::map<std::int64_t, std::unique_ptr<Sha256>> hashers;
    for (const auto& account : accounts)
        for (auto k : account.lostPieces) hashers[k] = std::make_unique<Sha256>();

    HeldPieces held([&](std::int64_t k) { return PieceOf(recovery, base, k); },
                    [&](std::int64_t k) { return plan.PieceLength(k); });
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
    auto rebuilt = [&](std::int64_t piece, std::uint64_t offset, const unsigned char* bytes, std::size_t length) {
        Sha256& hasher = *hashers.at(piece);
        const std::uint32_t pieceLength = plan.PieceLength(piece);
        if (offset == 0) {
            const auto header = EncodePieceHeader(pieceLength);
            hasher.Update(header.data(), header.size());
        }
        hasher.Update(bytes, length);
        write(piece, offset, bytes, length);
        if (offset + length < pieceLength) return;
        const auto trailer = EncodePieceTrailer(static_cast<std::int32_t>(pieceLength));
        hasher.Update(trailer.data(), trailer.size());
        if (hasher.Final() != recovery.record.pieceDigests[static_cast<std::size_t>(piece)])
            throw RebuiltMismatch(PieceOf(recovery, base, piece));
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
    std::vector<char> rebuilding(static_cast<std::size_t>(plan.groups), 0);
    for (std::int64_t k = 0; k < plan.pieces; ++k)
        if (!surveyed[static_cast<std::size_t>(k)].Sound()) rebuilding[static_cast<std::size_t>(plan.GroupOf(k))] = 1;
    std::vector<char> wanted(static_cast<std::size_t>(plan.pieces), 0);
    for (std::int64_t k = 0; k < plan.pieces; ++k)
        wanted[static_cast<std::size_t>(k)] = !rebuilding[static_cast<std::size_t>(plan.GroupOf(k))];
    std::vector<PieceVerdict> found = CheckSomePieces(recovery, base, nullptr, meter, wanted);
    for (std::size_t i = 0; i < found.size(); ++i)
        if (found[i].Sound()) found[i] = surveyed[i];
    AddLosses(found, losses, problems);
    const std::string shortfalls = DescribeShortfalls(recovery, base, losses, problems);
    if (!shortfalls.empty())
        throw Refusal(shortfalls + "\nNothing was changed." + DescribeWayOn(recovery, base, losses));
    // Groups whose losses were all found by hashing are rebuilt afterwards.
    Losses later = BlockLosses(recovery);
    Losses now = BlockLosses(recovery);
    for (std::int64_t k = 0; k < plan.pieces; ++k)
        if (losses.Piece(k))
            (rebuilding[static_cast<std::size_t>(plan.GroupOf(k))] ? now : later).piece[static_cast<std::size_t>(k)] =
                1;

    // Each sound piece of a group being rebuilt is checked whole (header,
    // data, trailer) as its data is read for the rebuilding; each rebuilt
    // piece is hashed as it is made. A group is settled once all of it has
    // been read: only then is a rebuilt piece passed on as finished.
    std::vector<std::unique_ptr<PieceReading>> reading(static_cast<std::size_t>(plan.pieces));
    struct Made {
        Sha256 hasher;
        bool matched = false;
    };
    std::map<std::int64_t, Made> made;
    for (std::int64_t k = 0; k < plan.pieces; ++k)
        if (now.Piece(k)) made[k];
    // A piece stays open from its first column to its last as long as
    // descriptors are to spare, and is opened again for each column past
    // them.
    std::mutex openLock;
    // Less those of the rebuilt pieces' files, two each while written.
    std::size_t spare = SpareDescriptors();
    spare -= std::min(spare, 2 * made.size());
    std::vector<char> counted(static_cast<std::size_t>(plan.pieces), 0);
    auto read = [&](std::int64_t piece, std::uint64_t offset, unsigned char* buffer, std::size_t length) {
        const auto i = static_cast<std::size_t>(piece);
        if (offset == 0) {
            meter.CheckStop();
            reading[i] = std::make_unique<PieceReading>(recovery.Expected(piece, PieceOf(recovery, base, piece)));
        }
        PieceReading& r = *reading[i];
        r.ReadPart(offset, buffer, length);
        if (offset + length < plan.PieceLength(piece)) {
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
        const std::uint32_t pieceLength = plan.PieceLength(piece);
        if (offset == 0) {
            const auto header = EncodePieceHeader(pieceLength);
            m.hasher.Update(header.data(), header.size());
        }
        m.hasher.Update(bytes, length);
        write(piece, offset, bytes, length);
        if (offset + length < pieceLength) return;
        const auto trailer = EncodePieceTrailer(static_cast<std::int32_t>(pieceLength));
        m.hasher.Update(trailer.data(), trailer.size());
        m.matched = m.hasher.Final() == recovery.record.pieceDigests[static_cast<std::size_t>(piece)];
    };
    std::vector<std::string> rebuiltNames;
    auto settle = [&](std::int32_t group) {
        bool sound = true;
        for (std::int32_t row = 0; row < plan.DataRows(group); ++row) {
            const std::int64_t k = plan.PieceAt(group, row);
            const auto& r = reading[static_cast<std::size_t>(k)];
            if (now.Piece(k) || !r || r->Verdict().Sound()) continue;
            // A piece read for the rebuilding proved damaged: the group is
            // rebuilt again without it.
            sound = false;
            later.piece[static_cast<std::size_t>(k)] = 1;
            losses.piece[static_cast<std::size_t>(k)] = 1;
            problems.push_back(r->Verdict().text);
        }
        for (std::int32_t row = 0; row < plan.DataRows(group); ++row) {
            const std::int64_t k = plan.PieceAt(group, row);
            if (!now.Piece(k)) continue;
            if (!sound) {
                later.piece[static_cast<std::size_t>(k)] = 1;
                continue;
            }
            if (!made.at(k).matched) throw RebuiltMismatch(PieceOf(recovery, base, k));
            finished(k);
            rebuiltNames.push_back(PieceOf(recovery, base, k));
        }
    };
    RebuildPieces(plan, now, AccountLosses(plan, now), read, readBlock, rebuilt, threads, meter, settle);

    const std::string short_ = DescribeShortfalls(recovery, base, losses, problems);
    if (!short_.empty())
        throw Refusal(short_ + "\n" +
                      (rebuiltNames.empty() ? std::string("Nothing was changed.")
                                            : "Only these were rebuilt and put in place: " + ListNames(rebuiltNames)) +
                      DescribeWayOn(recovery, base, losses));
    ProgressMeter stopOnly = StopsOnlyOf(meter);
    RebuildVerified(recovery, base, later, problems, write, finished, threads, stopOnly);
    return losses;
}

std::vector<std::string> RebuiltPieceNames(const FoundRecovery& recovery, const std::string& base, const Losses& losses)
{
    std::vector<std::string> names;
    for (std::int64_t k = 0; k < recovery.record.plan.pieces; ++k)
        if (losses.Piece(k)) names.push_back(PieceOf(recovery, base, k));
    return names;
}

std::string DescribeRebuilt(const FoundRecovery& recovery, const std::string& base, const Losses& losses)
{
    const std::vector<std::string> names = RebuiltPieceNames(recovery, base, losses);
    return Plural(static_cast<std::int64_t>(names.size()), "piece was", "pieces were") + Module1::kRebuiltFromRecovery +
           ListNames(names);
}

Module1::GlueShortfall ShortfallOf(const FoundRecovery& recovery, const std::string& base, const Losses& losses)
{
    const RecoveryPlan& plan = recovery.record.plan;
    Module1::GlueShortfall shortfall;
    shortfall.hasRecovery = true;
    for (std::int64_t k = 0; k < plan.pieces; ++k) {
        if (!losses.Piece(k)) continue;
        std::string name = PieceOf(recovery, base, k);
        const auto status = StatPath(name);
        (status && status->kind == FileKind::Regular ? shortfall.damaged : shortfall.missing)
            .push_back(std::move(name));
    }
    for (const auto& account : AccountLosses(plan, losses)) shortfall.stillNeeded += account.Shortfall();
    return shortfall;
}

std::string DescribeWayOn(const FoundRecovery& recovery, const std::string& base, const Losses& losses)
{
    const RecoveryPlan& plan = recovery.record.plan;
    // The lost and damaged pieces of the groups short of blocks, and the
    // recovery files that hold their blocks found wanting.
    const RecoveryLayout layout = LayOutRecovery(plan);
    std::vector<std::int64_t> short_;
    std::set<std::uint32_t> shortFiles;
    for (const auto& account : AccountLosses(plan, losses)) {
        if (account.Shortfall() == 0) continue;
        short_.insert(short_.end(), account.lostPieces.begin(), account.lostPieces.end());
        for (std::int32_t index = 0; index < plan.perGroup; ++index)
            if (!recovery.Usable(account.group, index)) shortFiles.insert(layout.FileOf(account.group, index));
    }
    if (short_.empty()) return {};
    std::sort(short_.begin(), short_.end());
    std::vector<std::string> wanted;
    for (const auto k : short_) wanted.push_back(PieceOf(recovery, base, k));
    for (const auto f : shortFiles) wanted.push_back(RecoveryName(base, f));
    // Every recovery file there, to move away for a glue unchecked.
    std::vector<std::string> recoveryFiles;
    for (std::uint32_t f = 0; f < RecoveryFileCount(plan); ++f) {
        const std::string name = RecoveryName(base, f);
        if (f < recovery.files.size() && !recovery.files[f].empty())
            recoveryFiles.push_back(recovery.files[f]);
        else if (StatPath(name))
            recoveryFiles.push_back(name);
    }
    std::string text =
        "\nTo rebuild the set, find sound copies of enough of these to make up what each group lacks, put "
        "them beside the others and try again: " +
        ListNames(wanted) + ".";
    // quorvel-cli glue takes every piece or none; unchecked (as a set that
    // never had checksums), it takes damaged ones as they are.
    bool allThere = true;
    for (std::int64_t k = 0; k < plan.pieces; ++k) {
        if (!losses.Piece(k)) continue;
        const auto status = StatPath(PieceOf(recovery, base, k));
        allThere = allThere && status && status->kind == FileKind::Regular &&
                   status->size == std::uint64_t{plan.PieceLength(k)} + kPieceOverhead;
    }
    if (!allThere)
        return text + "\nWithout them the file cannot be glued, not even with the command line: quorvel-cli glue has "
                      "no option to leave a missing piece out.";
    if (!StatPath(TemplateName(base))) return text;
    std::string files = StatPath(ChecksumName(base)) ? Quoted(ChecksumName(base)) + " and " : "";
    files += recoveryFiles.size() == 1 ? "the recovery file " + Quoted(recoveryFiles[0])
             : recoveryFiles.size() <= 3
                 ? "the recovery files " + ListNames(recoveryFiles)
                 : "the recovery files " + Quoted(recoveryFiles.front()) + " to " + Quoted(recoveryFiles.back());
    return text + "\nOr glue the pieces as they are, the damaged ones' bytes included, with the command line: move " +
           files + " away, then run " + ShellCommand({"quorvel-cli", "glue"}, {TemplateName(base)}) +
           " OUTPUT; nothing checks the pieces then.";
}

}  // namespace quorvel
