/*
 * Walks the control table twice: first to compare each entry with the widget that stands for it,
 * then to fire each button and drop-down list and compare what reaches the handler. Widgets are
 * found by ControlName of the entry's identifier; entries without one are looked for by caption.
 * The event pass replaces the handler of the controls and clicks real buttons, so it runs last,
 * after the static checks have seen the window as it was built.
 */
#include "panel/testing/ExpectWiring.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <vector>

#include "panel/ReportList.h"

namespace quovara::testing {

namespace {

// True when `window` has a child of class Control showing `caption`.
template <typename Control, typename Text>
bool HasUnnamed(QWidget& window, const QString& caption, Text text) {
  // findChildren searches descendants at every depth, so a label inside a group box is found too.
  // `text` is the getter to compare with, such as &QGroupBox::title.
  for (Control* control : window.findChildren<Control*>()) {
    if ((control->*text)() == caption) return true;
  }
  return false;
}

void ExpectList(const ReportList& list, const ControlEntry& entry) {
  // Only the one-row kind is limited to a single selected row; the other list kind allows Ctrl and
  // Shift selection.
  const auto mode = entry.kind == ControlKind::kListOneRow ? QAbstractItemView::SingleSelection
                                                           : QAbstractItemView::ExtendedSelection;
  EXPECT_EQ(list.selectionMode(), mode) << entry.id;
  EXPECT_EQ(list.selectionBehavior(), QAbstractItemView::SelectRows) << entry.id;
  EXPECT_FALSE(list.rootIsDecorated()) << entry.id;
  EXPECT_FALSE(list.isSortingEnabled()) << entry.id;
  // This has to be an ASSERT: it leaves the function when the counts differ, and the loop below
  // indexes the table's columns by the widget's column count.
  ASSERT_EQ(list.columnCount(), static_cast<int>(entry.columns.size())) << entry.id;
  for (int i = 0; i < list.columnCount(); ++i) {
    const ListColumn& column = entry.columns[static_cast<size_t>(i)];
    EXPECT_EQ(list.headerItem()->text(i).toStdString(), column.header) << entry.id;
    // Compares the width the list was given, as ReportList reports it through GivenWidth.
    EXPECT_EQ(list.GivenWidth(i), column.width) << entry.id << " column " << i;
  }
}

// The widget of `entry` is of its kind's class and shows its caption.
void ExpectControl(QWidget& window, const ControlEntry& entry) {
  QWidget* widget = window.findChild<QWidget*>(ControlName(entry.id));
  // An ASSERT ends only this function, so the caller goes on to the next entry and one missing
  // control does not hide the failures of others.
  ASSERT_NE(widget, nullptr) << "no control " << entry.id;
  const QString caption = QString::fromUtf8(entry.caption);
  switch (entry.kind) {
    case ControlKind::kPushButton:
    case ControlKind::kDefaultButton: {
      auto* button = qobject_cast<QPushButton*>(widget);
      ASSERT_NE(button, nullptr) << entry.id;
      EXPECT_EQ(button->text(), caption) << entry.id;
      if (entry.kind == ControlKind::kDefaultButton) {
        EXPECT_TRUE(button->isDefault()) << entry.id;
      }
      break;
    }
    case ControlKind::kCheckBox:
      ASSERT_NE(qobject_cast<QCheckBox*>(widget), nullptr) << entry.id;
      EXPECT_EQ(qobject_cast<QCheckBox*>(widget)->text(), caption) << entry.id;
      break;
    case ControlKind::kRadioButton:
      ASSERT_NE(qobject_cast<QRadioButton*>(widget), nullptr) << entry.id;
      EXPECT_EQ(qobject_cast<QRadioButton*>(widget)->text(), caption) << entry.id;
      break;
    case ControlKind::kTextField:
    case ControlKind::kReadOnlyField: {
      auto* field = qobject_cast<QLineEdit*>(widget);
      ASSERT_NE(field, nullptr) << entry.id;
      // Checks both directions: a read-only field must refuse typing and a plain text field must
      // accept it.
      EXPECT_EQ(field->isReadOnly(), entry.kind == ControlKind::kReadOnlyField) << entry.id;
      break;
    }
    case ControlKind::kDropDownList: {
      auto* list = qobject_cast<QComboBox*>(widget);
      ASSERT_NE(list, nullptr) << entry.id;
      EXPECT_FALSE(list->isEditable()) << entry.id;
      break;
    }
    case ControlKind::kStaticText:
      ASSERT_NE(qobject_cast<QLabel*>(widget), nullptr) << entry.id;
      break;
    case ControlKind::kGroupBox:
      ASSERT_NE(qobject_cast<QGroupBox*>(widget), nullptr) << entry.id;
      EXPECT_EQ(qobject_cast<QGroupBox*>(widget)->title(), caption) << entry.id;
      break;
    case ControlKind::kListOneRow:
    case ControlKind::kListManyRows: {
      auto* list = qobject_cast<ReportList*>(widget);
      ASSERT_NE(list, nullptr) << entry.id;
      ExpectList(*list, entry);
      break;
    }
  }
}

void ExpectUnnamed(QWidget& window, const ControlEntry& entry) {
  const QString caption = QString::fromUtf8(entry.caption);
  if (entry.kind == ControlKind::kGroupBox) {
    EXPECT_TRUE(HasUnnamed<QGroupBox>(window, caption, &QGroupBox::title))
        << "no group box \"" << entry.caption << "\"";
  } else if (entry.kind == ControlKind::kStaticText) {
    EXPECT_TRUE(HasUnnamed<QLabel>(window, caption, &QLabel::text))
        << "no text \"" << entry.caption << "\"";
  }
}

// The events a click on each button, and a choice in each drop-down list, send to the
// handler, checked against the table.
void ExpectEvents(QWidget& window, QtControls& controls, const WindowTable& table) {
  std::vector<int> events;
  // The handler refers to the local `events`, so another handler must be routed before the
  // controls send events again after this function.
  controls.Route([&events](int id) { events.push_back(id); });
  for (const ControlEntry& entry : table.controls) {
    if (entry.id == kNoId) continue;
    // Cleared per entry, so an event caused by one control is not counted for the next.
    events.clear();
    // QAbstractButton covers push buttons, check boxes and radio buttons in one search. Clicking
    // the latter two can change their checked state, which is not put back.
    if (auto* button = window.findChild<QAbstractButton*>(ControlName(entry.id))) {
      const bool enabled = button->isEnabled();
      // click() does nothing on a disabled button, so the button is enabled for the click and its
      // former state restored afterwards.
      button->setEnabled(true);
      button->click();
      button->setEnabled(enabled);
    } else if (auto* list = window.findChild<QComboBox*>(ControlName(entry.id))) {
      // QComboBox emits activated for a user's choice, not for setCurrentIndex, so the signal is
      // emitted here by hand to stand for that choice.
      emit list->activated(list->currentIndex());
    } else {
      continue;
    }
    const bool sent = entry.event != ControlEvent::kNone;
    // The whole vector is compared, so count and identifier both matter. For a control 7 with an
    // event only {7} passes: {} means it is not connected, {7, 7} that it is connected twice. A
    // control without an event must leave the vector empty.
    EXPECT_EQ(events, sent ? std::vector<int>{entry.id} : std::vector<int>{})
        << "the event of " << entry.id;
  }
}

}  // namespace

void ExpectWiredAsTable(QWidget& window, QtControls& controls, const WindowTable& table) {
  for (const ControlEntry& entry : table.controls) {
    // Adds the caption to each failure reported within this pass of the loop, including those from
    // the helper functions.
    SCOPED_TRACE(entry.caption);
    if (entry.id == kNoId) {
      ExpectUnnamed(window, entry);
    } else {
      ExpectControl(window, entry);
    }
  }
  // Each control's event, and only that of a control with an event, reaches the handler,
  // with the control's identifier.
  ExpectEvents(window, controls, table);
}

}  // namespace quovara::testing
