#pragma once
// GF(2^8) with the polynomial x^8 + x^4 + x^3 + x^2 + 1 (0x11d), written
// to give exactly the bytes ISA-L gives: the same Cauchy matrix, the same
// 32-byte table per coefficient (the products of the low nibbles, then of
// the high ones), the same inverse. It is the code where ISA-L is not
// packaged (Windows); on Linux a test holds it to ISA-L byte for byte.
// Arguments follow ISA-L's functions of the same job.

#include <cstddef>

namespace quorvel::galois {

unsigned char Multiply(unsigned char a, unsigned char b);
unsigned char Inverse(unsigned char a);  // of 0: 0

// `rows` x k: the identity of k rows, then 1 / (i ^ j) for row i >= k and
// column j (ISA-L's gf_gen_cauchy1_matrix).
void MakeCauchyMatrix(unsigned char* matrix, int rows, int k);

// The 32-byte tables of each coefficient of `coefficients`, `rows` x k, row
// by row (ec_init_tables).
void MakeTables(int k, int rows, const unsigned char* coefficients, unsigned char* tables);

// Each of the `rows` outputs = the sum over the k inputs of coefficient x
// input, for `length` bytes (ec_encode_data).
void Encode(std::size_t length, int k, int rows, const unsigned char* tables, const unsigned char* const* inputs,
            unsigned char* const* outputs);

// Adds input `source` times its coefficient into each output
// (ec_encode_data_update).
void AddInput(std::size_t length, int k, int rows, int source, const unsigned char* tables, const unsigned char* input,
              unsigned char* const* outputs);

// Gauss-Jordan elimination of the n x n `matrix` (which it overwrites) into
// `inverse`; false when it is singular (gf_invert_matrix).
bool Invert(unsigned char* matrix, unsigned char* inverse, int n);

// sum = parts[0] ^ ... ^ parts[count-1] (xor_gen), any alignment.
void AddParts(int count, std::size_t length, const unsigned char* const* parts, unsigned char* sum);

}  // namespace quorvel::galois
