#include "panel/QtPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "panel/PanelDialog.h"

namespace quovara {

MessageSink::Answer QtPrompts::Show(const std::string& text, const std::string& caption,
                                    Buttons buttons, Icon icon) {
  QMessageBox box(icon == Icon::kWarning ? QMessageBox::Warning : QMessageBox::NoIcon,
                  QString::fromStdString(caption), QString::fromStdString(text),
                  buttons == Buttons::kYesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                  QApplication::activeWindow());
  const int pressed = box.exec();
  // An OK box has one answer however it is closed; in a Yes/No box everything but Yes counts as
  // kNo.
  if (buttons == Buttons::kOk) return Answer::kOk;
  return pressed == QMessageBox::Yes ? Answer::kYes : Answer::kNo;
}

bool QtPrompts::ChooseFile(const FileChoice& choice, std::string& path) {
  QFileDialog dialog(QApplication::activeWindow());
  dialog.setAcceptMode(choice.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(choice.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilter(FilterFor(choice.filter));
  dialog.setDefaultSuffix(QString::fromStdString(choice.defaultSuffix));
  if (!choice.startFolder.empty()) dialog.setDirectory(QString::fromStdString(choice.startFolder));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  path = dialog.selectedFiles().front().toStdString();
  return true;
}

bool QtPrompts::ChooseFolder(const std::string& title, std::string& path) {
  QString folder =
      QFileDialog::getExistingDirectory(QApplication::activeWindow(), QString::fromStdString(title),
                                        QString(), QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return false;
  path = folder.toStdString();
  return true;
}

int QtPrompts::RunDialog(PanelDialog& dialog) {
  // A dialog whose Initialise fails is never shown, and the caller gets the result it already
  // holds.
  if (!dialog.Initialise()) return dialog.result();
  return dialog.exec();
}

QString QtPrompts::FilterFor(const std::string& filter) {
  QStringList parts = QString::fromStdString(filter).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QString label = parts[i];
    const QString said = QStringLiteral("(") + parts[i + 1] + QStringLiteral(")");
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    if (patterns == QStringLiteral("*.*")) patterns = QStringLiteral("*");
    const QString named = QStringLiteral("(") + patterns + QStringLiteral(")");
    // Qt reads the patterns from the label's last parentheses: a label that names its
    // patterns already keeps them there, in the form this platform matches.
    if (label.endsWith(said)) {
      label.chop(said.size());
      filters << label + named;
    } else {
      filters << label + QStringLiteral(" ") + named;
    }
  }
  return filters.join(QStringLiteral(";;"));
}

}  // namespace quovara
