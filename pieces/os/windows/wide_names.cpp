#include "os/windows/wide_names.h"

#include <windows.h>

#include <vector>

namespace quorvel::windows {

std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string Narrow(const std::wstring& utf16)
{
    if (utf16.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), narrow.data(), size, nullptr,
                        nullptr);
    return narrow;
}

std::wstring SystemPath(const std::string& path)
{
    std::wstring wide = Wide(path.empty() ? std::string(".") : path);
    if (wide.rfind(L"\\\\?\\", 0) == 0) return wide;
    // GetFullPathNameW does what \\?\ turns off: '/' to '\', "." and "..",
    // the working folder and drive.
    std::vector<wchar_t> full(wide.size() + MAX_PATH);
    for (;;) {
        const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return wide;  // the call that uses it reports the failure
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length + 1);
    }
    std::wstring absolute(full.begin(), full.end());
    // A name given with a trailing separator ("folder\") keeps it; the
    // functions taking \\?\ names want none.
    while (absolute.size() > 3 && absolute.back() == L'\\') absolute.pop_back();
    if (absolute.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + absolute.substr(2);  // \\server\share
    return L"\\\\?\\" + absolute;
}

}  // namespace quorvel::windows
