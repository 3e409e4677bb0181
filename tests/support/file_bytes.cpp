/*
 * Makes test data that is the same on every run, and writes, reads, copies and lists whole files
 * in memory so that results can be compared byte for byte. Most failures to open or write are
 * thrown as exceptions.
 */
#include "file_bytes.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quorvel::support {

Bytes Pattern(std::size_t size, unsigned seed)
{
    Bytes bytes(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        // Takes bits from the middle of the state, since the lowest bits of such a generator
        // repeat after very few steps.
        byte = static_cast<unsigned char>(state >> 16);
    }
    return bytes;
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write test file " + path);
}

Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read test file " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, Bytes> RegularFilesIn(const std::string& folder)
{
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadBytes(entry.path().string());
    return files;
}

bool Exists(const std::string& path)
{
    std::error_code error;
    // Looks at the link itself, so a symbolic link whose target is gone still counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

Bytes PieceFileBytes(const Bytes& data)
{
    const auto n = static_cast<std::uint32_t>(data.size());
    Bytes file = {1, 0};
    // Lowest byte first: a size of 300 is stored as 44, 1, 0, 0. The size is repeated after the
    // data, so 3 data bytes make a file of 2 + 4 + 4 + 3 + 4 = 17 bytes.
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<unsigned char>(n >> (8 * i)));
    file.insert(file.end(), {1, 0, 0, 0});
    file.insert(file.end(), data.begin(), data.end());
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<unsigned char>(n >> (8 * i)));
    return file;
}

// `from + count` must not exceed the size of `bytes`; nothing here checks it.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

void CopyOver(const std::string& from, const std::string& to)
{
    std::filesystem::remove(to);
    std::filesystem::copy_file(from, to);
}

void WriteSparseFile(const std::string& path, std::uint64_t size)
{
    // resize_file() needs an existing file, so an empty one is made first.
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    std::error_code error;
    // Lengthened without writing: a hole on any file system that keeps them.
    std::filesystem::resize_file(path, size, error);
    if (error) throw std::runtime_error("cannot make sparse test file " + path);
}

}  // namespace quorvel::support
