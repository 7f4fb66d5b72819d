// DialogPageExtension: the "Page Extension" dialog.
// (Placeholder: its controls and handlers come next.)
//
// Created on the stack by its page's handler; GUI thread only.
#pragma once

#include "panel/PanelDialog.h"

namespace quovara {

class DialogPageExtension : public PanelDialog {
  Q_OBJECT

 public:
  explicit DialogPageExtension(QWidget* parent = nullptr);
};

}  // namespace quovara
