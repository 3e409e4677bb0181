/*
 * Erasure coding for one group of rows, with ISA-L doing the field arithmetic. The constructor
 * builds a matrix that has one row per data or recovery row, and Encode applies its recovery part.
 * To recover data rows, RebuildTables turns a choice of surviving rows into tables, and Rebuild
 * applies those tables to the bytes of the same rows, as often as needed for successive stretches
 * of data.
 */
#include "recovery/reed_solomon.h"

#include "errors.h"
#include "recovery/recovery_plan.h"

#include <isa-l/erasure_code.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace quorvel {

namespace {
// ISA-L's expanded tables take 32 bytes per coefficient.
constexpr std::size_t kTableBytes = 32;
}  // namespace

GroupCode::GroupCode(int dataRows, int recoveryRows) : k_(dataRows), m_(recoveryRows)
{
    // Must come before the casts below, which would turn a negative count into a huge size.
    if (k_ < 1 || m_ < 1 || k_ + m_ > kLargestCodeWord)
        throw Refusal("A code word of " + std::to_string(k_) + " data and " + std::to_string(m_) +
                      " recovery blocks is not possible");
    const auto k = static_cast<std::size_t>(k_);
    const auto m = static_cast<std::size_t>(m_);
    matrix_.resize((k + m) * k);
    gf_gen_cauchy1_matrix(matrix_.data(), k_ + m_, k_);
    // With 10 data and 3 recovery rows the matrix is 13 x 10 = 130 bytes. Its first 100 are the
    // identity, so encoding starts from row 10 and needs 32 x 10 x 3 = 960 table bytes.
    encodeTables_.resize(kTableBytes * k * m);
    ec_init_tables(k_, m_, matrix_.data() + k * k, encodeTables_.data());
}

void GroupCode::Encode(std::size_t length, unsigned char* const* data, unsigned char* const* recovery) const
{
    ec_encode_data(static_cast<int>(length), k_, m_, const_cast<unsigned char*>(encodeTables_.data()),
                   const_cast<unsigned char**>(data), const_cast<unsigned char**>(recovery));
}

// The order of `used` fixes the order in which Rebuild must be given the row buffers.
std::vector<unsigned char> GroupCode::RebuildTables(const std::vector<int>& used, const std::vector<int>& lost) const
{
    const auto k = static_cast<std::size_t>(k_);
    if (used.size() != k) throw Refusal("Rebuilding needs exactly " + std::to_string(k) + " rows");
    std::vector<unsigned char> chosen(k * k);
    for (std::size_t r = 0; r < k; ++r) {
        if (used[r] < 0 || used[r] >= k_ + m_) throw Refusal("No such row in the code word");
        std::memcpy(&chosen[r * k], &matrix_[static_cast<std::size_t>(used[r]) * k], k);
    }
    std::vector<unsigned char> inverse(k * k);
    // A row chosen twice leaves the matrix singular and ends here.
    if (gf_invert_matrix(chosen.data(), inverse.data(), k_) != 0)
        throw Refusal("The rows chosen to rebuild from do not determine the lost ones");
    // data = inverse x used, so a lost data row is its row of the inverse.
    std::vector<unsigned char> rows(lost.size() * k);
    for (std::size_t i = 0; i < lost.size(); ++i) {
        if (lost[i] < 0 || lost[i] >= k_) throw Refusal("Only data rows are rebuilt");
        std::memcpy(&rows[i * k], &inverse[static_cast<std::size_t>(lost[i]) * k], k);
    }
    std::vector<unsigned char> tables(kTableBytes * k * std::max<std::size_t>(lost.size(), 1));
    if (!lost.empty()) ec_init_tables(k_, static_cast<int>(lost.size()), rows.data(), tables.data());
    return tables;
}

void GroupCode::Rebuild(const std::vector<unsigned char>& tables, int dataRows, int lostCount, std::size_t length,
                        unsigned char* const* used, unsigned char* const* lost)
{
    ec_encode_data(static_cast<int>(length), dataRows, lostCount, const_cast<unsigned char*>(tables.data()),
                   const_cast<unsigned char**>(used), const_cast<unsigned char**>(lost));
}

}  // namespace quorvel
