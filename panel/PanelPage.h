// PanelPage: the base of the five pages of the main window's tab widget. Each page builds
// its controls in its constructor and fills them from the configuration in Initialise,
// which the main window runs once, when the page is first shown.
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
};

}  // namespace quovara
