// What both SHA-256 backends share: digests written as text.
#include "base/sha256.h"

namespace quorvel {

std::string ToHex(const Digest& digest)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        // The high half goes first: 0xa7 gives 'a' (0xa7 >> 4 is 10), then '7'.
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
    // Short text leaves the remaining bytes zero, an odd last digit is ignored and digits past the
    // 64th are not read. A character that is no hexadecimal digit counts as 0.
    for (std::size_t i = 0; i < digest.size() && 2 * i + 1 < hex.size(); ++i)
        digest[i] = static_cast<std::uint8_t>(value(hex[2 * i]) << 4 | value(hex[2 * i + 1]));
    return digest;
}

}  // namespace quorvel
