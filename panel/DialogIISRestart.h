// DialogIISRestart: the small modeless window "Restarting IIS" shown while the web
// service restarts: a status line and a smooth progress bar from 0 to 100, a title bar
// without a close button. It is the Qt side of ProgressWindow: RestartWebServer opens it,
// moves the bar and pumps the window messages between its steps, and closes it.
//
// Open disables the main window given at construction (when there is one) and Close
// enables it again; the destructor closes a window left open. The window has no parent,
// yet the main window is its transient parent, so that a window manager keeps it above
// the window it disables; it is raised when it opens, and Open returns once it is on the
// screen (or after kShowWaitMs): the restart's waits between its pumps handle no
// messages, so a window shown after a pump would stay undrawn until the next one. The caller owns
// the object for one restart; GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "iis/ProgressWindow.h"

class QDialog;
class QLabel;
class QProgressBar;

namespace quovara {

class DialogIISRestart : public QObject, public ProgressWindow {
  Q_OBJECT

 public:
  explicit DialogIISRestart(QWidget* mainWindow = nullptr);
  ~DialogIISRestart() override;

  void Open() override;
  void SetStatusText(const std::string& text) override;
  void SetProgress(int position) override;
  bool PumpMessages() override;
  void Close() override;

  // The window while it is open, else null (tests look at its controls).
  QDialog* window() const { return window_.get(); }

  // How long Open waits at most for the window system to show the window.
  static constexpr int kShowWaitMs = 500;

 protected:
  // Notes an application quit that arrives while messages are pumped.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Makes the main window the transient parent of the window's handle.
  void KeepAboveMainWindow();
  // Handles the pending messages; true when a quit came, which is posted again.
  bool HandleMessages();
  // Handles messages until the window system shows the window (and it is drawn), so that
  // the pumps that follow redraw it rather than a window not yet on the screen.
  void AwaitShown();

  QPointer<QWidget> mainWindow_;
  std::unique_ptr<QDialog> window_;
  QLabel* status_ = nullptr;
  QProgressBar* bar_ = nullptr;
  bool quitSeen_ = false;
};

}  // namespace quovara
