#include "base/sha256.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

namespace quorvel {

namespace {

void Require(int ok, const char* what)
{
    if (ok != 1) throw std::runtime_error(std::string("SHA-256 failed in ") + what);
}

}  // namespace

Sha256::Sha256() : context_(EVP_MD_CTX_new())
{
    if (!context_) throw std::bad_alloc();
    Require(EVP_DigestInit_ex(context_, EVP_sha256(), nullptr), "EVP_DigestInit_ex");
}

Sha256::~Sha256() { EVP_MD_CTX_free(context_); }

void Sha256::Update(const void* bytes, std::size_t size)
{
    Require(EVP_DigestUpdate(context_, bytes, size), "EVP_DigestUpdate");
}

Digest Sha256::Final()
{
    Digest digest{};
    unsigned int length = 0;
    Require(EVP_DigestFinal_ex(context_, digest.data(), &length), "EVP_DigestFinal_ex");
    Require(EVP_DigestInit_ex(context_, EVP_sha256(), nullptr), "EVP_DigestInit_ex");
    return digest;
}

std::string ToHex(const Digest& digest)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xf];
    }
    return hex;
}

Digest FromHex(const std::string& hex)
{
    auto value = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return 0;
    };
    Digest digest{};
    for (std::size_t i = 0; i < digest.size() && 2 * i + 1 < hex.size(); ++i)
        digest[i] = static_cast<std::uint8_t>(value(hex[2 * i]) << 4 | value(hex[2 * i + 1]));
    return digest;
}

}  // namespace quorvel
