/*
 * Multiplies, inverts and sums bytes as elements of a 256-element field, where adding is XOR and a
 * product comes from adding logarithms. Coding runs in two stages: MakeTables expands a
 * coefficient matrix into small product tables through Multiply, then Encode and AddInput pass
 * those tables to EncodeRow, which does the bulk by vector instructions where the processor has
 * them and the rest byte by byte. MakeCauchyMatrix supplies coefficients and Invert turns a square
 * matrix of them round for decoding. The only shared state is constant, so calls on separate
 * buffers may run at once.
 */
#include "erasure/galois_field.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quorvel::galois {

namespace {

// 16 products of the low nibble, then 16 of the high nibble.
constexpr std::size_t kTableBytes = 32;

// Logarithms to base 2 and their powers, filled in at compile time. log[0] stays 0 although zero
// has no logarithm, so callers must test for zero before looking it up.
struct LogTables {
    std::array<unsigned char, 256> log{};
    std::array<unsigned char, 256> power{};  // power[255] = power[0]: no reduction of a sum of two logs below 255
    constexpr LogTables()
    {
        // Doubling from 1 visits each non-zero byte once in 255 steps. A value that outgrows 8
        // bits is reduced by the polynomial: 0x80 doubles to 0x100, which becomes 0x1d, so
        // power[8] = 0x1d and log[0x1d] = 8.
        unsigned value = 1;
        for (unsigned i = 0; i < 255; ++i) {
            power[i] = static_cast<unsigned char>(value);
            log[value] = static_cast<unsigned char>(i);
            value <<= 1;
            if (value & 0x100) value ^= 0x11d;
        }
        power[255] = power[0];
    }
};
constexpr LogTables kTables;

// The product of one coefficient's tables and one byte.
inline unsigned char Times(const unsigned char* table, unsigned char byte)
{
    // Multiplication distributes over XOR, so the two nibbles can be looked up apart: for byte
    // 0xa7 this is table[7] ^ table[26], the products with 0x07 and 0xa0.
    return static_cast<unsigned char>(table[byte & 0x0f] ^ table[16 + (byte >> 4)]);
}

// 16 bytes at a time through pshufb, as ISA-L does it: each table half is a
// lookup of 16 entries by nibble. The tail left is done byte by byte.
#if defined(__x86_64__)
__attribute__((target("ssse3"))) std::size_t EncodeVectors(std::size_t length, int k, const unsigned char* tables,
                                                           const unsigned char* const* inputs, unsigned char* output,
                                                           bool add)
{
    const __m128i nibble = _mm_set1_epi8(0x0f);
    std::size_t at = 0;
    // Stops at the last whole 16 bytes, so nothing past `length` is touched: a length of 100
    // returns 96 and leaves 4 bytes to the caller.
    for (; at + 16 <= length; at += 16) {
        __m128i sum = add ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(output + at)) : _mm_setzero_si128();
        for (int j = 0; j < k; ++j) {
            const unsigned char* table = tables + kTableBytes * static_cast<std::size_t>(j);
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16));
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inputs[j] + at));
            sum = _mm_xor_si128(sum, _mm_shuffle_epi8(low, _mm_and_si128(bytes, nibble)));
            // There is no shift of single bytes, so the 64-bit shift drags bits of the
            // neighbouring byte into each upper nibble. The mask clears them; left in, a set top
            // bit would make the shuffle give 0.
            sum = _mm_xor_si128(sum, _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi64(bytes, 4), nibble)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(output + at), sum);
    }
    return at;
}
// Asked on first use: a static constructor may run before the compiler's
// own one that fills in what the processor supports.
bool HasVectors()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return has;
}
#else
std::size_t EncodeVectors(std::size_t, int, const unsigned char*, const unsigned char* const*, unsigned char*, bool)
{
    // Nothing done here, so EncodeRow's byte loop covers the whole length.
    return 0;
}
bool HasVectors() { return false; }
#endif

// One output row: the sum over `k` inputs, starting from zero or, with
// `add`, from what the output holds.
void EncodeRow(std::size_t length, int k, const unsigned char* tables, const unsigned char* const* inputs,
               unsigned char* output, bool add)
{
    // The byte loop goes on from where the vectors stopped, with the same tables and the same
    // meaning of `add`.
    std::size_t at = HasVectors() ? EncodeVectors(length, k, tables, inputs, output, add) : 0;
    for (; at < length; ++at) {
        unsigned char sum = add ? output[at] : 0;
        for (int j = 0; j < k; ++j) sum ^= Times(tables + kTableBytes * static_cast<std::size_t>(j), inputs[j][at]);
        output[at] = sum;
    }
}

}  // namespace

unsigned char Multiply(unsigned char a, unsigned char b)
{
    if (a == 0 || b == 0) return 0;
    // Logs add up to at most 508, and powers of 2 repeat every 255, hence the remainder. 0x80 x 2
    // has logs 7 + 1 = 8 and gives 0x1d.
    return kTables.power[(kTables.log[a] + kTables.log[b]) % 255];
}

unsigned char Inverse(unsigned char a)
{
    if (a == 0) return 0;
    // The logs of a number and its inverse add up to 255. For 2 that is power[254] = 0x8e; for 1,
    // whose log is 0, it reads power[255], the extra entry.
    return kTables.power[255 - kTables.log[a]];
}

// Needs k <= rows <= 256. Then i >= k > j, so i ^ j is never 0 and fits a byte. With k = 4, row 5
// and column 1 hold the inverse of 4, which is 0x47.
void MakeCauchyMatrix(unsigned char* matrix, int rows, int k)
{
    std::memset(matrix, 0, static_cast<std::size_t>(rows) * static_cast<std::size_t>(k));
    for (int i = 0; i < k; ++i) matrix[k * i + i] = 1;
    unsigned char* at = matrix + static_cast<std::size_t>(k) * static_cast<std::size_t>(k);
    for (int i = k; i < rows; ++i)
        for (int j = 0; j < k; ++j) *at++ = Inverse(static_cast<unsigned char>(i ^ j));
}

// The table for row l and column j lands at 32 x (k x l + j), the order in which Encode and
// AddInput look it up.
void MakeTables(int k, int rows, const unsigned char* coefficients, unsigned char* tables)
{
    const std::size_t count = static_cast<std::size_t>(k) * static_cast<std::size_t>(rows);
    for (std::size_t c = 0; c < count; ++c, tables += kTableBytes)
        for (unsigned n = 0; n < 16; ++n) {
            tables[n] = Multiply(coefficients[c], static_cast<unsigned char>(n));
            tables[16 + n] = Multiply(coefficients[c], static_cast<unsigned char>(n << 4));
        }
}

void Encode(std::size_t length, int k, int rows, const unsigned char* tables, const unsigned char* const* inputs,
            unsigned char* const* outputs)
{
    for (int l = 0; l < rows; ++l)
        EncodeRow(length, k, tables + kTableBytes * static_cast<std::size_t>(k) * static_cast<std::size_t>(l), inputs,
                  outputs[l], false);
}

void AddInput(std::size_t length, int k, int rows, int source, const unsigned char* tables, const unsigned char* input,
              unsigned char* const* outputs)
{
    // One column of the matrix, as a row of a single input each time. Outputs must start zeroed:
    // adding sources 0 to k - 1 once each, in any order, then gives what Encode gives, while
    // adding one twice cancels it.
    for (int l = 0; l < rows; ++l)
        EncodeRow(length, 1,
                  tables + kTableBytes * (static_cast<std::size_t>(k) * static_cast<std::size_t>(l) +
                                          static_cast<std::size_t>(source)),
                  &input, outputs[l], true);
}

bool Invert(unsigned char* matrix, unsigned char* inverse, int n)
{
    const auto size = static_cast<std::size_t>(n);
    std::memset(inverse, 0, size * size);
    // `inverse` starts as the identity and goes through each row step that `matrix` does, so it
    // holds the inverse once `matrix` has become the identity.
    for (std::size_t i = 0; i < size; ++i) inverse[i * size + i] = 1;
    for (std::size_t i = 0; i < size; ++i) {
        // A zero pivot: the first row below with a non-zero in this column
        // takes its place.
        if (matrix[i * size + i] == 0) {
            std::size_t j = i + 1;
            while (j < size && matrix[j * size + i] == 0) ++j;
            // No row left can supply a pivot for this column, so the rows are not independent.
            if (j == size) return false;
            for (std::size_t c = 0; c < size; ++c) {
                std::swap(matrix[i * size + c], matrix[j * size + c]);
                std::swap(inverse[i * size + c], inverse[j * size + c]);
            }
        }
        // Taken before the loop, which overwrites the pivot with 1. The pivot is not 0 here, so
        // its inverse exists.
        const unsigned char scale = Inverse(matrix[i * size + i]);
        for (std::size_t c = 0; c < size; ++c) {
            matrix[i * size + c] = Multiply(matrix[i * size + c], scale);
            inverse[i * size + c] = Multiply(inverse[i * size + c], scale);
        }
        for (std::size_t j = 0; j < size; ++j) {
            if (j == i) continue;
            // Copied first because the loop turns this very entry into 0 when c reaches i, and
            // later columns still need the factor. Subtracting is the same XOR as adding.
            const unsigned char factor = matrix[j * size + i];
            for (std::size_t c = 0; c < size; ++c) {
                inverse[j * size + c] ^= Multiply(factor, inverse[i * size + c]);
                matrix[j * size + c] ^= Multiply(factor, matrix[i * size + c]);
            }
        }
    }
    return true;
}

void AddParts(int count, std::size_t length, const unsigned char* const* parts, unsigned char* sum)
{
    // A plain loop, which the compiler vectorises: the rows it adds are
    // short and this costs far less than coding them.
    std::memcpy(sum, parts[0], length);
    for (int p = 1; p < count; ++p) {
        const unsigned char* part = parts[p];
        for (std::size_t at = 0; at < length; ++at) sum[at] ^= part[at];
    }
}

}  // namespace quorvel::galois
