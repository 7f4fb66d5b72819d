// PageMain: the control panel's main window, a fixed-size dialog with a banner, the tab
// widget of the five pages (each page's Initialise runs once, when its tab is first
// shown, and its Reload whenever a page has read the configuration anew) and the buttons
// About (1019, the default), Save (1023) and Exit (1025).
//
// Save writes the run's configuration (clearing `modified` first, setting it again when
// the write fails, which it reports) and offers the web server restart; Exit asks first
// when there are unsaved changes and ends the process through SystemActions; Escape and
// the title bar's close (the dialog's cancel) ask the same question when there are
// unsaved changes, and end the dialog unless it is answered No. (Windows adds an About
// item to the window's system menu; the window systems Qt runs on here have no such menu.)
//
// Created by MainApplication (or a test) around a PanelContext that outlives it; owns its
// pages. GUI thread only.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <vector>

#include "panel/PanelContext.h"
#include "panel/PanelPage.h"
#include "panel/QtControls.h"
#include "panel/logic/MainWindowLogic.h"

class QLabel;
class QShowEvent;
class QTabWidget;

namespace quovara {

class PageMain : public QDialog, public QtControls, public PageView {
  Q_OBJECT

 public:
  explicit PageMain(PanelContext& context, QWidget* parent = nullptr);
  // The window with other pages in the tabs (tests); it takes ownership of them.
  PageMain(PanelContext& context, std::vector<PanelPage*> pages, QWidget* parent = nullptr);

  // Button 1019: the About box (MainWindowLogic; Save and Exit are its too).
  void OnClickedAbout() { logic_.OnClickedAbout(); }
  // Runs the window's dialog, DialogAbout, through the context's DialogRunner.
  int RunDialog(DialogLogic& dialog) override;
  // Escape and the title bar's close: end the dialog, asking first when there are unsaved
  // changes.
  void reject() override;

  // The tab widget, and its pages in tab order.
  QTabWidget* tabs() const { return tabs_; }
  const std::vector<PanelPage*>& pages() const { return pages_; }

  // The window icon (drawn: a globe), and the banner picture of the given size.
  static QIcon WindowIcon();
  static QPixmap Banner(const QSize& size);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Runs the page's Initialise the first time its tab is shown.
  void ShowPage(int index);
  // Runs Reload on every page already shown (the configuration was read anew).
  void ReloadPages();

  PanelContext& context_;
  MainWindowLogic logic_;
  QLabel* banner_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  std::vector<PanelPage*> pages_;
  std::vector<bool> initialised_;
};

}  // namespace quovara
