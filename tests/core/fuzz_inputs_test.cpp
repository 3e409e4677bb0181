// Every fuzz input kept in the repository, seeds and the regressions found
// by fuzzing alike, run through the same checks as the fuzz targets.

#include "fuzz_checks.h"

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

struct FuzzTarget {
    const char* name;
    void (*check)(const std::uint8_t*, std::size_t);
};

// Named in test lists and failures by its name, not its bytes.
void PrintTo(const FuzzTarget& c, std::ostream* os) { *os << c.name; }

class KeptFuzzInputsTest : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(KeptFuzzInputsTest, PassTheirChecks)
{
    int inputs = 0;
    for (const char* kind : {"seeds", "regressions"}) {
        const fs::path folder = fs::path(QUORVEL_FUZZ_INPUTS) / kind / GetParam().name;
        if (!fs::exists(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (!entry.is_regular_file() || entry.path().filename().string().front() == '.') continue;
            SCOPED_TRACE(entry.path().string());
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                                  std::istreambuf_iterator<char>());
            // A broken promise aborts, which fails this test with the message.
            GetParam().check(bytes.data(), bytes.size());
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0) << "no inputs kept for " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Targets, KeptFuzzInputsTest,
                         ::testing::Values(FuzzTarget{"template", fuzz::CheckTemplateBytes},
                                           FuzzTarget{"piece_check", fuzz::CheckPieceVerdicts},
                                           FuzzTarget{"glue", fuzz::CheckGlueOverFiles},
                                           FuzzTarget{"checksum_file", fuzz::CheckChecksumText},
                                           FuzzTarget{"recovery_header", fuzz::CheckRecoveryHeaderBytes}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
