/*
 * Drives Win32 windows from the thread that owns them. Run arms a timer on a message-only window
 * and calls the step; a modal loop entered by the step dispatches the timer's messages, and each
 * one reaches Tick through Procedure. Tick looks for the window at the front of the script and
 * runs its action, or counts the tick in waited_, which the unscripted-window check shares. The
 * static helpers send control messages synchronously, so an action sees their effects once they
 * return.
 */
#include "panel/win32/testing/WindowDriver.h"

#include <commctrl.h>

#include <fstream>
#include <vector>

#include "panel/win32/Win32Text.h"

namespace quovara::testing {
namespace {

// The script's timer, and how many of its ticks a scripted window may take to show.
constexpr UINT kTick = 20;
// Counted in ticks: 400 ticks of 20 ms make about 8 seconds, or longer when the thread is busy, as
// timer messages yield to other messages.
constexpr int kTicksToShow = 400;

// The text of a message box's message, and its icon, in Wine's and Windows' boxes.
constexpr int kMessageTextId = 0xFFFF;

struct Search {
  std::wstring caption;
  HWND found = nullptr;
};

// Compares the whole title and returns FALSE to end the enumeration at the first match. At most
// 511 characters are read, so a longer caption never matches.
BOOL CALLBACK MatchTitle(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<Search*>(lParam);
  if (!IsWindowVisible(window)) return TRUE;
  std::wstring text(512, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), 512)));
  if (text != search->caption) return TRUE;
  search->found = window;
  return FALSE;
}

// The modal windows of this thread that are up (visible, enabled, owned).
BOOL CALLBACK CollectModal(HWND window, LPARAM lParam) {
  // A modal dialog disables its owner, so of nested dialogs only the innermost passes; the owner
  // test leaves out unowned main windows.
  if (IsWindowVisible(window) && IsWindowEnabled(window) &&
      GetWindow(window, GW_OWNER) != nullptr) {
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(window);
  }
  return TRUE;
}

// A static control counts only if it is visible, has the icon type and actually holds an icon.
BOOL CALLBACK FindIcon(HWND child, LPARAM lParam) {
  wchar_t name[16] = {};
  GetClassNameW(child, name, 16);
  const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
  if (lstrcmpiW(name, L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON &&
      IsWindowVisible(child) && SendMessageW(child, STM_GETICON, 0, 0) != 0) {
    *reinterpret_cast<bool*>(lParam) = true;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

WindowDriver::WindowDriver() {
  WNDCLASSW type{};
  type.lpfnWndProc = Procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = L"QuovaraWindowDriver";
  RegisterClassW(&type);
  clock_ = CreateWindowW(type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         type.hInstance, nullptr);
  // Messages sent during CreateWindowW arrive before this pointer is stored, which is why
  // Procedure checks for null.
  SetWindowLongPtrW(clock_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

WindowDriver::~WindowDriver() { DestroyWindow(clock_); }

// The script is answered only while the step dispatches messages. Entries left when it returns are
// reported as not shown, unless a tick already recorded a reason, and are dropped so that the next
// Run starts empty.
std::string WindowDriver::Run(const std::function<void()>& step) {
  missing_.clear();
  waited_ = 0;
  SetTimer(clock_, 1, kTick, nullptr);
  step();
  KillTimer(clock_, 1);
  if (!script_.empty() && missing_.empty()) {
    missing_ = "no window \"" + script_.front().first + "\" showed";
  }
  script_.clear();
  return missing_;
}

LRESULT CALLBACK WindowDriver::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* driver = reinterpret_cast<WindowDriver*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_TIMER && driver != nullptr) {
    driver->Tick();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void WindowDriver::Tick() {
  if (script_.empty()) {
    NoUnscriptedWindow();
    return;
  }
  HWND window = FindTitled(script_.front().first);
  if (window == nullptr) {
    // Ticks 1 to 399 without the window return here; the 400th gives up.
    if (++waited_ < kTicksToShow) return;
    missing_ = "no window \"" + script_.front().first + "\" showed";
    script_.clear();
    CloseModal();
    return;
  }
  // Each scripted window gets the full limit, including one opened by the action below.
  waited_ = 0;
  // Taken off the script first: the action may open the next scripted window, which a
  // tick inside its modal loop then answers.
  Action action = std::move(script_.front().second);
  script_.pop_front();
  action(window);
}

// Counts consecutive ticks with some modal window up, not the time of one particular window; a
// tick that finds none starts the count again.
void WindowDriver::NoUnscriptedWindow() {
  std::vector<HWND> modal;
  EnumThreadWindows(GetCurrentThreadId(), CollectModal, reinterpret_cast<LPARAM>(&modal));
  if (modal.empty()) {
    waited_ = 0;
    return;
  }
  if (++waited_ < kTicksToShow) return;
  if (missing_.empty())
    missing_ = "the unscripted window \"" + WindowText(modal.front()) + "\" showed";
  CloseModal();
}

void WindowDriver::CloseModal() {
  std::vector<HWND> modal;
  EnumThreadWindows(GetCurrentThreadId(), CollectModal, reinterpret_cast<LPARAM>(&modal));
  // The handles were collected first, so closing does not disturb the enumeration. The modal call
  // returns IDCANCEL.
  for (HWND window : modal) EndDialog(window, IDCANCEL);
}

HWND WindowDriver::FindTitled(const std::string& caption) {
  Search search{WideText(caption)};
  EnumThreadWindows(GetCurrentThreadId(), MatchTitle, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void WindowDriver::Click(HWND window, int id) {
  HWND button = GetDlgItem(window, id);
  const bool enabled = IsWindowEnabled(button) != FALSE;
  // A disabled button ignores BM_CLICK. The click may destroy the window, so the button is checked
  // before it is disabled again.
  if (!enabled) EnableWindow(button, TRUE);
  SendMessageW(button, BM_CLICK, 0, 0);
  if (!enabled && IsWindow(button)) EnableWindow(button, FALSE);
}

void WindowDriver::Type(HWND window, int id, const std::string& text) {
  SetDlgItemTextW(window, id, WideText(text).c_str());
}

void WindowDriver::Choose(HWND window, int id, int index) {
  HWND list = GetDlgItem(window, id);
  // CB_SETCURSEL sends no notification itself, so the parent is told by hand, after the selection
  // its handlers may read is in place.
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(list));
}

void WindowDriver::SelectRow(HWND window, int id, int row) {
  HWND list = GetDlgItem(window, id);
  LVITEMW none{};
  none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  // Index -1 addresses all rows: both states are cleared everywhere before one row gets them.
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
  LVITEMW item{};
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  SendMessageW(list, LVM_SETSELECTIONMARK, 0, row);
}

std::string WindowDriver::Cell(HWND window, int id, int row, int column) {
  std::vector<wchar_t> text(1024, L'\0');
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text.data();
  item.cchTextMax = static_cast<int>(text.size());
  SendMessageW(GetDlgItem(window, id), LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
               reinterpret_cast<LPARAM>(&item));
  return Utf8Text(text.data());
}

std::string WindowDriver::MessageText(HWND box) {
  return WindowText(GetDlgItem(box, kMessageTextId));
}

bool WindowDriver::ShowsIcon(HWND box) {
  bool icon = false;
  EnumChildWindows(box, FindIcon, reinterpret_cast<LPARAM>(&icon));
  return icon;
}

bool WindowDriver::Render(HWND window, const std::string& path) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  // What is still to be painted (a tab just chosen), and a moment for the display to show
  // it: the picture is for a person to look at.
  MSG paint{};
  while (PeekMessageW(&paint, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&paint);
  GdiFlush();
  Sleep(100);
  RECT frame{};
  GetWindowRect(window, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  if (width <= 0 || height <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A positive height makes the rows run bottom-up, as in the file, so the bits are written
  // unchanged.
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP picture = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, picture);
  // What the screen shows where the window is: the window drawn by itself and its
  // controls, as a person sees it (the window is on top).
  const bool printed =
      BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY) != FALSE;
  // Finishes batched drawing before the bitmap's memory is read directly.
  GdiFlush();
  // BMP rows are padded to a multiple of four bytes: a width of 101 needs 303 bytes and takes 304.
  const DWORD rowBytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  const DWORD imageBytes = rowBytes * static_cast<DWORD>(height);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(file) + sizeof(info.bmiHeader);
  file.bfSize = file.bfOffBits + imageBytes;
  info.bmiHeader.biSizeImage = imageBytes;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(&file), sizeof(file));
  out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof(info.bmiHeader));
  out.write(static_cast<const char*>(bits), static_cast<std::streamsize>(imageBytes));
  const bool written = printed && out.good();
  // The bitmap must be out of the device context before it can be deleted.
  SelectObject(memory, old);
  DeleteObject(picture);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return written;
}

}  // namespace quovara::testing
