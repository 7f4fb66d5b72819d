/*
 * Turns a Qt tree widget into a flat, unsorted table whose columns follow the font. The
 * constructor keeps the given widths, and ApplyWidths derives the real ones from them, at
 * construction and again after a font or style change. Scaling therefore starts from the given
 * numbers each time, and rounding errors do not add up.
 */
#include "panel/ReportList.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "panel/PanelContext.h"

namespace quovara {
namespace {

// The average letter width of `font`, measured as Windows measures its dialog base unit:
// over the 52 letters of the alphabet.
double LetterWidth(const QFont& font) {
  static const QString kLetters =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  return QFontMetricsF(font).horizontalAdvance(kLetters) / 52.0;
}

}  // namespace

ReportList::ReportList(int id, const std::vector<Column>& columns,
                       QAbstractItemView::SelectionMode mode, QWidget* parent)
    : QTreeWidget(parent) {
  setObjectName(ControlName(id));
  setColumnCount(static_cast<int>(columns.size()));
  QStringList headers;
  for (const Column& column : columns) {
    headers << QString::fromUtf8(column.header);
    givenWidths_.push_back(column.width);
  }
  setHeaderLabels(headers);
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header()->setStretchLastSection(true);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setSortingEnabled(false);
  setSelectionMode(mode);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  setUniformRowHeights(true);
  ApplyWidths();
}

int ReportList::GivenWidth(int column) const {
  if (column < 0 || static_cast<size_t>(column) >= givenWidths_.size()) return 0;
  return givenWidths_[static_cast<size_t>(column)];
}

int ReportList::Scaled(int windowsPixels) const {
  // At an average letter width of 8.4 pixels, a given width of 100 becomes 100 * 8.4 / 7 = 120.
  return static_cast<int>(std::lround(windowsPixels * LetterWidth(font()) / kWindowsLetterWidth));
}

int ReportList::SelectionMark() const {
  QTreeWidgetItem* current = currentItem();
  // A row can be current without being selected, for example after Ctrl+click deselects it in an
  // extended selection.
  if (current == nullptr || !current->isSelected()) return -1;
  return indexOfTopLevelItem(current);
}

void ReportList::AppendRow(const QStringList& texts) {
  addTopLevelItem(new QTreeWidgetItem(texts));
}

void ReportList::DeleteRow(int row) {
  // takeTopLevelItem hands the item over to the caller, so it must be deleted here; for a row out
  // of range it gives null, which delete accepts.
  delete takeTopLevelItem(row);
  // Qt may make a neighbour current when the current row goes. Clearing the current index drops
  // the mark, and NoUpdate leaves the selection alone.
  selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void ReportList::changeEvent(QEvent* event) {
  QTreeWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) ApplyWidths();
}

void ReportList::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
  QTreeWidget::drawRow(painter, option, index);
  const QColor grid =
      static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this));
  painter->save();
  painter->setPen(grid);
  const QRect row = option.rect;
  painter->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
  for (int column = 0; column < columnCount(); ++column) {
    // The section's last pixel: a column at 50 that is 100 wide gets its line at 149.
    const int right = header()->sectionViewportPosition(column) + header()->sectionSize(column) - 1;
    painter->drawLine(right, row.top(), right, row.bottom());
  }
  painter->restore();
}

void ReportList::ApplyWidths() {
  for (int column = 0; column < columnCount(); ++column) {
    setColumnWidth(column, std::max(Scaled(GivenWidth(column)), header()->sectionSizeHint(column)));
  }
}

}  // namespace quovara
