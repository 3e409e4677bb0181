#pragma once
// SHA-256: libcrypto on Linux (sha256_openssl.cpp), which uses the
// processor's SHA instructions where it has them; on Windows the system's
// own CNG (sha256_system.cpp, over os/system_sha256.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvel {

using Digest = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* bytes, std::size_t size);
    // The digest of everything given since construction or the last Final();
    // the hasher is then ready for a new message.
    Digest Final();

private:
    void* context_;  // the backend's own: an EVP_MD_CTX, or a CNG hash
};

// 64 lower-case hexadecimal digits, as sha256sum prints them.
std::string ToHex(const Digest& digest);
// The digest that 64 hexadecimal digits (either case) write.
Digest FromHex(const std::string& hex);

}  // namespace quorvel
