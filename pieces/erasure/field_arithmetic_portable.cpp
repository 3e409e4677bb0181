// The erasure code's arithmetic where ISA-L is not packaged.

#include "erasure/field_arithmetic.h"
#include "erasure/galois_field.h"

namespace quorvel::field {

const char* Name() { return "portable"; }

unsigned char Multiply(unsigned char a, unsigned char b) { return galois::Multiply(a, b); }

void MakeCauchyMatrix(unsigned char* matrix, int rows, int k) { galois::MakeCauchyMatrix(matrix, rows, k); }

// `tables` needs 32 x k x rows bytes. Encode and AddInput find a coefficient's table by its place
// in that block, so they must be given the same k.
void MakeTables(int k, int rows, const unsigned char* coefficients, unsigned char* tables)
{
    galois::MakeTables(k, rows, coefficients, tables);
}

void Encode(std::size_t length, int k, int rows, const unsigned char* tables, const unsigned char* const* inputs,
            unsigned char* const* outputs)
{
    galois::Encode(length, k, rows, tables, inputs, outputs);
}

void AddInput(std::size_t length, int k, int rows, int source, const unsigned char* tables, const unsigned char* input,
              unsigned char* const* outputs)
{
    galois::AddInput(length, k, rows, source, tables, input, outputs);
}

// When this returns false, `matrix` and `inverse` are left partly reduced and hold nothing usable.
bool Invert(unsigned char* matrix, unsigned char* inverse, int n) { return galois::Invert(matrix, inverse, n); }

void AddParts(int count, std::size_t length, unsigned char* const* parts, unsigned char* sum)
{
    // Takes any alignment and length, but `count` must be at least 1: the first part is copied
    // into the sum before the others are added.
    galois::AddParts(count, length, parts, sum);
}

}  // namespace quorvel::field
