#pragma once
// The dialog that shows how far a run is: its heading and phase, the one
// bar for the whole run, and Cancel. It sits below its window (above when
// there is no room), so the window's title and close box stay in reach.
// Closing it is closing its window, and Escape asks before it stops: both
// go to the window, which asks first.

#include "window.h"

#include <functional>
#include <string>

namespace quorvel::win32 {

class ProgressDialog : public Window {
public:
    struct Events {
        std::function<void()> cancel;       // Cancel pressed
        std::function<void()> escape;       // Escape pressed
        std::function<void()> closeWindow;  // its close box, Alt+F4
    };
    ProgressDialog(Program& program, HWND window, Events events);

    void Update(const std::string& text, int percent);
    // After Cancel: pressed once is enough.
    void Stopping(const std::string& text);
    void Place();
    void ShowBeside();

    HWND lblText;
    HWND prgBar;
    HWND cmdCancel;

    HWND ClosedByCtrlW() const override { return window_; }

private:
    void OnCommand(int id, int code, HWND control) override;
    void OnClose() override;

    HWND window_;
    Events events_;
};

}  // namespace quorvel::win32
