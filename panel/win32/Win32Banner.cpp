/*
 * Paints back to front, since GDI simply overwrites: the sky fills the box, the globe and two
 * lines of text go on top, and the frame comes last. Sizes derive from the height of the box, so
 * the picture scales with the control. Each helper deletes the GDI objects it creates.
 */
#include "panel/win32/Win32Banner.h"

#include <algorithm>

namespace quovara {
namespace {

// The sky: dark blue at the left to light blue at the right, in bands two pixels wide.
void DrawSky(HDC dc, const RECT& box) {
  // At least 1, because the colour steps divide by it.
  const int width = std::max<int>(1, box.right - box.left);
  for (int x = 0; x < width; x += 2) {
    // Multiplying before dividing keeps the integer steps fine. In a box 400 wide, x = 200 gives
    // 16 + 74 * 200 / 400 = 53, halfway from 16 to 90.
    const int r = 16 + (90 - 16) * x / width;
    const int g = 52 + (160 - 52) * x / width;
    const int b = 120 + (230 - 120) * x / width;
    HBRUSH brush = CreateSolidBrush(RGB(r, g, b));
    // The right edge is clamped so that the last band of an odd width stays inside the box.
    const RECT band{box.left + x, box.top, std::min<LONG>(box.left + x + 2, box.right), box.bottom};
    FillRect(dc, &band, brush);
    DeleteObject(brush);
  }
}

// A globe in `globe`: a blue disc with a meridian ellipse, the axis and the equator.
void DrawGlobe(HDC dc, const RECT& globe) {
  HBRUSH sea = CreateSolidBrush(RGB(40, 110, 210));
  HPEN rim = CreatePen(PS_SOLID, 2, RGB(10, 40, 100));
  HGDIOBJ oldBrush = SelectObject(dc, sea);
  HGDIOBJ oldPen = SelectObject(dc, rim);
  Ellipse(dc, globe.left, globe.top, globe.right, globe.bottom);
  HPEN line = CreatePen(PS_SOLID, 1, RGB(230, 240, 255));
  SelectObject(dc, line);
  // With the hollow brush the meridian ellipse is drawn as an outline and does not paint over the
  // sea.
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  const int width = globe.right - globe.left;
  const int middleX = (globe.left + globe.right) / 2;
  const int middleY = (globe.top + globe.bottom) / 2;
  // Insets of three tenths on each side leave an ellipse four tenths as wide: from 30 to 70 in a
  // globe 100 wide.
  Ellipse(dc, globe.left + width * 3 / 10, globe.top, globe.right - width * 3 / 10, globe.bottom);
  MoveToEx(dc, middleX, globe.top, nullptr);
  LineTo(dc, middleX, globe.bottom);
  MoveToEx(dc, globe.left, middleY, nullptr);
  LineTo(dc, globe.right, middleY);
  // The former pen and brush go back first, because a GDI object must not be deleted while it is
  // selected into a device context.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(line);
  DeleteObject(rim);
  DeleteObject(sea);
}

// `text` in white, `height` pixels high, in `box`.
void DrawLine(HDC dc, const wchar_t* text, int height, bool bold, RECT box, UINT align) {
  // A negative height asks for the height of the characters; a positive one would mean the line
  // cell, with its internal leading.
  HFONT font = CreateFontW(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Shell Dlg");
  HGDIOBJ old = SelectObject(dc, font);
  DrawTextW(dc, text, -1, &box, align | DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteObject(font);
}

}  // namespace

void DrawBanner(HDC dc, const RECT& box) {
  DrawSky(dc, box);
  const int height = box.bottom - box.top;
  // For a box 60 high: the globe is 48, the margin 6, and the text starts 48 + 12 + 8 = 68 from
  // the left. The title is 24 high and sits on the line at 36; the subtitle is 12 high and hangs
  // from 37.
  const int globe = height * 4 / 5;
  const int margin = (height - globe) / 2;
  DrawGlobe(dc, RECT{box.left + margin, box.top + margin, box.left + margin + globe,
                     box.top + margin + globe});
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  const LONG left = box.left + globe + 2 * margin + 8;
  DrawLine(dc, L"Quovara ISAPI Filter", std::max(10, height * 2 / 5), true,
           RECT{left, box.top, box.right, box.top + height * 6 / 10}, DT_BOTTOM);
  DrawLine(dc, L"Control Panel", std::max(8, height / 5), false,
           RECT{left, box.top + height * 62 / 100, box.right, box.bottom}, DT_TOP);
  FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

}  // namespace quovara
