// Win32ProgressWindow: the "Restarting IIS" progress window of the Windows panel, the Win32
// side of ProgressWindow that RestartWebServer opens, moves and closes within one call.
//
// A window made in code from a class of its own (no dialog resource, so it takes no
// identifier of the panel's resources): 195 x 40 dialog units of "Microsoft Sans Serif" at
// 9 points, a title bar without a system menu (no close button), the status line (-1) and
// a smooth progress bar (1075) of 0 to 100. It is a top-level window, no parent's child,
// yet owned by the main window given at construction, so that it stays above the window
// it disables. Open disables the main window (when there is one) and shows the window;
// Close enables the main window again and destroys the window; the destructor closes a
// window left open. PumpMessages handles the thread's pending messages and posts a quit
// message again. The caller owns the object for one restart; GUI thread only.
#pragma once

#include <windows.h>

#include <string>

#include "iis/ProgressWindow.h"

namespace quovara {

class Win32ProgressWindow : public ProgressWindow {
 public:
  static constexpr const char* kCaption = "Restarting IIS";
  static constexpr int kStatusId = -1;
  static constexpr int kProgressId = 1075;

  explicit Win32ProgressWindow(HWND mainWindow = nullptr) : mainWindow_(mainWindow) {}
  ~Win32ProgressWindow() override;
  Win32ProgressWindow(const Win32ProgressWindow&) = delete;
  Win32ProgressWindow& operator=(const Win32ProgressWindow&) = delete;

  void Open() override;
  void SetStatusText(const std::string& text) override;
  void SetProgress(int position) override;
  bool PumpMessages() override;
  void Close() override;

  // The window while it is open, else null (tests look at it).
  HWND window() const { return window_; }

 private:
  // Makes the two controls in the open window, in its font.
  void CreateControls(int unitX, int unitY);

  HWND mainWindow_;
  HWND window_ = nullptr;
  HWND status_ = nullptr;
  HWND bar_ = nullptr;
  HFONT font_ = nullptr;
};

}  // namespace quovara
