#include "window.h"

#include "resources.h"
#include "scale.h"
#include "wide.h"

#include <commctrl.h>

namespace quorvel::win32 {

namespace {

// An empty dialog; the controls are added once it exists.
struct alignas(4) EmptyDialog {
    DLGTEMPLATE header;
    WORD menu, windowClass, title;
};

}  // namespace

Window::Window(Program& program, const desktop::design::Window& design, Look look)
    : program_(program), design_(design), look_(look)
{
    EmptyDialog dialog{};
    dialog.header.style = look.style;
    dialog.header.dwExtendedStyle = look.exStyle;
    CreateDialogIndirectParamW(program.instance(), &dialog.header, look.owner, Procedure,
                               reinterpret_cast<LPARAM>(this));
    SetText(hwnd_, design.caption);
    const auto icon = reinterpret_cast<LPARAM>(LoadIconW(program.instance(), MAKEINTRESOURCEW(IDI_QUORVEL)));
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, icon);
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, icon);
    if (look.picture)
        picture_ = static_cast<HBITMAP>(
            LoadImageW(program.instance(), MAKEINTRESOURCEW(IDB_BACKGROUND), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

Window::~Window()
{
    for (const MadeFont& made : fonts_) DeleteObject(made.font);
    if (picture_) DeleteObject(picture_);
    if (scaledPicture_) DeleteObject(scaledPicture_);
}

INT_PTR CALLBACK Window::Procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* window = reinterpret_cast<Window*>(lParam);
        window->hwnd_ = handle;
        SetWindowLongPtrW(handle, DWLP_USER, lParam);
        return FALSE;
    }
    auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(handle, DWLP_USER));
    if (!window) return FALSE;
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(handle, DWLP_USER, 0);
        // Deletes the window: nothing of it may be touched after.
        window->program_.Destroyed(window);
        return FALSE;
    }
    return window->Handle(message, wParam, lParam);
}

INT_PTR Window::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return TRUE;
    case WM_TIMER:
        OnTimer(wParam);
        return TRUE;
    case WM_CLOSE:
        OnClose();
        return TRUE;
    case WM_DPICHANGED: {
        LayOut(HIWORD(wParam));
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return TRUE;
    }
    case WM_ERASEBKGND:
        if (!look_.picture) break;
        PaintPicture(reinterpret_cast<HDC>(wParam));
        SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, 1);
        return TRUE;
    case WM_CTLCOLORSTATIC: {
        // Labels draw no background of their own: they lie on the picture
        // or, on the splash, on a frame and over each other.
        const auto control = reinterpret_cast<HWND>(lParam);
        for (const Placed& placed : placed_)
            if (placed.control == control && placed.label) {
                const auto dc = reinterpret_cast<HDC>(wParam);
                SetBkMode(dc, TRANSPARENT);
                // The picture is light under any theme: the text stays dark.
                if (look_.picture) SetTextColor(dc, IsWindowEnabled(control) ? RGB(0, 0, 0) : RGB(96, 96, 96));
                return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
            }
        break;
    }
    default:
        break;
    }
    INT_PTR result = FALSE;
    if (OnMessage(message, wParam, lParam, result)) return result;
    return FALSE;
}

HWND Window::AddControl(int id, const wchar_t* kind, const desktop::design::Control& control, DWORD style,
                        const desktop::design::Font* font)
{
    const bool box = std::wstring(kind) == L"EDIT";
    HWND made = CreateWindowExW(box ? WS_EX_CLIENTEDGE : 0, kind, WideText(control.text).c_str(),
                                WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, hwnd_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), program_.instance(), nullptr);
    placed_.push_back({made, control.place, font, std::wstring(kind) == L"STATIC"});
    if (*control.tip) {
        if (!tips_)
            tips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                                    program_.instance(), nullptr);
        AddTip(made, control.tip);
    }
    return made;
}

void Window::AddWindowTip(const char* text)
{
    if (tips_) AddTip(hwnd_, text);
}

void Window::AddTip(HWND shownOver, const char* text)
{
    std::wstring tip = WideText(text);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(shownOver);
    tool.lpszText = tip.data();
    SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

HWND Window::AddLabel(int id, const desktop::design::Control& control, DWORD style, const desktop::design::Font* font)
{
    return AddControl(id, L"STATIC", control, SS_LEFT | style, font);
}

HWND Window::AddButton(int id, const desktop::design::Control& control, bool isDefault)
{
    HWND button = AddControl(id, L"BUTTON", control, WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON));
    if (isDefault) SendMessageW(hwnd_, DM_SETDEFID, static_cast<WPARAM>(id), 0);
    return button;
}

HWND Window::AddPathBox(int id, const desktop::design::Control& control)
{
    return AddControl(id, L"EDIT", control, WS_TABSTOP | ES_AUTOHSCROLL);
}

HFONT Window::FontFor(const desktop::design::Font* font)
{
    if (!font) font = &desktop::design::kWindowFont;
    for (const MadeFont& made : fonts_)
        if (made.design == font) return made.font;
    fonts_.push_back({font, MakeFont(*font, dpi_)});
    return fonts_.back().font;
}

void Window::LayOut(UINT dpi)
{
    dpi_ = dpi;
    std::vector<MadeFont> old = std::move(fonts_);
    fonts_.clear();
    SizeClientArea(hwnd_, design_.width, design_.height, dpi);
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(nullptr)), FALSE);
    for (const Placed& placed : placed_) {
        RECT place = PixelRect(placed.place, dpi);
        const HFONT font = FontFor(placed.font);
        SendMessageW(placed.control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (placed.label) {
            // A label keeps its place but grows to the right when the
            // system's font needs more room than designed.
            const std::wstring text = WideText(TextOf(placed.control));
            HDC dc = GetDC(placed.control);
            const HGDIOBJ before = SelectObject(dc, font);
            RECT needed{0, 0, 0, 0};
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed, DT_CALCRECT | DT_SINGLELINE);
            SelectObject(dc, before);
            ReleaseDC(placed.control, dc);
            if (needed.right > place.right - place.left) place.right = place.left + needed.right;
        }
        SetWindowPos(placed.control, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (const MadeFont& made : old) DeleteObject(made.font);
    if (scaledPicture_) DeleteObject(scaledPicture_);
    scaledPicture_ = nullptr;
    OnLaidOut(dpi);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void Window::PaintPicture(HDC dc)
{
    RECT client;
    GetClientRect(hwnd_, &client);
    HDC source = CreateCompatibleDC(dc);
    if (!scaledPicture_ && picture_) {
        BITMAP info;
        GetObjectW(picture_, sizeof info, &info);
        HDC scaled = CreateCompatibleDC(dc);
        scaledPicture_ = CreateCompatibleBitmap(dc, client.right, client.bottom);
        const HGDIOBJ scaledBefore = SelectObject(scaled, scaledPicture_);
        const HGDIOBJ sourceBefore = SelectObject(source, picture_);
        SetStretchBltMode(scaled, HALFTONE);
        SetBrushOrgEx(scaled, 0, 0, nullptr);
        StretchBlt(scaled, 0, 0, client.right, client.bottom, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        SelectObject(source, sourceBefore);
        SelectObject(scaled, scaledBefore);
        DeleteDC(scaled);
    }
    if (scaledPicture_) {
        const HGDIOBJ before = SelectObject(source, scaledPicture_);
        BitBlt(dc, 0, 0, client.right, client.bottom, source, 0, 0, SRCCOPY);
        SelectObject(source, before);
    } else {
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    }
    DeleteDC(source);
}

void Window::Show()
{
    LayOut(DpiOf(hwnd_));
    if (!look_.owner) CentreOnScreen(hwnd_);
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    if (HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
        first && (GetWindowLongPtrW(first, GWL_STYLE) & WS_TABSTOP))
        SendMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
    else
        SetFocus(hwnd_);
}

}  // namespace quorvel::win32
