#pragma once
// UTF-8 text as Windows' wide functions take it, and back: the one
// conversion the core, the programs and their tests share (Windows only).

#if defined(_WIN32)

#include <string>

namespace quorvel {

// Bytes that are not UTF-8, and UTF-16 that is not whole, become U+FFFD.
std::wstring WideText(const std::string& utf8);
std::string Utf8Text(const std::wstring& utf16);

}  // namespace quorvel

#endif
