// SHA-256 from the system's own hashing (os/system_sha256.h): nothing to
// ship with the program.

#include "base/sha256.h"

#include "os/system_sha256.h"

namespace quorvel {

Sha256::Sha256() : context_(system_sha256::Open()) {}

Sha256::~Sha256() { system_sha256::Close(context_); }

void Sha256::Update(const void* bytes, std::size_t size) { system_sha256::Add(context_, bytes, size); }

Digest Sha256::Final()
{
    Digest digest;
    system_sha256::Finish(context_, digest.data());
    return digest;
}

}  // namespace quorvel
