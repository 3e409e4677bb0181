// The portable GF(2^8) arithmetic held to ISA-L's, byte for byte: a set
// written by the Windows build must be the set the Linux build writes. Built
// only where ISA-L is (Linux).

#include "erasure/galois_field.h"

#include <isa-l/erasure_code.h>
#include <isa-l/raid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using Row = std::vector<unsigned char>;

Row RandomRow(std::size_t length, std::mt19937& random)
{
    Row row(length);
    for (auto& byte : row) byte = static_cast<unsigned char>(random());
    return row;
}

std::vector<unsigned char*> Pointers(std::vector<Row>& rows)
{
    std::vector<unsigned char*> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    return pointers;
}

TEST(GaloisField, MultipliesAndInvertsEveryPairAsIsaLDoes)
{
    for (unsigned a = 0; a < 256; ++a) {
        const auto x = static_cast<unsigned char>(a);
        ASSERT_EQ(galois::Inverse(x), gf_inv(x)) << a;
        for (unsigned b = 0; b < 256; ++b) {
            const auto y = static_cast<unsigned char>(b);
            ASSERT_EQ(galois::Multiply(x, y), gf_mul(x, y)) << a << " x " << b;
        }
    }
}

// The recovery rows of k + m are the first m of the 255 - k that k data
// rows allow, in both libraries; every k is checked at its widest and
// narrowest.
TEST(GaloisField, MakesTheCauchyMatrixOfEveryShapeAsIsaLDoes)
{
    for (int k = 1; k < 255; ++k)
        for (const int rows : {k + 1, 255}) {
            const auto size = static_cast<std::size_t>(rows * k);
            Row ours(size, 0xAA), theirs(size, 0x55);
            galois::MakeCauchyMatrix(ours.data(), rows, k);
            gf_gen_cauchy1_matrix(theirs.data(), rows, k);
            ASSERT_EQ(ours, theirs) << "k " << k << ", " << rows << " rows";
        }
}

TEST(GaloisField, MakesTheTablesOfEveryCoefficientAsIsaLDoes)
{
    Row coefficients(256);
    for (unsigned c = 0; c < 256; ++c) coefficients[c] = static_cast<unsigned char>(c);
    Row ours(32 * 256, 0xAA), theirs(32 * 256, 0x55);
    galois::MakeTables(16, 16, coefficients.data(), ours.data());
    ec_init_tables(16, 16, coefficients.data(), theirs.data());
    EXPECT_EQ(ours, theirs);
}

struct Shape {
    int k;
    int m;
};

void PrintTo(const Shape& c, std::ostream* os) { *os << "k = " << c.k << ", m = " << c.m; }

// Small and large code words, the extremes of k + m <= 255 and the sizes
// around the 16 and 32 bytes that vector code takes at a time.
std::vector<Shape> SampledShapes()
{
    std::vector<Shape> shapes;
    for (const int k : {1, 2, 3, 5, 15, 16, 17, 32, 64, 100, 127, 200, 253, 254})
        for (const int m : {1, 2, 3, 4, 7, 16, 33, 100, 128, 254})
            if (k + m <= 255) shapes.push_back({k, m});
    return shapes;
}

// Lengths of every remainder a vector loop may leave, and odd ones.
const std::size_t kLengths[] = {1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 1000, 4097};

class EveryShape : public ::testing::TestWithParam<Shape> {};

TEST_P(EveryShape, EncodesAndAddsRowsAsIsaLDoes)
{
    const auto [k, m] = GetParam();
    std::mt19937 random(static_cast<unsigned>(k * 256 + m));
    Row matrix(static_cast<std::size_t>((k + m) * k));
    gf_gen_cauchy1_matrix(matrix.data(), k + m, k);
    Row tables(32 * static_cast<std::size_t>(k * m));
    ec_init_tables(k, m, matrix.data() + k * k, tables.data());
    for (const std::size_t length : kLengths) {
        SCOPED_TRACE("length " + std::to_string(length));
        std::vector<Row> data;
        for (int i = 0; i < k; ++i) data.push_back(RandomRow(length, random));
        std::vector<Row> ours(static_cast<std::size_t>(m), Row(length, 0xAA));
        std::vector<Row> theirs(static_cast<std::size_t>(m), Row(length, 0x55));
        auto in = Pointers(data);
        auto out = Pointers(ours);
        auto expected = Pointers(theirs);
        galois::Encode(length, k, m, tables.data(), in.data(), out.data());
        ec_encode_data(static_cast<int>(length), k, m, tables.data(), in.data(), expected.data());
        ASSERT_EQ(ours, theirs);

        // Row by row, in another order and onto what is there already.
        std::vector<Row> start;
        for (int i = 0; i < m; ++i) start.push_back(RandomRow(length, random));
        ours = start;
        theirs = start;
        out = Pointers(ours);
        expected = Pointers(theirs);
        for (int i = k - 1; i >= 0; --i) {
            galois::AddInput(length, k, m, i, tables.data(), in[static_cast<std::size_t>(i)], out.data());
            ec_encode_data_update(static_cast<int>(length), k, m, i, tables.data(), in[static_cast<std::size_t>(i)],
                                  expected.data());
        }
        ASSERT_EQ(ours, theirs);
    }
}

// Any k of the k + m rows, data and recovery mixed, as a rebuild picks
// them: both libraries give the same inverse.
TEST_P(EveryShape, InvertsChosenRowsAsIsaLDoes)
{
    const auto [k, m] = GetParam();
    std::mt19937 random(static_cast<unsigned>(k * 256 + m));
    Row matrix(static_cast<std::size_t>((k + m) * k));
    gf_gen_cauchy1_matrix(matrix.data(), k + m, k);
    std::vector<int> rows(static_cast<std::size_t>(k + m));
    for (int i = 0; i < k + m; ++i) rows[static_cast<std::size_t>(i)] = i;
    std::shuffle(rows.begin(), rows.end(), random);
    const auto size = static_cast<std::size_t>(k * k);
    Row chosen(size);
    for (std::size_t r = 0; r < static_cast<std::size_t>(k); ++r)
        std::copy_n(&matrix[static_cast<std::size_t>(rows[r] * k)], k, &chosen[r * static_cast<std::size_t>(k)]);
    Row ourInput = chosen, theirInput = chosen;
    Row ours(size, 0xAA), theirs(size, 0x55);
    ASSERT_TRUE(galois::Invert(ourInput.data(), ours.data(), k));
    ASSERT_EQ(gf_invert_matrix(theirInput.data(), theirs.data(), k), 0);
    EXPECT_EQ(ours, theirs);
}

std::string ShapeName(const ::testing::TestParamInfo<Shape>& info)
{
    return "k" + std::to_string(info.param.k) + "_m" + std::to_string(info.param.m);
}

INSTANTIATE_TEST_SUITE_P(GaloisField, EveryShape, ::testing::ValuesIn(SampledShapes()), ShapeName);

TEST(GaloisField, RefusesASingularMatrixAsIsaLDoes)
{
    // The third row is the sum of the first two.
    const Row singular = {1, 2, 3, 4, 5, 6, 5, 7, 5};
    Row ourInput = singular, theirInput = singular;
    Row ours(9), theirs(9);
    EXPECT_FALSE(galois::Invert(ourInput.data(), ours.data(), 3));
    EXPECT_NE(gf_invert_matrix(theirInput.data(), theirs.data(), 3), 0);
}

TEST(GaloisField, AddsPartsAsIsaLDoes)
{
    std::mt19937 random(5);
    for (const int count : {2, 3, 8}) {
        for (const std::size_t length : {32u, 64u, 4096u + 32u}) {
            // xor_gen wants rows aligned to 32 bytes.
            std::vector<std::unique_ptr<unsigned char, decltype(&std::free)>> rows;
            for (int i = 0; i <= count + 1; ++i)
                rows.emplace_back(static_cast<unsigned char*>(std::aligned_alloc(32, length)), &std::free);
            std::vector<void*> array;
            std::vector<const unsigned char*> parts;
            for (int i = 0; i < count; ++i) {
                const Row bytes = RandomRow(length, random);
                std::copy(bytes.begin(), bytes.end(), rows[static_cast<std::size_t>(i)].get());
                array.push_back(rows[static_cast<std::size_t>(i)].get());
                parts.push_back(rows[static_cast<std::size_t>(i)].get());
            }
            unsigned char* ours = rows[static_cast<std::size_t>(count)].get();
            unsigned char* theirs = rows[static_cast<std::size_t>(count + 1)].get();
            array.push_back(theirs);
            galois::AddParts(count, length, parts.data(), ours);
            ASSERT_EQ(xor_gen(count + 1, static_cast<int>(length), array.data()), 0);
            EXPECT_EQ(Row(ours, ours + length), Row(theirs, theirs + length)) << count << " parts of " << length;
        }
    }
}

}  // namespace
}  // namespace quorvel
