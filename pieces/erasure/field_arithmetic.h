#pragma once
// The arithmetic of the erasure code, from whichever library the build
// chose: ISA-L where it is packaged (Linux), otherwise the portable field of
// galois_field.h. Both give the same bytes; only speed differs.

#include <cstddef>

namespace quorvel::field {

// Which of the two this build uses, for messages and tests.
const char* Name();

unsigned char Multiply(unsigned char a, unsigned char b);
void MakeCauchyMatrix(unsigned char* matrix, int rows, int k);
void MakeTables(int k, int rows, const unsigned char* coefficients, unsigned char* tables);
void Encode(std::size_t length, int k, int rows, const unsigned char* tables, const unsigned char* const* inputs,
            unsigned char* const* outputs);
void AddInput(std::size_t length, int k, int rows, int source, const unsigned char* tables, const unsigned char* input,
              unsigned char* const* outputs);
bool Invert(unsigned char* matrix, unsigned char* inverse, int n);
// Rows 32-byte aligned and `length` a multiple of 32, as ISA-L's xor_gen
// asks.
void AddParts(int count, std::size_t length, unsigned char* const* parts, unsigned char* sum);

}  // namespace quorvel::field
