#pragma once
// Integers in piece and template files are little-endian whatever the host.

#include <cstdint>
#include <type_traits>

namespace quorvel {

template <typename T>
void PutLittleEndian(unsigned char* out, T value)
{
    using U = std::make_unsigned_t<T>;
    auto bits = static_cast<U>(value);
    for (unsigned i = 0; i < sizeof(T); ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

template <typename T>
T GetLittleEndian(const unsigned char* in)
{
    using U = std::make_unsigned_t<T>;
    U bits = 0;
    for (unsigned i = 0; i < sizeof(T); ++i) bits = static_cast<U>(bits | (U(in[i]) << (8 * i)));
    return static_cast<T>(bits);
}

}  // namespace quorvel
