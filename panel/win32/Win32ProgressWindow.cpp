// Win32ProgressWindow: the window, its two controls and the message pump.
#include "panel/win32/Win32ProgressWindow.h"

#include <commctrl.h>

#include <algorithm>

namespace quovara {
namespace {

constexpr const char* kClassName = "QuovaraRestartProgress";
// The template's size in dialog units, and its controls'.
constexpr int kWidthDu = 195, kHeightDu = 40;

// The window's procedure: the system's, but the window does not close itself (Alt+F4);
// only the restart closes it.
LRESULT CALLBACK ProgressProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_CLOSE) return 0;
  return DefWindowProcA(window, message, w, l);
}

// Registers the window class once per process; true when it is there.
bool RegisterProgressClass() {
  WNDCLASSEXA info{};
  info.cbSize = sizeof info;
  if (GetClassInfoExA(GetModuleHandleA(nullptr), kClassName, &info)) return true;
  info.lpfnWndProc = ProgressProcedure;
  info.hInstance = GetModuleHandleA(nullptr);
  info.hCursor = LoadCursor(nullptr, IDC_WAIT);
  info.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  info.lpszClassName = kClassName;
  return RegisterClassExA(&info) != 0;
}

// "Microsoft Sans Serif" at 9 points on the screen.
HFONT CreateWindowFont() {
  HDC screen = GetDC(nullptr);
  const int height = -MulDiv(9, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  return CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, "Microsoft Sans Serif");
}

// The font's dialog base units in pixels, as a dialog of that font has them: the average
// width of the letters and the character height.
void DialogUnits(HFONT font, int& unitX, int& unitY) {
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, font);
  TEXTMETRICA metrics{};
  GetTextMetricsA(screen, &metrics);
  SIZE size{};
  const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  GetTextExtentPoint32A(screen, letters, 52, &size);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  unitX = std::max(1, static_cast<int>((size.cx / 26 + 1) / 2));
  unitY = std::max(1, static_cast<int>(metrics.tmHeight));
}

}  // namespace

Win32ProgressWindow::~Win32ProgressWindow() { Close(); }

void Win32ProgressWindow::Open() {
  if (window_ != nullptr) return;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  if (!RegisterProgressClass()) return;
  font_ = CreateWindowFont();
  int unitX = 0, unitY = 0;
  DialogUnits(font_, unitX, unitY);
  const DWORD style = WS_POPUP | WS_CAPTION;
  RECT frame{0, 0, MulDiv(kWidthDu, unitX, 4), MulDiv(kHeightDu, unitY, 8)};
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // Centred over the main window, or the screen when there is none.
  RECT over{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (mainWindow_ != nullptr) GetWindowRect(mainWindow_, &over);
  const int x = over.left + (over.right - over.left - width) / 2;
  const int y = over.top + (over.bottom - over.top - height) / 2;
  if (mainWindow_ != nullptr) EnableWindow(mainWindow_, FALSE);
  // No parent: a top-level popup, whose owner is the main window.
  window_ = CreateWindowExA(WS_EX_DLGMODALFRAME, kClassName, kCaption, style, x, y, width, height,
                            mainWindow_, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (window_ == nullptr) {
    Close();
    return;
  }
  CreateControls(unitX, unitY);
  ShowWindow(window_, SW_SHOW);
  UpdateWindow(window_);
}

void Win32ProgressWindow::CreateControls(int unitX, int unitY) {
  const auto make = [&](const char* type, DWORD style, int id, int x, int y, int w, int h) {
    HWND control =
        CreateWindowExA(0, type, "", WS_CHILD | WS_VISIBLE | style, MulDiv(x, unitX, 4),
                        MulDiv(y, unitY, 8), MulDiv(w, unitX, 4), MulDiv(h, unitY, 8), window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(static_cast<WORD>(id))),
                        GetModuleHandleA(nullptr), nullptr);
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return control;
  };
  status_ = make("STATIC", SS_LEFT, kStatusId, 48, 7, 99, 8);
  bar_ = make(PROGRESS_CLASSA, PBS_SMOOTH, kProgressId, 7, 19, 181, 14);
}

void Win32ProgressWindow::SetStatusText(const std::string& text) {
  if (window_ != nullptr) SetWindowTextA(status_, text.c_str());
}

void Win32ProgressWindow::SetProgress(int position) {
  if (window_ != nullptr)
    SendMessageA(bar_, PBM_SETPOS, static_cast<WPARAM>(std::min(position, 100)), 0);
}

bool Win32ProgressWindow::PumpMessages() {
  MSG message{};
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // The quit belongs to the panel's own loop: post it again for afterwards.
      PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return true;
}

void Win32ProgressWindow::Close() {
  // The main window is enabled first, so that it takes the activation back.
  if (mainWindow_ != nullptr) EnableWindow(mainWindow_, TRUE);
  if (window_ != nullptr) DestroyWindow(window_);
  if (font_ != nullptr) DeleteObject(font_);
  window_ = status_ = bar_ = nullptr;
  font_ = nullptr;
}

}  // namespace quovara
