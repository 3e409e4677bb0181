#pragma once
// Twips to pixels at a window's own DPI: 15 twips to a pixel at 96 dpi.
// The program is per-monitor DPI aware (its manifest says so), so each
// window is laid out again at the DPI of the monitor it moves to.

#include "win32.h"
#include "window_design.h"

namespace quorvel::win32 {

inline int Pixels(int twips, UINT dpi) { return MulDiv(twips, static_cast<int>(dpi), 1440); }
inline RECT PixelRect(const desktop::design::Twips& place, UINT dpi)
{
    const int left = Pixels(place.left, dpi), top = Pixels(place.top, dpi);
    return {left, top, left + Pixels(place.width, dpi), top + Pixels(place.height, dpi)};
}

UINT DpiOf(HWND window);
// The designed font at `dpi`, matched to one Windows has.
HFONT MakeFont(const desktop::design::Font& font, UINT dpi);
// The window's whole frame sized for a client area of `width` x `height`
// twips.
void SizeClientArea(HWND window, int width, int height, UINT dpi);
void CentreOnScreen(HWND window);

}  // namespace quorvel::win32
