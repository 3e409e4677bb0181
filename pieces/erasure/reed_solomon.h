#pragma once
// The erasure code of one group (field_arithmetic.h): k data rows and m recovery
// rows, coded with the Cauchy matrix [I; C] of (k + m) x k, any k rows of
// which can be inverted. Data rows are 0 .. k-1, recovery rows k .. k+m-1.
// All arithmetic is over GF(2^8) as ISA-L does it.

#include <cstddef>
#include <vector>

namespace quorvel {

class GroupCode {
public:
    GroupCode(int dataRows, int recoveryRows);

    int DataRows() const { return k_; }
    int RecoveryRows() const { return m_; }

    // Computes every recovery row of a column of `length` bytes from the k
    // data rows.
    void Encode(std::size_t length, unsigned char* const* data, unsigned char* const* recovery) const;

    // Adds `length` bytes of data row `row`, times its coefficients, into
    // each recovery row: the recovery rows, summed a data row at a time.
    void AddDataRow(int row, std::size_t length, const unsigned char* bytes, unsigned char* const* recovery) const;

    // Tables that rebuild the data rows `lost` from the k rows `used` (any
    // mix of data and recovery rows, in any order). Throws when they do not
    // determine the lost rows.
    std::vector<unsigned char> RebuildTables(const std::vector<int>& used, const std::vector<int>& lost) const;

    // Rebuilds `lostCount` rows of a column from the k used rows' bytes.
    static void Rebuild(const std::vector<unsigned char>& tables, int dataRows, int lostCount, std::size_t length,
                        unsigned char* const* used, unsigned char* const* lost);

    // Adds the `length` bytes of used row `source` (its place in the used
    // rows the tables were made for), times its coefficients, into each of
    // the `lostCount` rebuilt rows. A row may be added in parts and the rows
    // in any order; the rebuilt rows start as zeros.
    static void AddRow(const std::vector<unsigned char>& tables, int dataRows, int lostCount, int source,
                       std::size_t length, const unsigned char* bytes, unsigned char* const* lost);

    // Puts the sum of rows `parts[0 .. count-1]` of `length` bytes into
    // `sum`, a row of its own (all 32-byte aligned, `length` a multiple of
    // 32): partial rebuilt rows added up.
    static void AddParts(unsigned char* const* parts, int count, std::size_t length, unsigned char* sum);

private:
    // The rows of coefficients that make each lost row from the used ones;
    // SolveForLost gives nothing when its shortcut does not apply.
    std::vector<unsigned char> SolveForLost(const std::vector<int>& used, const std::vector<int>& lost) const;
    std::vector<unsigned char> InvertForLost(const std::vector<int>& used, const std::vector<int>& lost) const;

    int k_;
    int m_;
    std::vector<unsigned char> matrix_;  // (k + m) x k
    std::vector<unsigned char> encodeTables_;
};

}  // namespace quorvel
