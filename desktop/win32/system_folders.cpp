#include "system_folders.h"

#include "wide.h"

namespace quorvel::win32 {

std::string WorkingFolder()
{
    std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    return Utf8Text(folder);
}

std::string HomeFolder()
{
    std::wstring home(32768, L'\0');
    home.resize(GetEnvironmentVariableW(L"USERPROFILE", home.data(), static_cast<DWORD>(home.size())));
    return Utf8Text(home);
}

}  // namespace quorvel::win32
