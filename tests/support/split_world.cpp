/*
 * Makes split sets in a temporary folder and then moves, copies, removes or damages their files by
 * paths relative to its root. Failures surface as exceptions, so a test doesn't go on with a set
 * it didn't get.
 */
#include "split_world.h"

#include "operations.h"

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quorvel::support {

void SplitWorld::Split(const std::string& relative, const Bytes& content, std::int32_t pieceSize,
                       double recoveryPercent)
{
    fs::create_directories(fs::path(dir / relative).parent_path());
    WriteBytes(dir / relative, content);
    Module1::SplitOptions options;
    options.syncToDisk = false;
    options.recoveryPercent = recoveryPercent;
    std::string failure;
    if (!Module1::SplitFile(dir / relative, 0, failure, pieceSize, {}, options)) throw std::runtime_error(failure);
}

void SplitWorld::Move(const std::string& from, const std::string& to) const
{
    fs::create_directories(fs::path(dir / to).parent_path());
    fs::rename(dir / from, dir / to);
}

void SplitWorld::Copy(const std::string& from, const std::string& to) const
{
    fs::create_directories(fs::path(dir / to).parent_path());
    CopyOver(dir / from, dir / to);
}

void SplitWorld::Remove(const std::string& relative) const
{
    // fs::remove returns false for a missing file instead of throwing, which would let a misspelt
    // name pass unnoticed.
    if (!fs::remove(dir / relative)) throw std::runtime_error(relative + " was not there to remove");
}

void SplitWorld::Flip(const std::string& relative, std::int64_t offset) const
{
    Bytes bytes = ReadBytes(dir / relative);
    // In a file of 100 bytes, -1 becomes 99, the last byte. An offset outside the file makes at()
    // throw before anything is written back.
    const auto at = offset < 0 ? static_cast<std::int64_t>(bytes.size()) + offset : offset;
    bytes.at(static_cast<std::size_t>(at)) ^= 0x10;
    WriteBytes(dir / relative, bytes);
}

std::map<std::string, Bytes> SplitWorld::Files() const
{
    std::map<std::string, Bytes> files;
    // Keys use forward slashes on every platform. Folders get no entry, so an empty one left
    // behind does not show.
    for (const auto& entry : fs::recursive_directory_iterator(dir.root()))
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(dir.root()).generic_string()] = ReadBytes(entry.path().string());
    return files;
}

}  // namespace quorvel::support
