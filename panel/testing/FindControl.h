// FindControl: a page's control by its dialog id (ControlName), a test failure when the
// page has none. Test code only; on the thread that owns the page.
#pragma once

#include <gtest/gtest.h>

#include <QObject>

#include "panel/PanelContext.h"

namespace quovara::testing {

// The child of `page` of type Control named after `id`; nullptr, reported, when absent.
template <typename Control>
Control* FindControl(const QObject& page, int id) {
  Control* control = page.findChild<Control*>(ControlName(id));
  EXPECT_NE(control, nullptr) << id;
  return control;
}

}  // namespace quovara::testing
