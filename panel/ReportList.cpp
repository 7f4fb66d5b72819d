/*
 * Sets up a tree widget as a flat table, where a top-level item's index is its row number. The
 * mark has no field of its own: it is worked out from Qt's current item and selection, which
 * DeleteRow therefore has to adjust.
 */
#include "panel/ReportList.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include "panel/PanelContext.h"

namespace quovara {

ReportList::ReportList(int id, std::initializer_list<Column> columns,
                       QAbstractItemView::SelectionMode mode, QWidget* parent)
    : QTreeWidget(parent) {
  setObjectName(ControlName(id));
  setColumnCount(static_cast<int>(columns.size()));
  QStringList headers;
  for (const Column& column : columns) headers << QString::fromUtf8(column.header);
  setHeaderLabels(headers);
  int index = 0;
  for (const Column& column : columns) setColumnWidth(index++, column.width);
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header()->setStretchLastSection(false);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setSortingEnabled(false);
  setSelectionMode(mode);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  setUniformRowHeights(true);
  setStyleSheet(QStringLiteral(
      "QTreeWidget::item { border-right: 1px solid #d8d8d8; border-bottom: 1px solid #d8d8d8; }"));
}

int ReportList::SelectionMark() const {
  QTreeWidgetItem* current = currentItem();
  // A row can stay current after it is deselected, so being current is not enough.
  if (current == nullptr || !current->isSelected()) return -1;
  return indexOfTopLevelItem(current);
}

void ReportList::AppendRow(const QStringList& texts) {
  addTopLevelItem(new QTreeWidgetItem(texts));
}

void ReportList::DeleteRow(int row) {
  // Taking the item out passes its ownership here, so it must be deleted.
  delete takeTopLevelItem(row);
  // Qt may make a neighbour current on removal; NoUpdate clears that without changing the
  // selection.
  selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

}  // namespace quovara
