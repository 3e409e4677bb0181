/*
 * Owns the open windows, passes queued messages to them and ends the loop with the last one. A
 * window's end comes through Destroyed, which drops it from windows_ and, once that is empty, sets
 * the ended_ flag that Run tests before it fetches another message.
 */
#include "program.h"

#include "window.h"

#include <algorithm>

namespace quorvel::win32 {

Program::Program(HINSTANCE instance, Services services) : instance_(instance), services_(std::move(services)) {}

Program::~Program()
{
    // Destroying a window removes it from the list, so take each first.
    while (!windows_.empty()) {
        HWND handle = windows_.back()->hwnd();
        // A window with no handle, or one the system won't destroy, is dropped by hand; otherwise
        // the loop would never finish.
        if (!handle || !DestroyWindow(handle)) windows_.pop_back();
    }
}

void Program::Destroyed(Window* window)
{
    const auto found = std::find_if(windows_.begin(), windows_.end(),
                                    [window](const std::unique_ptr<Window>& open) { return open.get() == window; });
    if (found == windows_.end()) return;
    // Deleted after the system is done with its last message.
    std::unique_ptr<Window> gone = std::move(*found);
    windows_.erase(found);
    if (windows_.empty() && !ended_) {
        ended_ = true;
        PostQuitMessage(0);
    }
}

Window* Program::WindowOf(HWND handle) const
{
    for (const auto& window : windows_)
        if (window->hwnd() == handle) return window.get();
    return nullptr;
}

bool Program::Deliver(MSG& message)
{
    // Messages for a control are matched by its top-level window, the one WindowOf knows.
    const HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    Window* window = root ? WindowOf(root) : nullptr;
    // The high bit means the key is down. Alt is ruled out because AltGr reports as Ctrl+Alt, and
    // AltGr+W may type a character.
    if (window && message.message == WM_KEYDOWN && message.wParam == 'W' && (GetKeyState(VK_CONTROL) & 0x8000) &&
        !(GetKeyState(VK_MENU) & 0x8000) && !(GetKeyState(VK_SHIFT) & 0x8000)) {
        if (HWND closes = window->ClosedByCtrlW()) {
            PostMessageW(closes, WM_CLOSE, 0, 0);
            return true;
        }
    }
    // The splash window declines dialog keys, so its key presses reach TranslateMessage and come
    // back as WM_CHAR.
    if (window && window->TakesDialogKeys() && IsDialogMessageW(root, &message)) return true;
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return false;
}

int Program::Run()
{
    MSG message;
    while (!ended_ && GetMessageW(&message, nullptr, 0, 0) > 0) Deliver(message);
    return 0;
}

}  // namespace quorvel::win32
