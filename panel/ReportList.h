// ReportList: a list view in report style as the pages show their lists: fixed columns
// with left-aligned headers, whole rows selected, rows kept in list order (never sorted),
// grid lines between the cells, no tree decoration. A selected row is drawn by the style
// in the palette's highlight, as every Qt list draws it.
//
// Column widths are given as the pages' lists have them on Windows: pixels at the Windows
// dialog font. They are scaled to the font in use (whenever the font or style changes),
// each is at least as wide as its header's text, and the last column stretches to the
// list's right edge.
//
// The "selection mark" is the row most recently selected: the current row while it is
// selected. After a row is deleted, or the list is refilled, no row carries it until one
// is selected again. Owned by its page (Qt parent); GUI thread only.
#pragma once

#include <QStringList>
#include <QTreeWidget>
#include <vector>

#include "panel/logic/ControlTable.h"

namespace quovara {

class ReportList : public QTreeWidget {
  Q_OBJECT

 public:
  // A column's header and its width in pixels at the Windows dialog font.
  using Column = ListColumn;

  // The average width of a letter, in pixels, of the Windows dialog font the given widths
  // are measured at (4 dialog units: MS Shell Dlg at 9 points on a 96 dpi screen).
  static constexpr double kWindowsLetterWidth = 7.0;

  // A list with object name ControlName(id), the columns given, and one row at a time
  // (SingleSelection) or several (ExtendedSelection).
  ReportList(int id, const std::vector<Column>& columns, QAbstractItemView::SelectionMode mode,
             QWidget* parent = nullptr);

  // The width column `column` is given in Windows pixels; 0 for no such column.
  int GivenWidth(int column) const;

  // `windowsPixels` at the font in use.
  int Scaled(int windowsPixels) const;

  // The row with the selection mark; -1 when none has it.
  int SelectionMark() const;

  // Appends a row whose cells show `texts`.
  void AppendRow(const QStringList& texts);

  // Deletes row `row`; the other rows keep their selection, none keeps the mark.
  void DeleteRow(int row);

 protected:
  void changeEvent(QEvent* event) override;
  // Draws the row as the style does, then its grid lines.
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

 private:
  // Sets every column's width from its given width at the font in use.
  void ApplyWidths();

  std::vector<int> givenWidths_;
};

}  // namespace quovara
