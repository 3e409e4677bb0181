/*
 * Turns what recovery data can and cannot do for a set into messages, and into one structure of
 * the same facts. The functions take the found recovery data, the base path and a Losses record;
 * AccountLosses splits those losses by group, and a group whose Shortfall is not zero lacks
 * blocks. DescribeShortfalls gives an empty string when no group is short, so callers use it as
 * the test of whether a rebuild can go ahead, and DescribeWayOn supplies the advice to add after
 * it. Files are looked up on disk as the text is made, so the wording follows what is there at
 * that moment.
 */
#include "recovery/recovery_words.h"

#include "formats/file_names.h"
#include "os/errors.h"
#include "os/file_system.h"
#include "os/shell_words.h"

#include <algorithm>
#include <set>

namespace quorvel {

namespace {

// Names listed in a failure or a report before "and N more".
constexpr std::size_t kNamesListed = 10;

}  // namespace

// With 12 names the first 10 are quoted and " and 2 more" follows; exactly 10 names get no tail,
// and an empty list gives an empty string.
std::string ListNames(const std::vector<std::string>& names)
{
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < kNamesListed; ++i) list += (i ? ", " : "") + Quoted(names[i]);
    if (names.size() > kNamesListed) list += " and " + std::to_string(names.size() - kNamesListed) + " more";
    return list;
}

std::string DescribeShortfalls(const FoundRecovery& recovery, const std::string& base, const Losses& losses,
                               const std::vector<std::string>& problems)
{
    const RecoveryPlan& plan = recovery.record.plan;
    // Blocks serve their own group alone, so losses are judged group by group: a set can have
    // spare blocks in one group and still fail in another.
    const auto accounts = AccountLosses(plan, losses);
    std::string text;
    std::vector<std::string> lost;
    // Lost are the pieces with no file of theirs left; the rest are damaged.
    std::vector<char> gone(static_cast<std::size_t>(plan.pieces), 0);
    for (std::int64_t k = 0; k < plan.pieces; ++k) {
        if (!losses.Piece(k)) continue;
        lost.push_back(recovery.PiecePath(base, k));
        const auto status = StatPath(lost.back());
        // A folder or other non-regular entry under the piece's name counts as gone too, since it
        // holds no bytes of the piece.
        gone[static_cast<std::size_t>(k)] = !status || status->kind != FileKind::Regular;
    }
    for (const auto& account : accounts) {
        if (account.Shortfall() == 0) continue;
        const auto goneHere = std::count_if(account.lostPieces.begin(), account.lostPieces.end(),
                                            [&](std::int64_t k) { return gone[static_cast<std::size_t>(k)] != 0; });
        // Groups count from 0 inside and from 1 in the text. The group's index is also the number
        // of its first piece, as groups interleave: with 4 groups, index 1 starts at piece 1 and
        // goes on with 5 and 9.
        text += "\n  group " + std::to_string(account.group + 1) + " of " + std::to_string(plan.groups) + " (" +
                Quoted(recovery.PiecePath(base, account.group)) +
                (plan.groups > 1 ? " and every " + std::to_string(plan.groups) + " pieces after it" : " and the rest") +
                "): " + DescribeShortfall(account, goneHere);
    }
    // Losses that the blocks can cover add nothing to the text, so pieces may be lost here and the
    // result still be empty.
    if (text.empty()) return text;
    std::string names;
    // The problem lines stand in for the names when there is exactly one for each lost piece; with
    // any other count they could not be matched up, and the plain paths are listed.
    if (problems.size() == lost.size())
        for (const auto& problem : problems) names += "\n  " + problem;
    else
        for (const auto& name : lost) names += "\n  " + Quoted(name);
    // The damaged are what remains of the lost after the gone: 5 lost with 2 gone leaves 3
    // damaged.
    const auto goneInAll = std::count(gone.begin(), gone.end(), 1);
    return "The recovery data is not enough to rebuild the set: " +
           DescribePieceLosses(goneInAll, static_cast<std::int64_t>(lost.size()) - goneInAll) + ":" + names +
           "\nand too many in these groups:" + text;
}

std::vector<std::string> RebuiltPieceNames(const FoundRecovery& recovery, const std::string& base, const Losses& losses)
{
    std::vector<std::string> names;
    for (std::int64_t k = 0; k < recovery.record.plan.pieces; ++k)
        if (losses.Piece(k)) names.push_back(recovery.PiecePath(base, k));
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
        std::string name = recovery.PiecePath(base, k);
        const auto status = StatPath(name);
        (status && status->kind == FileKind::Regular ? shortfall.damaged : shortfall.missing)
            .push_back(std::move(name));
    }
    // Shortfalls are added up across groups because one group's spare blocks cannot help another:
    // groups short by 2 and by 1 need 3 more.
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
    // Groups with enough blocks are left out, though they may have lost pieces: finding those
    // would not help. The set keeps a recovery file once however many unusable blocks point to it.
    for (const auto& account : AccountLosses(plan, losses)) {
        if (account.Shortfall() == 0) continue;
        short_.insert(short_.end(), account.lostPieces.begin(), account.lostPieces.end());
        for (std::int32_t index = 0; index < plan.perGroup; ++index)
            if (!recovery.Usable(account.group, index)) shortFiles.insert(layout.FileOf(account.group, index));
    }
    if (short_.empty()) return {};
    // The pieces were gathered group by group, and groups interleave, so sorting restores the
    // order of the set.
    std::sort(short_.begin(), short_.end());
    std::vector<std::string> wanted;
    for (const auto k : short_) wanted.push_back(recovery.PiecePath(base, k));
    for (const auto f : shortFiles) wanted.push_back(RecoveryName(base, f));
    // Every recovery file there, to move away for a glue unchecked.
    std::vector<std::string> recoveryFiles;
    // The path where a file was found comes first, as it may differ from the name at base. A file
    // that was not taken up but stands under that name is listed as well.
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
    // Pieces not marked lost need no look here. A lost one must still be a regular file of its
    // data length plus kPieceOverhead; a single one missing or cut short rules out gluing the
    // pieces as they are.
    for (std::int64_t k = 0; k < plan.pieces; ++k) {
        if (!losses.Piece(k)) continue;
        const auto status = StatPath(recovery.PiecePath(base, k));
        allThere = allThere && status && status->kind == FileKind::Regular &&
                   status->size == std::uint64_t{plan.PieceLength(k)} + kPieceOverhead;
    }
    if (!allThere)
        return text + "\nWithout them the file cannot be glued, not even with the command line: quorvel-cli glue has "
                      "no option to leave a missing piece out.";
    // The command offered below is given the template's path, so without a template there is
    // nothing to offer.
    if (!StatPath(TemplateName(base))) return text;
    std::string files = StatPath(ChecksumName(base)) ? Quoted(ChecksumName(base)) + " and " : "";
    // Up to three files are named one by one; five are given as the first "to" the last.
    files += recoveryFiles.size() == 1 ? "the recovery file " + Quoted(recoveryFiles[0])
             : recoveryFiles.size() <= 3
                 ? "the recovery files " + ListNames(recoveryFiles)
                 : "the recovery files " + Quoted(recoveryFiles.front()) + " to " + Quoted(recoveryFiles.back());
    return text + "\nOr glue the pieces as they are, the damaged ones' bytes included, with the command line: move " +
           files + " away, then run " + ShellCommand({"quorvel-cli", "glue"}, {TemplateName(base)}) +
           " OUTPUT; nothing checks the pieces then.";
}

}  // namespace quorvel
