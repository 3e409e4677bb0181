/*
 * Shows a run's text and percentage and passes the user's requests to stop to the callbacks in
 * events_. It neither stops the run nor closes itself: Cancel, Escape and the close box each call
 * their own function, and an unset one is skipped. ShowBeside shows it and then places it against
 * window_.
 */
#include "progress_dialog.h"

#include "wide.h"

#include <commctrl.h>

namespace quorvel::win32 {

namespace {

namespace design = desktop::design;

constexpr design::Window kDialog{"frmProgress", design::kTitle, 5400, 1560};
constexpr design::Control kText{"lblText", "", {120, 120, 5160, 600}};
constexpr design::Control kBar{"prgBar", "", {120, 780, 5160, 270}};
constexpr design::Control kCancel{"cmdCancel", design::kCancel, {4200, 1140, 1080, 330}};
// Not IDCANCEL: Escape comes as IDCANCEL, and asks before it stops.
constexpr int kTextId = 100, kBarId = 101, kCancelId = 102;

}  // namespace

ProgressDialog::ProgressDialog(Program& program, HWND window, Events events)
    : Window(program, kDialog, {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, false, window}), window_(window),
      events_(std::move(events))
{
    lblText = AddLabel(kTextId, kText, SS_NOPREFIX);
    prgBar = AddControl(kBarId, PROGRESS_CLASSW, kBar, PBS_SMOOTH);
    // Makes the bar's position the percentage itself, as Update passes it.
    SendMessageW(prgBar, PBM_SETRANGE32, 0, 100);
    cmdCancel = AddButton(kCancelId, kCancel);
}

void ProgressDialog::Update(const std::string& text, int percent)
{
    // Unchanged text is not set again, which spares the label a repaint when only the percentage
    // moves.
    if (TextOf(lblText) != text) SetText(lblText, text);
    SendMessageW(prgBar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

void ProgressDialog::Stopping(const std::string& text)
{
    SetText(lblText, text);
    EnableWindow(cmdCancel, FALSE);
}

void ProgressDialog::Place()
{
    RECT frame, own;
    GetWindowRect(window_, &frame);
    GetWindowRect(hwnd(), &own);
    const int width = own.right - own.left, height = own.bottom - own.top;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& room = monitor.rcWork;
    int x = (frame.left + frame.right) / 2 - width / 2;
    int y = frame.bottom + 8;
    // With a frame from 300 to 1000, a height of 150 and room down to 1040, y starts at 1008; 1158
    // is past the room, so y becomes 300 - 8 - 150 = 142.
    if (y + height > room.bottom) y = frame.top - 8 - height;
    if (x + width > room.right) x = room.right - width;
    // The left and top limits come last, so a dialog too big for the work area keeps its top left
    // corner in view.
    if (x < room.left) x = room.left;
    if (y < room.top) y = room.top;
    SetWindowPos(hwnd(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ProgressDialog::ShowBeside()
{
    Show();
    Place();
}

void ProgressDialog::OnCommand(int id, int code, HWND control)
{
    if (id == IDCANCEL && events_.escape) events_.escape();
    // BN_CLICKED is 0, a code that menu commands carry too; requiring a control handle limits this
    // to the button itself.
    if (id == kCancelId && code == BN_CLICKED && control && events_.cancel) events_.cancel();
}

void ProgressDialog::OnClose()
{
    if (events_.closeWindow) events_.closeWindow();
}

}  // namespace quorvel::win32
