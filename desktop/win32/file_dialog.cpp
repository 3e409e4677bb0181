/*
 * Shows the system's open or save dialog from filters written as description|pattern pairs, and
 * puts the chosen path in FileName.
 */
#include "file_dialog.h"

#include "wide.h"

#include <commdlg.h>

#include <vector>

namespace quorvel::win32 {

// Each part ends in a null and one more ends the list: "Pieces|*.###" becomes "Pieces", null,
// "*.*", null, null. A run of # turns into a single *.
std::wstring SystemFilters(const std::string& filters)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : filters) {
        if (c == '|') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    std::wstring system;
    // Steps by pairs, so a last description without a pattern is dropped.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns = parts[i + 1];
        // An empty pair would put nulls in a row and end the list early.
        if (parts[i].empty() && patterns.empty()) continue;
        std::string converted;
        for (std::size_t at = 0; at < patterns.size(); ++at) {
            if (patterns[at] != '#') {
                converted += patterns[at];
                continue;
            }
            while (at + 1 < patterns.size() && patterns[at + 1] == '#') ++at;
            converted += '*';
        }
        system += WideText(parts[i]) + L'\0' + WideText(converted) + L'\0';
    }
    return system + L'\0';
}

bool SystemFileDialog::Show(HWND owner, bool save)
{
    const std::wstring filters = SystemFilters(Filter);
    const std::wstring folder = WideText(InitDir);
    std::wstring name = WideText(FileName);
    // The dialog writes its answer over the suggested name, so the buffer needs room for a long
    // path.
    name.resize(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = static_cast<DWORD>(FilterIndex);
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    // A glue asks before it replaces a file, so the save dialog does not.
    dialog.Flags =
        OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | (save ? 0 : OFN_FILEMUSTEXIST);
    const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    // Cancelled or failed: FileName keeps its old value.
    if (!chosen) return false;
    FileName = Utf8Text(name.c_str());
    return true;
}

}  // namespace quorvel::win32
