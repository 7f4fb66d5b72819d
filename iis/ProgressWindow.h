// ProgressWindow: the small modeless window "Restarting IIS" that the web server restart
// shows, with its status text and a progress bar from 0 to 100.
//
// Open shows it and disables the application's main window; Close destroys it and enables
// the main window again. RestartWebServer opens and closes it within one call. The control
// panel implements it with its toolkit, the quovara tool prints the steps, tests record
// them. Called on the thread that runs the restart (the panel's GUI thread).
#pragma once

#include <string>

namespace quovara {

class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;

  // Disables the main window (when there is one) and shows the window.
  virtual void Open() = 0;
  // Sets the status line; ignored when the window is not open.
  virtual void SetStatusText(const std::string& text) = 0;
  // Sets the bar's position, capped at 100; ignored when the window is not open.
  virtual void SetProgress(int position) = 0;
  // Handles the pending window messages; false when a quit message arrived (it is posted
  // again, so the application still ends afterwards).
  virtual bool PumpMessages() = 0;
  // Enables the main window again and destroys the window; ignored when not open.
  virtual void Close() = 0;
};

}  // namespace quovara
