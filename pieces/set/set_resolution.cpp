#include "set/set_resolution.h"

#include "base/hashing_copy.h"
#include "base/progress_meter.h"
#include "formats/checksum_file.h"
#include "formats/file_names.h"
#include "formats/piece_format.h"
#include "formats/recovery_format.h"
#include "os/errors.h"
#include "os/file_system.h"
#include "set/piece_set.h"
#include "set/set_checksums.h"
#include "set/set_description.h"

#include <algorithm>
#include <cerrno>
#include <map>

namespace quorvel {

namespace {

bool RecordsTemplate(const RecoveryHeader& recovery, const TemplateHeader& header)
{
    return SameShape(TemplateFromRecovery(recovery), header) &&
           FileNameOf(recovery.sourcePath) == FileNameOf(header.SourcePath);
}

std::optional<RecoveryHeader> ReadRecoveryHeaderOf(const std::string& path)
{
    try {
        File file = File::OpenForReading(path);
        if (!StartsAsRecoveryFile(file)) return std::nullopt;
        return ReadRecoveryHeader(file);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

// What a set's files at `place` say of it.
struct PlaceWitness {
    std::optional<SetChecksums> sums;        // its checksum file, when it reads as this set's
    std::optional<Digest> sumsIdentity;      // its checksum file's, when sound
    std::optional<RecoveryHeader> recovery;  // its first sound recovery header recording the template
    std::vector<std::string> recoveryNames;  // the recovery files there
    bool anyPiece = false;

    std::optional<Digest> Identity() const
    {
        if (sumsIdentity) return sumsIdentity;
        if (recovery) return recovery->identity;
        return std::nullopt;
    }
};

PlaceWitness Witness(const ResolvedSet& set, const std::string& place, const TemplateHeader& header,
                     ProgressMeter& meter)
{
    PlaceWitness witness;
    meter.CheckStop();
    if (StatPath(ChecksumName(place))) {
        meter.CheckStop();
        try {
            SetChecksums sums = LoadSetChecksums(ChecksumName(place), place, header);
            witness.sumsIdentity = sums.Identity();
            witness.sums = std::move(sums);
        } catch (const std::runtime_error&) {
            // Not this set's, or damaged: it vouches for nothing.
        }
    }
    witness.recoveryNames = set.RecoveryNamesAt(place).names;
    for (const auto& name : witness.recoveryNames) {
        meter.CheckStop();
        const auto& recovery = set.RecoveryHeaderOf(name);
        if (recovery && RecordsTemplate(*recovery, header)) {
            witness.recovery = recovery;
            break;
        }
    }
    for (std::int64_t k = 0; k < header.PieceCount && !witness.anyPiece; ++k)
        witness.anyPiece = StatPath(PieceName(place, header.FirstNumber + k)).has_value();
    return witness;
}

// The data bytes of piece k of a split into pieces of `pieceSize` bytes
// of `dataBytes` in all.
std::uint32_t DataBytesOfPiece(std::int64_t k, std::uint64_t pieceSize, std::uint64_t dataBytes)
{
    const std::uint64_t start = static_cast<std::uint64_t>(k) * pieceSize;
    return static_cast<std::uint32_t>(start >= dataBytes ? 0 : std::min(pieceSize, dataBytes - start));
}

// The digest of piece k at `place` when it is there, of its length and
// sound (see CheckPiece).
std::optional<Digest> PieceDigest(const std::string& place, const TemplateHeader& header, std::int64_t k,
                                  std::uint64_t pieceSize, std::uint64_t dataBytes, ProgressMeter& meter)
{
    const std::string name = PieceName(place, header.FirstNumber + k);
    const std::uint32_t length = DataBytesOfPiece(k, pieceSize, dataBytes);
    if (!SurveyPiece(name, length).Sound()) return std::nullopt;
    meter.CheckStop();
    ProgressMeter stopOnly = StopsOnlyOf(meter);
    HashingCopy hasher;
    PieceExpectation expected{name, length, false, nullptr, {}};
    expected.hash = true;
    return CheckPieceNamed(expected, hasher, stopOnly).digest;
}

// Whether piece `k` at `place` is a sound piece (its header and trailer
// agree with its length) of another length than `pieceSize` and
// `dataBytes` give it.
bool SoundPieceOfAnotherLength(const std::string& place, const TemplateHeader& header, std::int64_t k,
                               std::uint64_t pieceSize, std::uint64_t dataBytes, ProgressMeter& meter)
{
    const std::string name = PieceName(place, header.FirstNumber + k);
    const std::uint32_t length = DataBytesOfPiece(k, pieceSize, dataBytes);
    if (SurveyPiece(name, length).fault != PieceFault::WrongLength) return false;
    meter.CheckStop();
    return SoundOfItsOwnLength(name, meter);
}

// The identity the named file itself carries: a recovery file's, or a
// sound checksum file's.
std::optional<Digest> NamedIdentity(const std::string& named, const TemplateHeader& header,
                                    const std::optional<RecoveryHeader>& namedRecovery)
{
    if (const SideFileName side = SideFileNamed(named); side.kind == SideFileName::Kind::Checksums) {
        const std::string& base = side.splitFile;
        try {
            const SetChecksums sums = LoadSetChecksums(named, base, header);
            return sums.Identity();
        } catch (const std::runtime_error&) {
        }
        return std::nullopt;
    }
    if (namedRecovery) return namedRecovery->identity;
    return std::nullopt;
}

std::string ShapeInWords(const TemplateHeader& shape)
{
    return std::to_string(shape.PieceCount) + " pieces from number " + std::to_string(shape.FirstNumber) + ", " +
           std::to_string(static_cast<std::uint32_t>(shape.SourceLength)) + " bytes";
}

// A template beside `base` that records another shape than the set's
// recovery data there, which the pieces match: the template is the damaged
// file, and the recovery data says what the set is. Nothing when the
// template agrees, or when nothing beside it can outweigh it.
std::optional<RecoveryHeader> OutweighsTemplate(const ResolvedSet& set, const std::string& base,
                                                const TemplateHeader& told, ProgressMeter& meter)
{
    for (const auto& name : set.RecoveryNamesAt(base).names) {
        meter.CheckStop();
        const auto& recovery = set.RecoveryHeaderOf(name);
        if (!recovery || FileNameOf(recovery->sourcePath) != FileNameOf(told.SourcePath)) continue;
        if (RecordsTemplate(*recovery, told)) return std::nullopt;
        const TemplateHeader shape = TemplateFromRecovery(*recovery);
        if (PiecesAgainst(base, shape, recovery->pieceDigests, recovery->plan.blockSize, recovery->plan.dataBytes,
                          meter) != PiecesSay::Agree)
            return std::nullopt;
        return recovery;
    }
    return std::nullopt;
}

}  // namespace

// Hashes the pieces of the right length until one matches its digest: a
// single piece, as a rule. Only a set none of whose pieces match is read
// through.
PiecesSay PiecesAgainst(const std::string& place, const TemplateHeader& header, const std::vector<Digest>& digests,
                        std::uint64_t pieceSize, std::uint64_t dataBytes, ProgressMeter& meter)
{
    bool anySoundLooking = false;
    for (std::int64_t k = 0; k < header.PieceCount && static_cast<std::size_t>(k) < digests.size(); ++k) {
        const auto digest = PieceDigest(place, header, k, pieceSize, dataBytes, meter);
        if (!digest) {
            // A piece sound in itself but of another length than the
            // digests' split gave it disagrees with them as plainly.
            if (!anySoundLooking && SoundPieceOfAnotherLength(place, header, k, pieceSize, dataBytes, meter))
                anySoundLooking = true;
            continue;
        }
        anySoundLooking = true;
        if (*digest == digests[static_cast<std::size_t>(k)]) return PiecesSay::Agree;
    }
    return anySoundLooking ? PiecesSay::Disagree : PiecesSay::Nothing;
}

void ResolvedSet::Keep(const std::string& base, const std::string& path, SetChecksums checksums)
{
    checksumsRead_[base] = ChecksumsRead{path, std::move(checksums), nullptr};
}

void ResolvedSet::Keep(const std::string& path, RecoveryHeader header) { recoveryHeaders_[path] = std::move(header); }

const ResolvedSet::ChecksumsRead& ResolvedSet::ReadAt(const std::string& base) const
{
    const auto known = checksumsRead_.find(base);
    if (known != checksumsRead_.end()) return known->second;
    ChecksumsRead read;
    read.path = FindChecksumFile(base, Lookup(), LookupPath());
    if (read.path) {
        try {
            read.checksums = LoadSetChecksums(*read.path, base, Lookup());
        } catch (const std::runtime_error&) {
            read.failure = std::current_exception();
        }
    }
    return checksumsRead_[base] = std::move(read);
}

PieceSet ResolvedSet::FindPieces(ProgressMeter& meter) const
{
    return FindPieceSet(
        Lookup(), places,
        [this](const PieceSet& recorded, const PieceSet& other, ProgressMeter& m) {
            return PrefersOther(recorded, other, m);
        },
        meter);
}

const std::string& ResolvedSet::MostPiecesPlace(const std::function<void()>& beforeEachPlace) const
{
    if (!mostPieces_) mostPieces_ = BaseWithMostPieces(Lookup(), places, beforeEachPlace);
    return *mostPieces_;
}

const RecoveryNames& ResolvedSet::RecoveryNamesAt(const std::string& place) const
{
    if (const auto known = recoveryNames_.find(place); known != recoveryNames_.end()) return known->second;
    return recoveryNames_[place] = FindRecoveryNames(place);
}

const std::optional<RecoveryHeader>& ResolvedSet::RecoveryHeaderOf(const std::string& path) const
{
    if (const auto known = recoveryHeaders_.find(path); known != recoveryHeaders_.end()) return known->second;
    return recoveryHeaders_[path] = ReadRecoveryHeaderOf(path);
}

bool ResolvedSet::MayHaveRecovery() const
{
    return std::any_of(places.begin(), places.end(), [&](const std::string& place) {
        const RecoveryNames& there = RecoveryNamesAt(place);
        return there.unlisted || !there.names.empty();
    });
}

bool ResolvedSet::PrefersOther(const PieceSet& recorded, const PieceSet& other, ProgressMeter& meter) const
{
    const TemplateHeader header = Lookup();
    const std::string* decidingBase = nullptr;
    for (const std::string* base : {&other.base, &recorded.base})
        if (!decidingBase && ChecksumPathAt(*base)) decidingBase = base;
    const SetChecksums* sums = decidingBase ? UsableChecksumsAt(*decidingBase) : nullptr;
    if (!decidingBase) return other.MatchesRecordedLength(header) && !recorded.MatchesRecordedLength(header);

    // Both sets are hashed in full; the display says so, and a stop is
    // heard as in any other phase.
    meter.StartPhase(Phase::ChoosingSet, recorded.DataBytes() + other.DataBytes() +
                                             kPieceOverhead * (recorded.pieces.size() + other.pieces.size()));
    auto matches = [&](const PieceSet& candidate) {
        meter.CheckStop();
        // Its lines name the pieces by the name of the file split.
        if (!sums || FileNameOf(candidate.base) != FileNameOf(*decidingBase)) return false;
        PieceSet closed{candidate.base, candidate.firstNumber, {}};
        for (const auto& piece : candidate.pieces) closed.pieces.push_back({piece.size, piece.identity, nullptr});
        try {
            return Unsound(CheckAgainstChecksums(closed, *sums, meter)).empty();
        } catch (const std::runtime_error&) {
            return false;
        }
    };
    return !matches(recorded) && matches(other);
}

std::optional<std::string> ResolvedSet::ChecksumPathAt(const std::string& base) const { return ReadAt(base).path; }

const SetChecksums* ResolvedSet::ChecksumsAt(const std::string& base) const
{
    const ChecksumsRead& read = ReadAt(base);
    if (read.failure) std::rethrow_exception(read.failure);
    return read.checksums ? &*read.checksums : nullptr;
}

const SetChecksums* ResolvedSet::UsableChecksumsAt(const std::string& base) const
{
    const ChecksumsRead& read = ReadAt(base);
    return read.checksums ? &*read.checksums : nullptr;
}

namespace {

// What the named file is: a checksum file, a recovery file (with its
// header), or a template.
struct NamedFile {
    bool checksums = false;
    std::optional<RecoveryHeader> recovery;

    bool CarriesIdentity() const { return checksums || recovery.has_value(); }
};

// The template and the set's other files must tell one shape; where they
// differ and the pieces side with the recovery data, the template is the
// damaged file, whichever file was named.
void JudgeTemplate(ResolvedSet& set, const NamedFile& named, ProgressMeter& meter)
{
    const std::string ownBase = CandidateBases(set.header, set.named).back();
    if (!named.recovery) {
        // A checksum file tells no shape of its own; it is read with the
        // template beside it.
        if (const auto recovery = OutweighsTemplate(set, ownBase, set.header, meter)) {
            set.problems.push_back(Quoted(TemplateName(ownBase)) + ": damaged: it records " + ShapeInWords(set.header) +
                                   ", where the set's recovery data, which its pieces match, records " +
                                   ShapeInWords(TemplateFromRecovery(*recovery)));
            set.templateDamaged = true;
            set.header = TemplateFromRecovery(*recovery);
        }
    } else if (StatPath(TemplateName(ownBase))) {
        try {
            const TemplateHeader beside = ReadSetDescription(TemplateName(ownBase));
            if (!SameShape(beside, set.header)) {
                set.problems.push_back(Quoted(TemplateName(ownBase)) + ": damaged: it records " + ShapeInWords(beside) +
                                       ", where the set's other files record " + ShapeInWords(set.header));
                set.templateDamaged = true;
            }
        } catch (const std::runtime_error&) {
            // Unreadable: the checks of the set's files name it.
        }
    }
}

// Which of `places` holds the set, when its files tell; "" while two may
// and only its pieces can tell (see FindPieceSet).
std::string ChoosePlace(const ResolvedSet& set, const NamedFile& named, const std::vector<std::string>& places,
                        const std::vector<PlaceWitness>& witnesses, ProgressMeter& meter)
{
    if (places.size() == 1) return places[0];
    if (named.CarriesIdentity()) {
        // The named file's own place, where any piece of the set is; the
        // recorded place only when its files (or else its first piece of
        // the right length) say it holds this very set.
        for (std::size_t i = 1; i < places.size(); ++i)
            if (witnesses[i].anyPiece) return places[i];
        const auto there = witnesses[0].Identity();
        bool recordedIsThisSet = !set.identity || (there && *there == *set.identity);
        if (set.identity && !there && witnesses[0].anyPiece && named.recovery)
            recordedIsThisSet =
                PiecesAgainst(places[0], set.header, named.recovery->pieceDigests, named.recovery->plan.blockSize,
                              named.recovery->plan.dataBytes, meter) == PiecesSay::Agree;
        return recordedIsThisSet ? places[0] : places[1];
    }
    if (!set.identity) return {};
    // A template: a place whose own files name another set is not this one.
    std::vector<std::string> eligible;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const auto there = witnesses[i].Identity();
        if (!there || *there == *set.identity) eligible.push_back(places[i]);
    }
    return eligible.size() == 1 ? eligible[0] : std::string();
}

// Recovery data no sound checksum file vouches for is the set's only when
// its pieces agree with the checksums it carries.
void JudgeRecoveryData(ResolvedSet& set, const PlaceWitness& witness, const std::string& base, ProgressMeter& meter)
{
    if (!witness.recovery || witness.sumsIdentity || (set.identity && *set.identity != witness.recovery->identity))
        return;
    const RecoveryHeader& recovery = *witness.recovery;
    const PiecesSay say =
        PiecesAgainst(base, set.header, recovery.pieceDigests, recovery.plan.blockSize, recovery.plan.dataBytes, meter);
    if (say == PiecesSay::Disagree) {
        set.recoveryForeign = true;
        if (set.identity && *set.identity == recovery.identity) set.identity.reset();
        for (const auto& name : witness.recoveryNames)
            set.problems.push_back(Quoted(name) + ": recovery data of another split (no piece of this set matches the "
                                                  "checksums it carries); not used");
    } else if (!set.identity) {
        set.identity = recovery.identity;
    }
}

// A checksum file and recovery data that name different sets: the pieces
// decide, where they differ, which of the two is the set's. The recovery
// header checks itself; a checksum file can only be wrong, so where no
// piece tells (only the split file's line differs, say) the recovery data
// is believed.
void JudgeChecksumFile(ResolvedSet& set, const PlaceWitness& witness, const std::string& base, ProgressMeter& meter)
{
    if (!witness.sumsIdentity || !witness.recovery || *witness.sumsIdentity == witness.recovery->identity) return;
    const RecoveryHeader& recovery = *witness.recovery;
    const SetChecksums& sums = *witness.sums;
    std::int64_t differing = 0;
    std::int64_t recoverySays = 0;
    std::int64_t sumsSay = 0;
    for (std::size_t k = 0; k < recovery.pieceDigests.size() && k < sums.pieceDigest.size(); ++k) {
        if (recovery.pieceDigests[k] == sums.pieceDigest[k]) continue;
        ++differing;
        const auto digest = PieceDigest(base, set.header, static_cast<std::int64_t>(k), recovery.plan.blockSize,
                                        recovery.plan.dataBytes, meter);
        if (digest && *digest == recovery.pieceDigests[k]) ++recoverySays;
        if (digest && *digest == sums.pieceDigest[k]) ++sumsSay;
    }
    if (recoverySays >= sumsSay && (recoverySays > 0 || differing == 0)) {
        set.identity = recovery.identity;
        set.checksumFileDamaged = true;
        set.problems.push_back(Quoted(sums.file) +
                               ": damaged: it disagrees with the set's recovery data, which its pieces match");
    }
}

}  // namespace

ResolvedSet ResolveSet(const std::string& named, ProgressMeter& meter, bool toRepair)
{
    ResolvedSet set;
    set.named = named;
    NamedFile namedFile;
    set.header = toRepair ? ReadSetDescriptionToRepair(named, &namedFile.recovery)
                          : ReadSetDescription(named, &namedFile.recovery);
    namedFile.checksums = SideFileNamed(named).kind == SideFileName::Kind::Checksums;
    if (namedFile.recovery) set.Keep(named, *namedFile.recovery);
    meter.CheckStop();
    JudgeTemplate(set, namedFile, meter);

    // The recorded place first, then those beside the named file; what
    // each one's files say of the set.
    const std::vector<std::string> places = CandidateBases(set.header, named);
    std::vector<PlaceWitness> witnesses;
    for (const auto& place : places) witnesses.push_back(Witness(set, place, set.header, meter));

    meter.CheckStop();
    if (namedFile.CarriesIdentity()) {
        // A checksum file named where a place's own is: read already.
        std::size_t own = places.size();
        for (std::size_t i = 0; i < places.size() && namedFile.checksums; ++i)
            if (ChecksumName(places[i]) == named) own = i;
        set.identity =
            own < places.size() ? witnesses[own].sumsIdentity : NamedIdentity(named, set.header, namedFile.recovery);
    }
    // A template (or a damaged stand-in): the files beside it say which set
    // it came with, else those where the split wrote it.
    for (std::size_t i = places.size(); i-- > 0 && !set.identity;) set.identity = witnesses[i].Identity();
    set.place = ChoosePlace(set, namedFile, places, witnesses, meter);

    const std::size_t at =
        set.place.empty()
            ? 0
            : static_cast<std::size_t>(std::find(places.begin(), places.end(), set.place) - places.begin());
    const PlaceWitness& witness = witnesses[std::min(at, witnesses.size() - 1)];
    const std::string& base = set.place.empty() ? places[0] : set.place;
    JudgeRecoveryData(set, witness, base, meter);
    JudgeChecksumFile(set, witness, base, meter);

    set.places = CandidateBases(set.Lookup(), set.LookupPath());
    // The checksum files read here are those the stages after it use.
    for (std::size_t i = 0; i < places.size(); ++i)
        if (witnesses[i].sums) set.Keep(places[i], ChecksumName(places[i]), std::move(*witnesses[i].sums));
    return set;
}

}  // namespace quorvel
