#include "erasure/reed_solomon.h"

#include "erasure/field_arithmetic.h"
#include "erasure/recovery_plan.h"
#include "os/errors.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quorvel {

namespace {
// The expanded tables take 32 bytes per coefficient.
constexpr std::size_t kTableBytes = 32;

}  // namespace

GroupCode::GroupCode(int dataRows, int recoveryRows) : k_(dataRows), m_(recoveryRows)
{
    if (k_ < 1 || m_ < 1 || k_ + m_ > kLargestCodeWord)
        throw Refusal("A code word of " + std::to_string(k_) + " data and " + std::to_string(m_) +
                      " recovery blocks is not possible");
    const auto k = static_cast<std::size_t>(k_);
    const auto m = static_cast<std::size_t>(m_);
    matrix_.resize((k + m) * k);
    field::MakeCauchyMatrix(matrix_.data(), k_ + m_, k_);
    encodeTables_.resize(kTableBytes * k * m);
    field::MakeTables(k_, m_, matrix_.data() + k * k, encodeTables_.data());
}

void GroupCode::Encode(std::size_t length, unsigned char* const* data, unsigned char* const* recovery) const
{
    field::Encode(length, k_, m_, encodeTables_.data(), data, recovery);
}

void GroupCode::AddDataRow(int row, std::size_t length, const unsigned char* bytes,
                           unsigned char* const* recovery) const
{
    AddRow(encodeTables_, k_, m_, row, length, bytes, recovery);
}

std::vector<unsigned char> GroupCode::RebuildTables(const std::vector<int>& used, const std::vector<int>& lost) const
{
    const auto k = static_cast<std::size_t>(k_);
    if (used.size() != k) throw Refusal("Rebuilding needs exactly " + std::to_string(k) + " rows");
    std::vector<unsigned char> rows = SolveForLost(used, lost);
    if (rows.empty()) rows = InvertForLost(used, lost);
    std::vector<unsigned char> tables(kTableBytes * k * std::max<std::size_t>(lost.size(), 1));
    if (!lost.empty()) field::MakeTables(k_, static_cast<int>(lost.size()), rows.data(), tables.data());
    return tables;
}

// The usual case: every data row not lost is used, with as many recovery
// rows as rows are lost. The sound data rows are known, so only the small
// system of the lost rows in the chosen recovery rows is inverted, which
// takes lost x lost x k steps where inverting all of the used rows would
// take k x k x k (a set of 250 pieces per group losing one).
std::vector<unsigned char> GroupCode::SolveForLost(const std::vector<int>& used, const std::vector<int>& lost) const
{
    const auto k = static_cast<std::size_t>(k_);
    std::vector<int> seen(k + static_cast<std::size_t>(m_), 0);
    std::vector<std::size_t> recovery;  // positions in `used` of recovery rows
    for (std::size_t r = 0; r < used.size(); ++r) {
        if (used[r] < 0 || used[r] >= k_ + m_ || seen[static_cast<std::size_t>(used[r])]++) return {};
        if (used[r] >= k_) recovery.push_back(r);
    }
    for (const int row : lost)
        if (row < 0 || row >= k_ || seen[static_cast<std::size_t>(row)]++) return {};
    const std::size_t n = lost.size();
    if (n == 0 || recovery.size() != n) return {};
    // a[i][j]: what lost row j contributes to the i-th chosen recovery row.
    std::vector<unsigned char> a(n * n);
    std::vector<unsigned char> inverse(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            a[i * n + j] = matrix_[static_cast<std::size_t>(used[recovery[i]]) * k + static_cast<std::size_t>(lost[j])];
    if (!field::Invert(a.data(), inverse.data(), static_cast<int>(n))) return {};
    // lost = inverse x (chosen recovery rows + what the sound data rows
    // contribute to them); addition is subtraction in GF(2^8).
    std::vector<unsigned char> rows(n * k, 0);
    for (std::size_t l = 0; l < n; ++l) {
        unsigned char* row = &rows[l * k];
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char factor = inverse[l * n + i];
            const unsigned char* coded = &matrix_[static_cast<std::size_t>(used[recovery[i]]) * k];
            row[recovery[i]] ^= factor;
            for (std::size_t r = 0; r < used.size(); ++r)
                if (used[r] < k_) row[r] ^= field::Multiply(factor, coded[static_cast<std::size_t>(used[r])]);
        }
    }
    return rows;
}

std::vector<unsigned char> GroupCode::InvertForLost(const std::vector<int>& used, const std::vector<int>& lost) const
{
    const auto k = static_cast<std::size_t>(k_);
    std::vector<unsigned char> chosen(k * k);
    for (std::size_t r = 0; r < k; ++r) {
        if (used[r] < 0 || used[r] >= k_ + m_) throw Refusal("No such row in the code word");
        std::memcpy(&chosen[r * k], &matrix_[static_cast<std::size_t>(used[r]) * k], k);
    }
    std::vector<unsigned char> inverse(k * k);
    if (!field::Invert(chosen.data(), inverse.data(), k_))
        throw Refusal("The rows chosen to rebuild from do not determine the lost ones");
    // data = inverse x used, so a lost data row is its row of the inverse.
    std::vector<unsigned char> rows(lost.size() * k);
    for (std::size_t i = 0; i < lost.size(); ++i) {
        if (lost[i] < 0 || lost[i] >= k_) throw Refusal("Only data rows are rebuilt");
        std::memcpy(&rows[i * k], &inverse[static_cast<std::size_t>(lost[i]) * k], k);
    }
    return rows;
}

void GroupCode::Rebuild(const std::vector<unsigned char>& tables, int dataRows, int lostCount, std::size_t length,
                        unsigned char* const* used, unsigned char* const* lost)
{
    field::Encode(length, dataRows, lostCount, tables.data(), used, lost);
}

void GroupCode::AddRow(const std::vector<unsigned char>& tables, int dataRows, int lostCount, int source,
                       std::size_t length, const unsigned char* bytes, unsigned char* const* lost)
{
    field::AddInput(length, dataRows, lostCount, source, tables.data(), bytes, lost);
}

void GroupCode::AddParts(unsigned char* const* parts, int count, std::size_t length, unsigned char* sum)
{
    // Addition in GF(2^8) is exclusive or.
    if (count == 1) {
        std::memcpy(sum, parts[0], length);
        return;
    }
    field::AddParts(count, length, parts, sum);
}

}  // namespace quorvel
