// What both backends of file_system.h share: the names of temporary files,
// moving a File, and the calls made of other calls.

#include "os/errors.h"
#include "os/file_system.h"
#include "os/paths.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <utility>

namespace quorvel {

std::string OverTheNameLimit(std::size_t bytes)
{
    return std::to_string(bytes) + " bytes long, over the file-name limit (NAME_MAX) of " + std::to_string(kNameLimit) +
           " bytes";
}

// The folder part is kept, so a temporary made from this prefix lies beside its target and can be
// renamed over it within one file system.
std::string TemporaryPrefix(const std::string& finalPath)
{
    constexpr const char* kMark = ".quorvel-";
    // Leaves space for the leading dot, the mark and the random letters: with a limit of 255 and
    // six letters, 255 - 1 - 9 - 6 = 239 bytes of the name fit.
    const std::size_t room = kNameLimit - 1 - std::strlen(kMark) - kTemporaryRandomLetters;
    std::string name = FileNameOf(finalPath);
    if (name.size() > room) {
        // Cut at the start of a character, not inside one.
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return FolderOf(finalPath) + "." + name + kMark;
}

std::string RandomLetters()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    // Both bounds are inclusive: 62 characters and the closing null make 63, so 61, the index of
    // '9', is the highest pick.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string letters;
    for (std::size_t i = 0; i < kTemporaryRandomLetters; ++i) letters += kLetters[pick(random)];
    return letters;
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, kNoFile)), path_(std::move(other.path_)), opened_(other.opened_)
{
}

File& File::operator=(File&& other) noexcept
{
    // Moving a file onto itself must change nothing: Release() would close the very handle about
    // to be taken.
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, kNoFile);
        path_ = std::move(other.path_);
        opened_ = other.opened_;
    }
    return *this;
}

File::~File() { Release(); }

void File::ReadExactly(std::uint64_t offset, void* buffer, std::size_t size) const
{
    if (ReadAt(offset, buffer, size) != size) throw EndedEarly(path_);
}

std::size_t SpareDescriptors()
{
    // For the output, the template, the checksum and recovery files, a
    // lock or two, and what a library may open meanwhile.
    constexpr std::size_t kKeptForOtherWork = 64;
    const std::size_t limit = OpenFileLimit();
    const std::size_t inUse = OpenDescriptorCount();
    return limit > inUse + kKeptForOtherWork ? limit - inUse - kKeptForOtherWork : 0;
}

// Less room taken than the size means holes, judged by the status kept in opened_, not by the file
// as it is now.
bool File::OpenedSparse() const { return opened_.allocated < opened_.size; }

void RemoveIfPresent(const std::string& path, const std::string& what)
{
    const int error = RemoveFile(path);
    // A file already gone counts as removed.
    if (error != 0 && error != ENOENT) throw SystemError("remove " + what, path, error);
}

void RemoveQuietly(const std::string& path) noexcept { (void)RemoveFile(path); }

}  // namespace quorvel
