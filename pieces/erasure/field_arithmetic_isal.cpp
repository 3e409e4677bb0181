// The erasure code's arithmetic through ISA-L (Debian's libisal-dev).

#include "erasure/field_arithmetic.h"

#include <isa-l/erasure_code.h>
#include <isa-l/raid.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <stdexcept>
#include <vector>

namespace quorvel::field {

namespace {

// ISA-L's AVX2 and AVX-512 routines return with the upper halves of the
// vector registers still in use (no vzeroupper). OpenSSL's SHA-256 runs in
// the older SSE encoding, and each of its instructions then waits on those
// upper halves: hashing right after coding took a fifth longer on an AMD
// EPYC. Clearing them after each call costs next to nothing.
#if defined(__x86_64__)
__attribute__((target("avx"))) void ClearUpperHalves() { _mm256_zeroupper(); }
void AfterVectorCode()
{
    if (__builtin_cpu_supports("avx")) ClearUpperHalves();
}
#else
void AfterVectorCode() {}
#endif

}  // namespace

const char* Name() { return "ISA-L"; }

unsigned char Multiply(unsigned char a, unsigned char b) { return gf_mul(a, b); }

void MakeCauchyMatrix(unsigned char* matrix, int rows, int k) { gf_gen_cauchy1_matrix(matrix, rows, k); }

void MakeTables(int k, int rows, const unsigned char* coefficients, unsigned char* tables)
{
    ec_init_tables(k, rows, const_cast<unsigned char*>(coefficients), tables);
}

void Encode(std::size_t length, int k, int rows, const unsigned char* tables, const unsigned char* const* inputs,
            unsigned char* const* outputs)
{
    ec_encode_data(static_cast<int>(length), k, rows, const_cast<unsigned char*>(tables),
                   const_cast<unsigned char**>(inputs), const_cast<unsigned char**>(outputs));
    AfterVectorCode();
}

void AddInput(std::size_t length, int k, int rows, int source, const unsigned char* tables, const unsigned char* input,
              unsigned char* const* outputs)
{
    ec_encode_data_update(static_cast<int>(length), k, rows, source, const_cast<unsigned char*>(tables),
                          const_cast<unsigned char*>(input), const_cast<unsigned char**>(outputs));
    AfterVectorCode();
}

bool Invert(unsigned char* matrix, unsigned char* inverse, int n) { return gf_invert_matrix(matrix, inverse, n) == 0; }

void AddParts(int count, std::size_t length, unsigned char* const* parts, unsigned char* sum)
{
    // ISA-L's parity of the parts, which it puts in the last pointer.
    std::vector<void*> array(parts, parts + count);
    array.push_back(sum);
    const int failed = xor_gen(static_cast<int>(array.size()), static_cast<int>(length), array.data());
    AfterVectorCode();
    if (failed != 0) throw std::logic_error("Rows to add must be 32-byte aligned");
}

}  // namespace quorvel::field
