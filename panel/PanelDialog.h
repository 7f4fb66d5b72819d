// PanelDialog: the base of the panel's small modal dialogs (page extension, domain,
// redirection, About). Initialise is the dialog's initialisation, run by
// DialogRunner::RunDialog before the dialog is shown; a dialog that decides not to open
// closes itself there (reject()) and returns false.
//
// The controls come in the order of the dialog's table: Tab goes through the content's
// controls, then the default button and "&Cancel", and the dialog opens with the focus on
// its first control, as a Windows dialog does, so that Enter after typing stores what was
// typed.
//
// Created on the stack by a page handler and owned by it; GUI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <utility>

class QPushButton;

namespace quovara {

class PanelDialog : public QDialog {
  Q_OBJECT

 public:
  explicit PanelDialog(QWidget* parent) : QDialog(parent) {}

  // Puts the dialog's data into its controls; false when the dialog closed itself.
  virtual bool Initialise() { return true; }

 protected:
  // Lays the dialog out: `content` above a row with the default button (id 1) reading
  // `okText` and "&Cancel" (id 2), after the content's controls in the Tab order; returns
  // the two buttons.
  std::pair<QPushButton*, QPushButton*> LayOut(QWidget* content, const QString& okText);

  // Puts the focus on the first control in the Tab order unless a control has it.
  void showEvent(QShowEvent* event) override;
};

}  // namespace quovara
