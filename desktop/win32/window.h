#pragma once
// One window of the program, as a modeless dialog (so that access keys,
// Tab and the default button behave as Windows users expect), built from
// its design: a client area and controls placed in twips, laid out at the
// DPI of the monitor it is on and again when that changes; labels drawn on
// the background picture, and each control's tooltip.

#include "program.h"
#include "win32.h"
#include "window_design.h"

#include <vector>

namespace quorvel::win32 {

class Window {
public:
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND hwnd() const { return hwnd_; }
    // Whether the loop gives this window its dialog keys.
    virtual bool TakesDialogKeys() const { return true; }
    // The window Ctrl+W on this one closes, if any.
    virtual HWND ClosedByCtrlW() const { return nullptr; }

protected:
    struct Look {
        DWORD style;
        DWORD exStyle;
        bool picture;  // the background picture behind the controls
        HWND owner = nullptr;
    };
    Window(Program& program, const desktop::design::Window& design, Look look);

    Program& program() const { return program_; }
    const Services& services() const { return program_.services(); }

    HWND AddLabel(int id, const desktop::design::Control& control, DWORD style = 0,
                  const desktop::design::Font* font = nullptr);
    HWND AddButton(int id, const desktop::design::Control& control, bool isDefault = false);
    HWND AddPathBox(int id, const desktop::design::Control& control);
    HWND AddControl(int id, const wchar_t* kind, const desktop::design::Control& control, DWORD style,
                    const desktop::design::Font* font = nullptr);
    // A tooltip for the window's own area (for a frame that lets clicks
    // through to it).
    void AddWindowTip(const char* tip);
    // Lays the window out, centres it and shows it, the first focusable
    // control focused.
    void Show();

    virtual void OnCommand(int /*id*/, int /*code*/, HWND /*control*/) {}
    virtual void OnTimer(UINT_PTR /*id*/) {}
    // The close box, Alt+F4, the system's close, Ctrl+W: destroys unless
    // overridden.
    virtual void OnClose() { DestroyWindow(hwnd_); }
    // Anything else; true when handled, with `result` the dialog's answer.
    virtual bool OnMessage(UINT /*message*/, WPARAM, LPARAM, INT_PTR& /*result*/) { return false; }
    // After every layout, at the window's DPI.
    virtual void OnLaidOut(UINT /*dpi*/) {}

private:
    // `text` shown over `shownOver` (a control, or the window itself) by
    // the window's tooltip control.
    void AddTip(HWND shownOver, const char* text);
    static INT_PTR CALLBACK Procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void LayOut(UINT dpi);
    HFONT FontFor(const desktop::design::Font* font);
    void PaintPicture(HDC dc);

    struct Placed {
        HWND control;
        desktop::design::Twips place;
        const desktop::design::Font* font;
        bool label;
    };

    Program& program_;
    desktop::design::Window design_;
    Look look_;
    HWND hwnd_ = nullptr;
    HWND tips_ = nullptr;
    std::vector<Placed> placed_;
    struct MadeFont {
        const desktop::design::Font* design;
        HFONT font;
    };
    std::vector<MadeFont> fonts_;
    UINT dpi_ = 0;
    HBITMAP picture_ = nullptr;
    HBITMAP scaledPicture_ = nullptr;
};

}  // namespace quorvel::win32
