#include "panel/QtControls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include "panel/ReportList.h"
#include "panel/logic/ListPageLogic.h"

namespace quovara {

std::string QtControls::Text(int id) const {
  if (auto* field = Find<QLineEdit>(id)) return field->text().toStdString();
  if (auto* label = Find<QLabel>(id)) return label->text().toStdString();
  if (auto* button = Find<QAbstractButton>(id)) return button->text().toStdString();
  return "";
}

void QtControls::SetText(int id, const std::string& text) {
  const QString shown = QString::fromStdString(text);
  if (auto* field = Find<QLineEdit>(id)) field->setText(shown);
  if (auto* label = Find<QLabel>(id)) label->setText(shown);
  if (auto* button = Find<QAbstractButton>(id)) button->setText(shown);
}

bool QtControls::Checked(int id) const {
  auto* button = Find<QAbstractButton>(id);
  return button != nullptr && button->isChecked();
}

void QtControls::SetChecked(int id, bool checked) {
  if (auto* button = Find<QAbstractButton>(id)) button->setChecked(checked);
}

bool QtControls::Enabled(int id) const {
  auto* control = Find<QWidget>(id);
  return control != nullptr && control->isEnabled();
}

void QtControls::SetEnabled(int id, bool enabled) {
  if (auto* control = Find<QWidget>(id)) control->setEnabled(enabled);
}

void QtControls::SetVisible(int id, bool visible) {
  if (auto* control = Find<QWidget>(id)) control->setVisible(visible);
}

void QtControls::SetItems(int id, const std::vector<std::string>& items) {
  auto* list = Find<QComboBox>(id);
  if (list == nullptr) return;
  list->clear();
  for (const std::string& item : items) list->addItem(QString::fromStdString(item));
  list->setCurrentIndex(-1);
}

int QtControls::Selection(int id) const {
  auto* list = Find<QComboBox>(id);
  return list == nullptr ? -1 : list->currentIndex();
}

void QtControls::Select(int id, int index) {
  auto* list = Find<QComboBox>(id);
  if (list == nullptr) return;
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

void QtControls::ClearRows(int id) {
  if (auto* list = Find<ReportList>(id)) list->clear();
}

void QtControls::AppendRow(int id, const std::vector<std::string>& cells) {
  auto* list = Find<ReportList>(id);
  if (list == nullptr) return;
  QStringList texts;
  for (const std::string& cell : cells) texts << QString::fromStdString(cell);
  list->AppendRow(texts);
}

void QtControls::SetRow(int id, int row, const std::vector<std::string>& cells) {
  auto* list = Find<ReportList>(id);
  QTreeWidgetItem* item = list == nullptr ? nullptr : list->topLevelItem(row);
  if (item == nullptr) return;
  for (size_t column = 0; column < cells.size(); ++column) {
    item->setText(static_cast<int>(column), QString::fromStdString(cells[column]));
  }
}

void QtControls::DeleteRow(int id, int row) {
  if (auto* list = Find<ReportList>(id)) list->DeleteRow(row);
}

int QtControls::RowCount(int id) const {
  auto* list = Find<ReportList>(id);
  return list == nullptr ? 0 : list->topLevelItemCount();
}

int QtControls::SelectionMark(int id) const {
  auto* list = Find<ReportList>(id);
  return list == nullptr ? -1 : list->SelectionMark();
}

void QtControls::Wire(const WindowTable& table) {
  for (const ControlEntry& entry : table.controls) {
    const int id = entry.id;
    const auto send = [this, id] {
      if (handler_) handler_(id);
    };
    if (entry.event == ControlEvent::kClicked) {
      if (auto* button = Find<QAbstractButton>(id)) {
        QObject::connect(button, &QAbstractButton::clicked, &window_, send);
      }
    } else if (entry.event == ControlEvent::kSelectionChanged) {
      // activated, not currentIndexChanged: only the administrator's choice counts, not
      // the selections the logic makes.
      if (auto* list = Find<QComboBox>(id)) {
        QObject::connect(list, &QComboBox::activated, &window_, send);
      }
    }
  }
}

QHBoxLayout* ListButtonRow(QWidget* page, const WindowTable& table) {
  auto* buttons = new QHBoxLayout;
  for (int id : {ListPageLogic::kIdAdd, ListPageLogic::kIdEdit, ListPageLogic::kIdRemove,
                 ListPageLogic::kIdClearAll}) {
    buttons->addWidget(Named(new QPushButton(TableCaption(table, id), page), id));
  }
  buttons->addStretch();
  return buttons;
}

}  // namespace quovara
