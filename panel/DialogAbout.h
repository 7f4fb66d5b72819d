// DialogAbout: the "About" dialog.
// (Placeholder: its controls and handlers come next.)
//
// Created on the stack by its page's handler; GUI thread only.
#pragma once

#include "panel/PanelDialog.h"

namespace quovara {

class DialogAbout : public PanelDialog {
  Q_OBJECT

 public:
  explicit DialogAbout(QWidget* parent = nullptr);
};

}  // namespace quovara
