#include "os/windows/wide_names.h"

#include "os/paths.h"
#include "wide_text.h"

#include <windows.h>

#include <cwctype>
#include <optional>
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

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The names of `path` from `from` on: what stands between separators.
std::vector<std::wstring> NamesOf(const std::wstring& path, std::size_t from)
{
    std::vector<std::wstring> names;
    std::size_t start = from;
    for (std::size_t i = from; i <= path.size(); ++i) {
        if (i < path.size() && !IsSeparator(path[i])) continue;
        if (i > start) names.push_back(path.substr(start, i - start));
        start = i + 1;
    }
    return names;
}

// `root` (\\?\C:, \\?\UNC\server\share) and then `names`, "." dropped and
// ".." dropping the name before it, never the root. A folder's root alone
// keeps its separator: \\?\C: is the volume, \\?\C:\ its top folder.
std::wstring Joined(std::wstring root, const std::vector<std::wstring>& names, bool folderRoot)
{
    std::vector<std::size_t> starts;
    for (const auto& name : names) {
        if (name == L".") continue;
        if (name == L"..") {
            if (!starts.empty()) {
                root.resize(starts.back());
                starts.pop_back();
            }
            continue;
        }
        starts.push_back(root.size());
        root += L'\\';
        root += name;
    }
    if (starts.empty() && folderRoot) root += L'\\';
    return root;
}

// An absolute path (C:\..., \\server\share\..., or already \\?\ or \\.\)
// in the system's form; nothing for any other path.
std::optional<std::wstring> FromAbsolute(const std::wstring& path)
{
    if (path.size() >= 3 && IsLetter(path[0]) && path[1] == L':' && IsSeparator(path[2]))
        return Joined(L"\\\\?\\" + path.substr(0, 2), NamesOf(path, 3), true);
    if (path.size() < 3 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return std::nullopt;
    std::vector<std::wstring> names = NamesOf(path, 2);
    std::wstring root = L"\\\\?\\UNC";
    std::size_t rootNames = 2;  // \\server\share
    bool folderRoot = true;
    if ((path[2] == L'?' || path[2] == L'.') && path.size() >= 4 && IsSeparator(path[3])) {
        // Its first name is the root (a drive, a volume, a device), or UNC
        // and the server and share that follow it.
        root = path[2] == L'?' ? L"\\\\?" : L"\\\\.";
        folderRoot = path[2] == L'?';
        names.erase(names.begin());
        const bool unc = !names.empty() && names[0].size() == 3 && std::towupper(names[0][0]) == L'U' &&
                         std::towupper(names[0][1]) == L'N' && std::towupper(names[0][2]) == L'C';
        rootNames = unc ? 3 : 1;
    }
    if (names.size() < rootNames) return std::nullopt;
    for (std::size_t i = 0; i < rootNames; ++i) root += L'\\' + names[i];
    names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(rootNames));
    return Joined(root, names, folderRoot);
}

// What the system makes of a path of no names of the user's: "." (the
// working folder), "C:" (drive C's), "\" (the working drive's root).
std::wstring FullPathOf(const std::wstring& path)
{
    std::vector<wchar_t> full(MAX_PATH);
    for (;;) {
        const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return {};
        if (length < full.size()) return std::wstring(full.data(), length);
        full.resize(length + 1);
    }
}

}  // namespace

bool InSystemForm(const std::string& path)
{
    return path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && (path[2] == '?' || path[2] == '.') &&
           IsSeparator(path[3]);
}

bool EndsAsWindowsTrims(const std::string& name) { return !name.empty() && (name.back() == '.' || name.back() == ' '); }

bool IsDeviceName(const std::string& name)
{
    std::string upper;
    for (const char c : name) upper += Upper(c);
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (upper == device) return true;
    return upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) && upper[3] >= '1' &&
           upper[3] <= '9';
}

// Windows' own reading of a path (GetFullPathNameW) is not used on the
// user's names: it drops dots and spaces at the end of a name and takes
// "aux.txt" for the device AUX, so that files of such names, which other
// systems and \\?\ paths make, could not be reached and a name given with
// a dot at its end would lead to another file.
std::wstring SystemPath(const std::string& path)
{
    if (!InSystemForm(path) && IsDeviceName(FileNameOf(path))) return L"\\\\.\\" + Wide(FileNameOf(path));
    return SystemFormOf(path);
}

std::wstring SystemFormOf(const std::string& path)
{
    const std::wstring wide = Wide(path.empty() ? std::string(".") : path);
    if (auto absolute = FromAbsolute(wide)) return *absolute;
    std::wstring base;
    std::size_t rest = 0;
    if (wide.size() >= 2 && IsLetter(wide[0]) && wide[1] == L':') {
        base = FullPathOf(wide.substr(0, 2));
        rest = 2;
    } else if (IsSeparator(wide[0])) {
        base = FullPathOf(L"\\");
        rest = 1;
    } else {
        base = FullPathOf(L".");
    }
    if (auto absolute = FromAbsolute(base + L'\\' + wide.substr(rest))) return *absolute;
    return wide;  // the call that uses it reports the failure
}

}  // namespace quorvel::windows

namespace quorvel {

std::wstring WideText(const std::string& utf8) { return windows::Wide(utf8); }
std::string Utf8Text(const std::wstring& utf16) { return windows::Narrow(utf16); }

}  // namespace quorvel
