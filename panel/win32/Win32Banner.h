// Win32Banner: the picture of the main window's banner (control 1055, owner-drawn): a
// blue sky with a globe and the product's name, drawn with GDI at the control's size.
//
// Stateless; GUI thread (the control's WM_DRAWITEM).
#pragma once

#include <windows.h>

namespace quovara {

// Draws the banner into `box` of `dc`.
void DrawBanner(HDC dc, const RECT& box);

}  // namespace quovara
