// QtSystemActions: the panel's machine actions with the web server's restart shown in the
// "Restarting IIS" progress window (DialogIISRestart), which disables the main window
// while it is up, and what stops the restart shown through the panel's message boxes.
//
// The application owns the one object of a run; GUI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include "panel/logic/SystemActions.h"

namespace quovara {

class QtSystemActions : public SystemActions {
 public:
  // `messages` shows why a restart failed (the application's prompts, which outlive this).
  explicit QtSystemActions(MessageSink& messages) : messages_(messages) {}

  // Stops and starts the web service with the progress window shown; true when it was
  // restarted.
  bool RestartWebServer() override;

  // The window that the restart's progress window disables while it is shown.
  void SetMainWindow(QWidget* window) { mainWindow_ = window; }

 private:
  MessageSink& messages_;
  QPointer<QWidget> mainWindow_;
};

}  // namespace quovara
