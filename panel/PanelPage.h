// PanelPage: the base of the five pages of the main window's tab widget. Each page builds
// its controls in its constructor and fills them from the configuration in Initialise,
// which the main window runs once, when the page is first shown. When a page has read the
// run's configuration anew from its file (a restore), it says so with
// ConfigurationReloaded, and the main window runs Reload on every page already shown.
//
// The main window owns its pages; GUI thread only.
#pragma once

#include <QString>
#include <QWidget>

namespace quovara {

class PanelPage : public QWidget {
  Q_OBJECT

 public:
  explicit PanelPage(QWidget* parent) : QWidget(parent) {}

  // The tab's caption ("Basic Configuration").
  virtual QString Caption() const = 0;

  // Fills the page's controls from the configuration; run once.
  virtual void Initialise() = 0;

  // Fills the controls again from a configuration read anew. By default Initialise, for
  // the pages whose Initialise does nothing but that.
  virtual void Reload() { Initialise(); }

 signals:
  // The run's configuration has been read again from its file.
  void ConfigurationReloaded();
};

}  // namespace quovara
