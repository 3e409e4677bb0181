#include "recovery/recovery_files.h"

#include "base/hashing_copy.h"
#include "base/progress_meter.h"
#include "base/work_sharing.h"
#include "os/errors.h"
#include "os/file_system.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace quorvel {

std::uint32_t RecoveryFileCount(const RecoveryPlan& plan) { return LayOutRecovery(plan).Files(plan); }

// A percentage enters a plan only as the recovery blocks it asks for, and
// only through whole numbers of them: every plan is made by some whole
// number of blocks wanted. A plan of `files` files holds no more than
// `files` times the groups a file takes blocks of, which bounds the search,
// as does the most a split may ask for.
std::vector<RecoveryPlan> PlansWritingFiles(std::int64_t pieces, std::uint32_t blockSize, std::uint64_t dataBytes,
                                            std::uint32_t files, std::size_t most)
{
    std::vector<RecoveryPlan> plans;
    if (pieces < 1 || blockSize < 1 || files < 1) return plans;
    const std::uint64_t perFile =
        std::clamp<std::uint64_t>(kLargestRecoveryFile / blockSize, 1, static_cast<std::uint64_t>(pieces));
    // No split asks for more than kMostRecoveryPercent of its data.
    const auto mostAsked =
        static_cast<std::uint64_t>(std::ceil(static_cast<double>(pieces) * kMostRecoveryPercent / 100));
    const std::uint64_t mostWanted = std::min<std::uint64_t>(std::uint64_t{files} * perFile, mostAsked);
    for (std::uint64_t wanted = 1; wanted <= mostWanted && plans.size() < most; ++wanted) {
        const RecoveryPlan plan = PlanForBlocks(pieces, blockSize, dataBytes, static_cast<double>(wanted));
        if (RecoveryFileCount(plan) != files) continue;
        if (std::any_of(plans.begin(), plans.end(), [&](const RecoveryPlan& known) {
                return known.perGroup == plan.perGroup && known.groups == plan.groups;
            }))
            continue;
        plans.push_back(plan);
    }
    return plans;
}

// `targets` is indexed by file number and needs an entry for each file of the layout. A null entry
// means that file is not to be written: its blocks are still encoded, then dropped.
void FillRecoveryFiles(const SetRecord& record, const std::vector<const File*>& targets, const EncodeBlocks& encode,
                       unsigned threads, ProgressMeter& meter)
{
    const RecoveryPlan& plan = record.plan;
    const RecoveryLayout layout = LayOutRecovery(plan);
    const std::uint32_t count = layout.Files(plan);
    std::vector<RecoveryHeader> headers;
    for (std::uint32_t f = 0; f < count; ++f) {
        RecoveryHeader header = record;
        header.fileNumber = f;
        header.fileCount = count;
        header.blocks = layout.BlocksOf(plan, f);
        headers.push_back(std::move(header));
    }
    // Finds the place from group and index alone, so parts of blocks may arrive in any order: the
    // layout gives the file and the slot in it, and `offset` counts from the start of the block.
    auto write = [&](std::int32_t group, std::int32_t index, std::uint64_t offset, const unsigned char* bytes,
                     std::size_t length) {
        const std::uint32_t f = layout.FileOf(group, index);
        if (targets[f]) targets[f]->WriteAt(headers[f].BlockOffset(layout.SlotOf(group)) + offset, bytes, length);
    };
    // Has to return with every block written, since the hashing below reads the blocks back from
    // the files.
    encode(write);

    // Each block's checksum, from what was written.
    std::vector<std::pair<std::uint32_t, std::size_t>> blocks;
    // One job for each block rather than each file, so that the threads can share even a single
    // large file.
    for (std::uint32_t f = 0; f < count; ++f)
        if (targets[f])
            for (std::size_t slot = 0; slot < headers[f].blocks.size(); ++slot) blocks.emplace_back(f, slot);
    std::vector<HashingCopy> hashers(std::max(threads, 1u));
    ProgressMeter uncounted({}, 0, "");
    // Each job sets the digest of its own block only and each worker has its own hasher, so no
    // lock is needed. `headers` does not change size while the threads run.
    ShareWork(static_cast<std::int64_t>(blocks.size()), threads, [&](std::int64_t job, unsigned worker) {
        const auto [f, slot] = blocks[static_cast<std::size_t>(job)];
        hashers[worker].Copy(*targets[f], headers[f].BlockOffset(slot), plan.blockSize, nullptr, 0, uncounted);
        headers[f].blocks[slot].digest = hashers[worker].hasher.Final();
        meter.CheckStop();
    });
    // The headers are encoded only now that all digests are filled in; one encoded earlier would
    // carry empty ones.
    for (std::uint32_t f = 0; f < count; ++f) {
        if (!targets[f]) continue;
        const std::vector<unsigned char> bytes = EncodeRecoveryHeader(headers[f]);
        targets[f]->WriteAt(0, bytes.data(), bytes.size());
    }
}

// Returns the names by file number. All the files are open at once, as the encoder may hand over
// blocks for different files in turn.
std::vector<std::string> WriteRecoveryFiles(const std::string& base, const SetRecord& record, const ReadPieceData& read,
                                            unsigned threads, ProgressMeter& meter, bool startWriteback,
                                            const std::function<void(const std::string&)>& willWrite)
{
    const std::uint32_t count = RecoveryFileCount(record.plan);
    std::vector<std::string> names;
    std::vector<File> files;
    std::vector<const File*> targets;
    // `targets` points into `files`. Without this reserve, a growing vector would move the File
    // objects and leave those pointers dangling.
    files.reserve(count);
    for (std::uint32_t f = 0; f < count; ++f) {
        names.push_back(RecoveryName(base, f));
        // Told before the file is opened, so the caller knows the name even when opening or
        // writing it throws.
        willWrite(names.back());
        files.push_back(File::OpenForUpdating(names.back()));
        // Old contents longer than the new would otherwise stay behind the last block, and the
        // file would be found overlong.
        if (files.back().OpenedStatus().size != 0) files.back().Truncate(0);
        targets.push_back(&files.back());
    }
    FillRecoveryFiles(
        record, targets,
        [&](const WriteRecoveryBlock& write) { EncodeRecovery(record.plan, read, write, threads, meter); }, threads,
        meter);
    for (auto& file : files) {
        if (startWriteback) file.StartWriteback();
        file.Close();
    }
    return names;
}

// `k` counts the pieces from 0, whatever number the first one has in its name. The result points
// to a digest inside this object, so it must not outlive it.
PieceExpectation FoundRecovery::Expected(std::int64_t k, std::string name) const
{
    return {std::move(name), record.plan.PieceLength(k), false, &record.pieceDigests[static_cast<std::size_t>(k)],
            "its checksum"};
}

namespace {

// The file number and the block list are left out, as they differ between the files of one set.
bool SameRecord(const RecoveryHeader& a, const RecoveryHeader& b)
{
    return a.identity == b.identity && a.plan.perGroup == b.plan.perGroup && a.plan.groups == b.plan.groups &&
           a.plan.blockSize == b.plan.blockSize && a.fileCount == b.fileCount && a.sourcePath == b.sourcePath &&
           a.firstNumber == b.firstNumber;
}

std::string BlockName(const RecoveryBlockEntry& block)
{
    return "block " + std::to_string(block.index) + " of group " + std::to_string(block.group);
}

}  // namespace

namespace {

// What looking at the names of a set's recovery files found: the files of
// the set with their headers, the blocks they claim to hold, and what was
// wrong with the rest.
struct Survey {
    std::optional<FoundRecovery> found;
    std::map<std::string, std::string> unreadable;  // by name: why
    std::vector<std::string> foreign;
    std::vector<RecoveryHeader> headers;  // by file number
    std::vector<std::uint64_t> sizes;     // by file number
    struct Candidate {
        std::uint32_t file;
        std::size_t slot;
    };
    std::vector<Candidate> candidates;  // blocks within their files' lengths
    std::vector<std::string> cutOff;
    // By file number: each file as it was opened to read its header, held
    // open so that its blocks are checked in that very file; empty where
    // descriptors ran short (half of those spare), and it is opened again.
    // Closed before the search returns: the blocks are read later by a
    // RecoveryBlockReader, and a repair may put a file in another's place.
    std::vector<std::shared_ptr<File>> opened;
    std::size_t descriptorsLeft = SpareDescriptors() / 2;
};

// The recovery file `name`, number `number`, taken into the survey when it
// is the set's.
void Take(Survey& survey, const std::string& name, std::int64_t number,
          const std::function<bool(const RecoveryHeader&)>& belongs, ProgressMeter& meter)
{
    int error = 0;
    if (!StatPath(name, &error)) {
        if (error != ENOENT && error != ENOTDIR && error != ENAMETOOLONG)
            survey.unreadable.emplace(name, SystemError("examine", name, error).what());
        return;
    }
    RecoveryHeader header;
    std::uint64_t size = 0;
    meter.CheckStop();
    auto file = std::make_shared<File>();
    try {
        *file = File::OpenForReading(name);
        size = file->OpenedStatus().size;
        header = ReadRecoveryHeader(*file);
    } catch (const std::runtime_error& failure) {
        survey.unreadable.emplace(name, failure.what());
        return;
    }
    std::optional<FoundRecovery>& found = survey.found;
    if (!(found ? SameRecord(header, found->record) : belongs(header))) {
        survey.foreign.push_back(name);
        return;
    }
    // A name numbered past the files its set has is none of the set's (a
    // copy kept beside them, say): passed over, as once the set is found.
    if (number >= static_cast<std::int64_t>(header.fileCount)) return;
    if (header.fileNumber != number) {
        survey.unreadable.emplace(name, Quoted(name) + " holds recovery file " + std::to_string(header.fileNumber) +
                                            " of its set under another file's name");
        return;
    }
    if (!found) {
        found.emplace();
        found->record = header;
        found->record.blocks.clear();
        found->files.assign(header.fileCount, std::string());
        found->blocks.assign(static_cast<std::size_t>(header.plan.Blocks()), FoundRecovery::Place{});
        survey.opened.assign(header.fileCount, nullptr);
        survey.headers.assign(header.fileCount, RecoveryHeader{});
        survey.sizes.assign(header.fileCount, 0);
    }
    const auto f = static_cast<std::uint32_t>(number);
    found->files[f] = name;
    if (survey.descriptorsLeft > 0) {
        --survey.descriptorsLeft;
        survey.opened[f] = std::move(file);
    }
    for (std::size_t slot = 0; slot < header.blocks.size(); ++slot) {
        if (header.BlockOffset(slot + 1) <= size)
            survey.candidates.push_back({f, slot});
        else
            survey.cutOff.push_back(Quoted(name) + ": " + BlockName(header.blocks[slot]) + " is cut off (the file is " +
                                    std::to_string(size) + " bytes long)");
    }
    survey.headers[f] = std::move(header);
    survey.sizes[f] = size;
}

// The set's recovery files among those at each of `places`, in order;
// once the first is found, only those it says the set has and none found
// yet.
Survey SurveyNames(const std::vector<RecoveryFilesAt>& places,
                   const std::function<bool(const RecoveryHeader&)>& belongs, ProgressMeter& meter)
{
    Survey survey;
    for (const auto& place : places)
        for (std::size_t i = 0; i < place.files.names.size(); ++i) {
            const std::int64_t number = place.files.numbers[i];
            const auto& found = survey.found;
            if (found && (number >= static_cast<std::int64_t>(found->record.fileCount) ||
                          !found->files[static_cast<std::size_t>(number)].empty()))
                continue;
            Take(survey, place.files.names[i], number, belongs, meter);
        }
    return survey;
}

// The lines for the files that are missing, unreadable or cut short.
void NameProblems(Survey& survey, const std::string& base)
{
    FoundRecovery& found = *survey.found;
    for (const auto& [name, why] : survey.unreadable) found.problems.push_back(why);
    for (std::uint32_t f = 0; f < found.record.fileCount; ++f) {
        const std::string name = RecoveryName(base, f);
        // One of another split or unreadable in its place, in whatever case
        // the folder spells it, is named as such, not as missing.
        const bool unreadableInPlace = std::any_of(survey.unreadable.begin(), survey.unreadable.end(),
                                                   [&](const auto& entry) { return IsListedUnder(entry.first, name); });
        if (found.files[f].empty() && !unreadableInPlace && !AnyListedUnder(found.foreign, name))
            found.problems.push_back(Quoted(name) + ": missing");
    }
    for (auto& line : survey.cutOff) found.problems.push_back(std::move(line));
}

// Recovery file `f` as it was found, or opened again into `reopened`.
const File& OpenedAgain(const Survey& survey, std::uint32_t f, File& reopened)
{
    if (const auto& held = survey.opened[f]) return *held;
    reopened = File::OpenForReading(survey.found->files[f]);
    return reopened;
}

// Each candidate block hashed against its checksum: whether it is sound.
// With `keepFileDigests`, a file of just the length its header gives is
// read once, in order: its blocks are checked and its own digest taken on
// the way, and kept when every block is sound. Only then is it the file
// the split wrote.
std::vector<char> CheckBlocks(Survey& survey, unsigned threads, ProgressMeter& meter, bool keepFileDigests)
{
    FoundRecovery& found = *survey.found;
    const auto& candidates = survey.candidates;
    const auto& headers = survey.headers;
    std::vector<char> sound(candidates.size(), 0);
    std::vector<HashingCopy> hashers(std::max(threads, 1u));
    auto check = [&](std::size_t i, const File& file, HashingCopy& hasher, Sha256* whole) {
        const Survey::Candidate& c = candidates[i];
        const RecoveryHeader& header = headers[c.file];
        hasher.Copy(file, header.BlockOffset(c.slot), header.plan.blockSize, nullptr, 0, meter, whole);
        sound[i] = hasher.hasher.Final() == header.blocks[c.slot].digest;
    };
    std::vector<std::vector<std::size_t>> candidatesOf(found.files.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) candidatesOf[candidates[i].file].push_back(i);
    std::vector<std::uint32_t> wholeFiles;
    for (std::uint32_t f = 0; f < found.files.size() && keepFileDigests; ++f)
        if (!found.files[f].empty() && survey.sizes[f] == headers[f].FileSize()) wholeFiles.push_back(f);
    ShareWork(static_cast<std::int64_t>(wholeFiles.size()), threads, [&](std::int64_t job, unsigned worker) {
        meter.CheckStop();
        const std::uint32_t f = wholeFiles[static_cast<std::size_t>(job)];
        File reopened;
        const File& file = OpenedAgain(survey, f, reopened);
        Sha256 whole;
        hashers[worker].Copy(file, 0, headers[f].BlockOffset(0), nullptr, 0, meter, &whole);
        hashers[worker].hasher.Final();  // the header's part of a block digest: none
        for (const std::size_t i : candidatesOf[f]) check(i, file, hashers[worker], &whole);
        const Digest digest = whole.Final();
        const bool allSound =
            std::all_of(candidatesOf[f].begin(), candidatesOf[f].end(), [&](std::size_t i) { return sound[i] != 0; });
        if (allSound && candidatesOf[f].size() == headers[f].blocks.size()) found.fileDigests[f] = digest;
    });
    // The blocks of the other files, one at a time.
    std::vector<std::size_t> blockJobs;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (std::find(wholeFiles.begin(), wholeFiles.end(), candidates[i].file) == wholeFiles.end())
            blockJobs.push_back(i);
    ShareWork(static_cast<std::int64_t>(blockJobs.size()), threads, [&](std::int64_t job, unsigned worker) {
        meter.CheckStop();
        const std::size_t i = blockJobs[static_cast<std::size_t>(job)];
        File reopened;
        check(i, OpenedAgain(survey, candidates[i].file, reopened), hashers[worker], nullptr);
    });
    return sound;
}

}  // namespace

std::optional<FoundRecovery> FindRecovery(const std::vector<RecoveryFilesAt>& places,
                                          const std::function<bool(const RecoveryHeader&)>& belongs, bool checkBlocks,
                                          unsigned threads, ProgressMeter& meter, std::string* unreadableWhenNone,
                                          bool keepFileDigests)
{
    Survey survey = SurveyNames(places, belongs, meter);
    std::optional<FoundRecovery>& found = survey.found;
    if (!found) {
        if (unreadableWhenNone)
            for (const auto& [name, why] : survey.unreadable)
                *unreadableWhenNone += (unreadableWhenNone->empty() ? "" : "; ") + why;
        return std::nullopt;
    }
    found->foreign = std::move(survey.foreign);
    NameProblems(survey, places.front().base);

    found->fileDigests.assign(found->files.size(), std::nullopt);
    found->overlong.assign(found->files.size(), 0);
    for (std::uint32_t f = 0; f < found->files.size(); ++f)
        found->overlong[f] = !found->files[f].empty() && survey.sizes[f] > survey.headers[f].FileSize();
    // The first sound copy of each block is the one used.
    const std::vector<char> sound = checkBlocks ? CheckBlocks(survey, threads, meter, keepFileDigests)
                                                : std::vector<char>(survey.candidates.size(), 1);
    for (std::size_t i = 0; i < survey.candidates.size(); ++i) {
        const Survey::Candidate& c = survey.candidates[i];
        const RecoveryBlockEntry& block = survey.headers[c.file].blocks[c.slot];
        if (!sound[i]) {
            found->problems.push_back(Quoted(found->files[c.file]) + ": " + BlockName(block) +
                                      " does not match its checksum");
            continue;
        }
        auto& place =
            found
                ->blocks[static_cast<std::size_t>(block.group) * static_cast<std::size_t>(found->record.plan.perGroup) +
                         static_cast<std::size_t>(block.index)];
        if (place.file < 0) place = {static_cast<std::int32_t>(c.file), survey.headers[c.file].BlockOffset(c.slot)};
    }
    return std::move(found);
}

RecoveryBlockReader::RecoveryBlockReader(const FoundRecovery& found) : found_(found), open_(found.files.size()) {}

// Opens a recovery file at the first read that needs it and keeps it open for later ones. A block
// without a usable copy is refused before any file is touched.
void RecoveryBlockReader::Read(std::int32_t group, std::int32_t index, std::uint64_t offset, unsigned char* buffer,
                               std::size_t length)
{
    const FoundRecovery::Place& place = found_.At(group, index);
    if (place.file < 0)
        throw Refusal("Block " + std::to_string(index) + " of group " + std::to_string(group) +
                      " of the recovery data is not usable");
    const auto f = static_cast<std::size_t>(place.file);
    {
        // The lock covers only the opening, so that two threads do not open the same file twice;
        // the reads themselves run side by side.
        std::lock_guard lock(mutex_);
        if (!open_[f].IsOpen()) open_[f] = File::OpenForReading(found_.files[f]);
    }
    open_[f].ReadExactly(place.offset + offset, buffer, length);
}

}  // namespace quorvel
