// WindowDriver: drives the panel's Win32 windows in-process, as the tests of the Win32
// view need: controls found by identifier and worked with their messages (BM_CLICK,
// WM_SETTEXT, CB_SETCURSEL with the notifications its user's choice sends, LVM_*), and the
// modal windows a step opens (dialogs, message boxes, pickers) answered by a script: each
// scripted action runs on the window of its caption once that window shows, from a timer
// that the modal loops dispatch. A window that does not show within the driver's limit
// fails the step, and whatever modal window is then up is closed, as is a window the script
// does not answer, so that no step hangs.
// Render writes what the screen shows of a window as a BMP file.
//
// Test code only; the GUI thread of the windows it drives.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>

namespace quovara::testing {

class WindowDriver {
 public:
  using Action = std::function<void(HWND window)>;

  WindowDriver();
  ~WindowDriver();
  WindowDriver(const WindowDriver&) = delete;
  WindowDriver& operator=(const WindowDriver&) = delete;

  // When a window captioned `caption` shows during the next Run, runs `action` on it; the
  // actions run in the order given, each once.
  void When(const std::string& caption, Action action) {
    script_.emplace_back(caption, std::move(action));
  }

  // Runs `step` with the script answering its windows; "" when every scripted window
  // showed, else what did not.
  std::string Run(const std::function<void()>& step);

  // The visible window of this thread captioned `caption`; nullptr when none.
  static HWND FindTitled(const std::string& caption);

  // Clicks button `id` of `window` (BM_CLICK), enabled for the click when it was not.
  static void Click(HWND window, int id);
  // Sets the text of control `id` (WM_SETTEXT), from UTF-8.
  static void Type(HWND window, int id, const std::string& text);
  // Chooses item `index` of drop-down list `id` as its user does with the mouse:
  // CB_SETCURSEL, then the notifications CBN_SELCHANGE and CBN_SELENDOK to its parent.
  static void Choose(HWND window, int id, int index);
  // Selects row `row` of list view `id` alone, as a click on it does (selection, focus and
  // the selection mark).
  static void SelectRow(HWND window, int id, int row);
  // The text of cell `column` of row `row` of list view `id`, as UTF-8.
  static std::string Cell(HWND window, int id, int row, int column);

  // A message box's text, and whether it shows an icon.
  static std::string MessageText(HWND box);
  static bool ShowsIcon(HWND box);

  // Writes what `window` shows as a 24-bit BMP file at `path`; false when it cannot.
  static bool Render(HWND window, const std::string& path);

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Tick();
  // Closes a window the script does not answer once it has been up for the limit.
  void NoUnscriptedWindow();
  // Closes the modal window that is up, after a scripted one failed to show.
  static void CloseModal();

  HWND clock_ = nullptr;
  std::deque<std::pair<std::string, Action>> script_;
  std::string missing_;
  int waited_ = 0;
};

}  // namespace quovara::testing
