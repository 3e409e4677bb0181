// The Windows backend of system_sha256.h: CNG (bcrypt.dll). The hash is
// made reusable, so Finish() leaves it ready for the next message as
// libcrypto's does on Linux.

#include "os/system_sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace quorvel {

namespace {

void Require(NTSTATUS status, const char* what)
{
    if (status < 0) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(status));
        throw std::runtime_error(std::string("SHA-256 failed in ") + what + " (" + code + ")");
    }
}

// Opened once for the process and shared by every hash, which CNG allows
// across threads.
BCRYPT_ALG_HANDLE Algorithm()
{
    static const BCRYPT_ALG_HANDLE algorithm = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        Require(BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_HASH_REUSABLE_FLAG),
                "BCryptOpenAlgorithmProvider");
        return opened;
    }();
    return algorithm;
}

}  // namespace

namespace system_sha256 {

Hash Open()
{
    BCRYPT_HASH_HANDLE hash = nullptr;
    Require(BCryptCreateHash(Algorithm(), &hash, nullptr, 0, nullptr, 0, BCRYPT_HASH_REUSABLE_FLAG),
            "BCryptCreateHash");
    return hash;
}

void Close(Hash hash) { BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(hash)); }

void Add(Hash hash, const void* bytes, std::size_t size)
{
    // CNG takes at most 4 GiB - 1 bytes a call.
    const auto* at = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        const ULONG part = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
        Require(BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(hash), const_cast<PUCHAR>(at), part, 0),
                "BCryptHashData");
        at += part;
        size -= part;
    }
}

void Finish(Hash hash, std::uint8_t* digest)
{
    Require(BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(hash), digest, 32, 0), "BCryptFinishHash");
}

}  // namespace system_sha256

}  // namespace quorvel
