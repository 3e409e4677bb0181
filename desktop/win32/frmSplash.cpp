#include "frmSplash.h"

#include "frmQuorvel.h"
#include "resources.h"

namespace quorvel::win32 {

namespace design = desktop::design::splash;

frmSplash::frmSplash(Program& program)
    : Window(program, design::frmSplash, {WS_POPUP | WS_BORDER | DS_MODALFRAME, WS_EX_TOOLWINDOW, false})
{
    // SS_NOTIFY: each label takes its own clicks (and has its tooltip);
    // Label1's and Label2's do nothing.
    lblCompanyProduct = AddLabel(kLblCompanyProduct, design::lblCompanyProduct, SS_NOTIFY | SS_NOPREFIX,
                                 &design::lblCompanyProductFont);
    lblProduct = AddLabel(kLblProduct, design::lblProduct, SS_NOTIFY | SS_NOPREFIX, &design::lblProductFont);
    Image1 = AddControl(kImage1, L"STATIC", design::Image1, SS_NOTIFY | SS_OWNERDRAW);
    lblClick = AddLabel(kLblClick, design::lblClick, SS_NOTIFY | SS_NOPREFIX, &design::lblClickFont);
    lblVersion = AddControl(kLblVersion, L"STATIC", design::lblVersion, SS_NOTIFY | SS_NOPREFIX | SS_RIGHT,
                            &design::lblVersionFont);
    lblCopyright = AddLabel(kLblCopyright, design::lblCopyright, SS_NOTIFY | SS_NOPREFIX, &design::lblCopyrightFont);
    lblCompany = AddLabel(kLblCompany, design::lblCompany, SS_NOTIFY | SS_NOPREFIX, &design::lblCompanyFont);
    Label2 = AddLabel(kLabel2, design::Label2, SS_NOTIFY | SS_NOPREFIX);
    Label1 = AddLabel(kLabel1, design::Label1, SS_NOTIFY | SS_NOPREFIX);
    // Last, so that it lies under the labels; a frame lets clicks through
    // to the window, which takes them as the frame's.
    Frame1 = AddControl(kFrame1, L"BUTTON", design::Frame1, BS_GROUPBOX | WS_CLIPSIBLINGS);
    AddWindowTip(design::Frame1.tip);
    picture_ = static_cast<HBITMAP>(
        LoadImageW(program.instance(), MAKEINTRESOURCEW(IDB_SPLASH), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    Show();
    // The user gets the whole second from when the window is on the
    // screen, however long the program took to get there.
    UpdateWindow(hwnd());
    services().timers->Start(hwnd(), kTimer1, desktop::design::kSplashMs);
}

frmSplash::~frmSplash()
{
    if (picture_) DeleteObject(picture_);
}

void frmSplash::OnCommand(int id, int code, HWND)
{
    if (code != STN_CLICKED) return;
    switch (id) {
    case kLblCompanyProduct:
    case kLblProduct:
    case kImage1:
    case kLblClick:
    case kLblVersion:
    case kLblCopyright:
    case kLblCompany:
        OpenChoice();
        break;
    default:
        break;
    }
}

void frmSplash::OnTimer(UINT_PTR id)
{
    if (id == kTimer1) OpenChoice();
}

bool frmSplash::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result)
{
    switch (message) {
    case WM_CHAR:
        if (leaving_) return false;
        leaving_ = true;
        services().timers->Stop(hwnd(), kTimer1);
        // No window is opened after it, so the program ends.
        DestroyWindow(hwnd());
        result = TRUE;
        return true;
    case WM_LBUTTONUP: {
        // A click on the frame, which lets it through to the window.
        RECT frame;
        GetWindowRect(Frame1, &frame);
        MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&frame), 2);
        const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (PtInRect(&frame, at)) OpenChoice();
        result = TRUE;
        return true;
    }
    case WM_DRAWITEM:
        if (wParam != kImage1) return false;
        DrawPicture(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        result = TRUE;
        return true;
    default:
        return false;
    }
}

void frmSplash::DrawPicture(const DRAWITEMSTRUCT& item)
{
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
    if (!picture_) return;
    BITMAP info;
    GetObjectW(picture_, sizeof info, &info);
    HDC source = CreateCompatibleDC(item.hDC);
    const HGDIOBJ before = SelectObject(source, picture_);
    SetStretchBltMode(item.hDC, HALFTONE);
    SetBrushOrgEx(item.hDC, 0, 0, nullptr);
    StretchBlt(item.hDC, item.rcItem.left, item.rcItem.top, item.rcItem.right - item.rcItem.left,
               item.rcItem.bottom - item.rcItem.top, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    SelectObject(source, before);
    DeleteDC(source);
}

void frmSplash::OpenChoice()
{
    if (leaving_) return;
    leaving_ = true;
    services().timers->Stop(hwnd(), kTimer1);
    program().Open<frmQuorvel>();
    DestroyWindow(hwnd());
}

}  // namespace quorvel::win32
