#pragma once
// The first window: shown for a second from when it reaches the screen,
// or until a click, then it gives way to the choice window. A key press
// that types a character closes it, and so ends the program.

#include "window.h"

namespace quorvel::win32 {

class frmSplash : public Window {
public:
    explicit frmSplash(Program& program);
    ~frmSplash() override;

    static constexpr int kFrame1 = 100, kLblCompanyProduct = 101, kLblProduct = 102, kImage1 = 103, kLblClick = 104,
                         kLblVersion = 105, kLblCopyright = 106, kLblCompany = 107, kLabel2 = 108, kLabel1 = 109;
    static constexpr UINT_PTR kTimer1 = 1;
    HWND Frame1;
    HWND lblCompanyProduct;
    HWND lblProduct;
    HWND Image1;
    HWND lblClick;
    HWND lblVersion;
    HWND lblCopyright;
    HWND lblCompany;
    HWND Label2;
    HWND Label1;

    // Keys go to the window itself, not to dialog navigation.
    bool TakesDialogKeys() const override { return false; }

private:
    void OnCommand(int id, int code, HWND control) override;
    void OnTimer(UINT_PTR id) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
    void OpenChoice();
    void DrawPicture(const DRAWITEMSTRUCT& item);

    bool leaving_ = false;
    HBITMAP picture_ = nullptr;
};

}  // namespace quorvel::win32
