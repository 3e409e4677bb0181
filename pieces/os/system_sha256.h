#pragma once
// SHA-256 as the system itself offers it: Windows' CNG (bcrypt.dll,
// os/windows/system_sha256.cpp), which base/sha256_system.cpp wraps as
// Sha256. A POSIX build takes SHA-256 from libcrypto instead and has no
// implementation of this header.

#include <cstddef>
#include <cstdint>

namespace quorvel::system_sha256 {

// A hash that Finish() leaves ready for the next message. Each call throws
// a std::runtime_error naming the function that failed.
using Hash = void*;
Hash Open();
void Close(Hash hash);
void Add(Hash hash, const void* bytes, std::size_t size);
// Writes the 32 bytes of the digest to `digest`.
void Finish(Hash hash, std::uint8_t* digest);

}  // namespace quorvel::system_sha256
