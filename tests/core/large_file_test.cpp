// A file past 4 GiB: offsets and lengths must be 64-bit all the way, and the
// template keeps the low 32 bits of the length.

#include "file_bytes.h"
#include "formats/template_format.h"
#include "operations.h"
#include "temp_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

namespace quorvel {
namespace {

using support::TempDir;

constexpr std::uint64_t kLength = (std::uint64_t{4} << 30) + 3 * 1350000 + 7;
// Marks placed around the boundaries where 32-bit arithmetic would go wrong.
const std::vector<std::uint64_t> kMarks = {0,
                                           1349999,
                                           1350000,
                                           (std::uint64_t{2} << 30) - 1,
                                           std::uint64_t{4} << 30,
                                           (std::uint64_t{4} << 30) + 1350001,
                                           kLength - 1};

void MarkAt(int fd, std::uint64_t offset)
{
    const unsigned char mark = static_cast<unsigned char>(0x5A ^ (offset % 251));
    ASSERT_EQ(::pwrite(fd, &mark, 1, static_cast<off_t>(offset)), 1);
}

TEST(LargeFileTest, SparseFileOverFourGigabytesRoundTrips)
{
    TempDir dir;
    const std::string source = dir / "big";
    {
        const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kLength)), 0);
        for (auto offset : kMarks) MarkAt(fd, offset);
        ::close(fd);
    }
    std::string failure;
    ASSERT_TRUE(Module1::SplitFile(source, 0, failure, Module1::kPieceSize)) << failure;
    const auto bytes = support::ReadBytes(source + ".tem");
    const TemplateHeader header = DecodeTemplate(bytes.data(), bytes.size(), "big.tem");
    EXPECT_EQ(static_cast<std::uint32_t>(header.SourceLength), static_cast<std::uint32_t>(kLength));
    EXPECT_EQ(header.PieceCount, 3185);  // ceiling of 4,299,017,303 / 1,350,000

    ASSERT_TRUE(Module1::GlueFile(source + ".tem", dir / "copy", failure)) << failure;
    ::unlink((source + ".000").c_str());  // keep the disk use down while comparing

    // Compare the whole copy with the original, a block at a time.
    const int a = ::open(source.c_str(), O_RDONLY), b = ::open((dir / "copy").c_str(), O_RDONLY);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    std::vector<unsigned char> bufferA(1 << 20), bufferB(1 << 20);
    std::uint64_t offset = 0;
    for (;;) {
        const ssize_t na = ::read(a, bufferA.data(), bufferA.size());
        const ssize_t nb = ::read(b, bufferB.data(), bufferB.size());
        ASSERT_EQ(na, nb) << "at " << offset;
        if (na <= 0) break;
        ASSERT_TRUE(std::equal(bufferA.begin(), bufferA.begin() + na, bufferB.begin())) << "near " << offset;
        offset += static_cast<std::uint64_t>(na);
    }
    ::close(a);
    ::close(b);
    EXPECT_EQ(offset, kLength);
}

}  // namespace
}  // namespace quorvel
