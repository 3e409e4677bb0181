// SHA-256 through libcrypto (Linux).

#include "base/sha256.h"
#include "os/errors.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

namespace quorvel {

namespace {

EVP_MD_CTX* Evp(void* context) { return static_cast<EVP_MD_CTX*>(context); }

// OpenSSL's EVP calls return 1 for success, so any other result is thrown with the name of the
// call that gave it.
void Require(int ok, const char* what)
{
    if (ok != 1) throw HashingFailed(std::string("SHA-256 failed in ") + what);
}

}  // namespace

Sha256::Sha256() : context_(EVP_MD_CTX_new())
{
    if (!context_) throw std::bad_alloc();
    Require(EVP_DigestInit_ex(Evp(context_), EVP_sha256(), nullptr), "EVP_DigestInit_ex");
}

Sha256::~Sha256() { EVP_MD_CTX_free(Evp(context_)); }

void Sha256::Update(const void* bytes, std::size_t size)
{
    Require(EVP_DigestUpdate(Evp(context_), bytes, size), "EVP_DigestUpdate");
}

Digest Sha256::Final()
{
    Digest digest{};
    unsigned int length = 0;
    Require(EVP_DigestFinal_ex(Evp(context_), digest.data(), &length), "EVP_DigestFinal_ex");
    // Finalizing closes the message, and the context takes no more data until it is initialized
    // again. Doing that here reuses the same allocation and carries nothing over into the next
    // digest.
    Require(EVP_DigestInit_ex(Evp(context_), EVP_sha256(), nullptr), "EVP_DigestInit_ex");
    return digest;
}

}  // namespace quorvel
