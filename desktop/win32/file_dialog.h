#pragma once
// The system's open and save dialogs (GetOpenFileNameW, GetSaveFileNameW).

#include "services.h"

#include <string>

namespace quorvel::win32 {

class SystemFileDialog : public FileDialog {
public:
    bool ShowOpen(HWND owner) override { return Show(owner, false); }
    bool ShowSave(HWND owner) override { return Show(owner, true); }

private:
    bool Show(HWND owner, bool save);
};

// A filter list as the system's dialogs take it: "description|pattern|..."
// as NUL-separated pairs closed by two NULs; an empty pair left by a
// trailing bar is dropped. The system knows no digit pattern, so a run of
// "#" ends a pattern as "*" does.
std::wstring SystemFilters(const std::string& filters);

}  // namespace quorvel::win32
