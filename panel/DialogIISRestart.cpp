/*
 * Shows restart progress in a window that is redrawn only when its owner pumps messages. Open
 * disables the main window, shows the progress window and waits briefly for it to appear; Close
 * undoes this. Both the wait and PumpMessages go through HandleMessages, which holds back an
 * application quit and posts it again. The setters do nothing while no window is open.
 */
#include "panel/DialogIISRestart.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "panel/PanelContext.h"

namespace quovara {

DialogIISRestart::DialogIISRestart(QWidget* mainWindow) : mainWindow_(mainWindow) {}

DialogIISRestart::~DialogIISRestart() { Close(); }

void DialogIISRestart::Open() {
  if (window_) return;
  if (mainWindow_) mainWindow_->setEnabled(false);
  // A window of its own (no parent), with a title bar but no system menu or close button.
  window_ = std::make_unique<QDialog>(nullptr,
                                      Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  window_->setWindowTitle(QStringLiteral("Restarting IIS"));
  window_->setModal(false);
  status_ = new QLabel(window_.get());
  status_->setAlignment(Qt::AlignHCenter);
  bar_ = new QProgressBar(window_.get());
  bar_->setObjectName(ControlName(1075));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  auto* layout = new QVBoxLayout(window_.get());
  layout->addWidget(status_);
  layout->addWidget(bar_);
  // At least 300 wide, with the hinted height: a hint of 180 by 60 gives 300 by 60.
  window_->setFixedSize(window_->sizeHint().expandedTo(QSize(300, 0)));
  KeepAboveMainWindow();
  window_->show();
  window_->raise();
  window_->activateWindow();
  AwaitShown();
}

void DialogIISRestart::KeepAboveMainWindow() {
  QWidget* main = mainWindow_ ? mainWindow_->window() : nullptr;
  if (main == nullptr || main->windowHandle() == nullptr) return;
  window_->winId();  // creates the window's handle, which takes the transient parent
  if (QWindow* handle = window_->windowHandle()) handle->setTransientParent(main->windowHandle());
}

void DialogIISRestart::AwaitShown() {
  QWindow* handle = window_->windowHandle();
  QDeadlineTimer deadline(kShowWaitMs);
  // Exposure is reported through events, so they must be handled here for the wait to end before
  // the deadline.
  while (handle != nullptr && !handle->isExposed() && !deadline.hasExpired()) {
    if (HandleMessages()) break;  // a quit, which waits again for the application's loop
    QThread::msleep(5);
  }
}

void DialogIISRestart::SetStatusText(const std::string& text) {
  if (window_) status_->setText(QString::fromStdString(text));
}

void DialogIISRestart::SetProgress(int position) {
  // QProgressBar ignores a value outside its range, so 130 uncapped would leave the bar where it
  // was; capped, it fills it.
  if (window_) bar_->setValue(std::min(position, 100));
}

// True means carry on; false means a quit arrived during this pump.
bool DialogIISRestart::PumpMessages() { return !HandleMessages(); }

bool DialogIISRestart::HandleMessages() {
  quitSeen_ = false;
  // A filter on the application sees the events of all objects in its thread, so it is installed
  // just for this pump.
  qApp->installEventFilter(this);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  qApp->removeEventFilter(this);
  // The quit belongs to the application's own loop: post it again for afterwards.
  if (quitSeen_) QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
  return quitSeen_;
}

void DialogIISRestart::Close() {
  if (!window_) return;
  // Enabled before the progress window goes, so that the main window can take the activation back.
  // The QPointer reads null if it was destroyed meanwhile.
  if (mainWindow_) mainWindow_->setEnabled(true);
  window_.reset();
  // The label and bar were children of the window and went with it.
  status_ = nullptr;
  bar_ = nullptr;
}

bool DialogIISRestart::eventFilter(QObject* watched, QEvent* event) {
  if (watched == qApp && event->type() == QEvent::Quit) {
    quitSeen_ = true;
    // Swallows the quit, so it cannot take effect in the middle of the pump.
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace quovara
