// ReportList: a list view in report style as the pages show their lists: fixed columns
// with left-aligned headers of given widths, whole rows selected, rows kept in list order
// (never sorted), grid lines between the cells, no tree decoration.
//
// The "selection mark" is the row most recently selected: the current row while it is
// selected. After a row is deleted, or the list is refilled, no row carries it until one
// is selected again. Owned by its page (Qt parent); GUI thread only.
#pragma once

#include <QStringList>
#include <QTreeWidget>
#include <initializer_list>

namespace quovara {

class ReportList : public QTreeWidget {
  Q_OBJECT

 public:
  struct Column {
    const char* header;
    int width;
  };

  // A list with object name ControlName(id), the columns given, and one row at a time
  // (SingleSelection) or several (ExtendedSelection).
  ReportList(int id, std::initializer_list<Column> columns, QAbstractItemView::SelectionMode mode,
             QWidget* parent = nullptr);

  // The row with the selection mark; -1 when none has it.
  int SelectionMark() const;

  // Appends a row whose cells show `texts`.
  void AppendRow(const QStringList& texts);

  // Deletes row `row`; the other rows keep their selection, none keeps the mark.
  void DeleteRow(int row);
};

}  // namespace quovara
