// DialogDomain: the "Domain Name" dialog, which adds a domain to the domain filter list
// or replaces one (edit mode, with the row's index). The domain is kept exactly as typed;
// one that the configuration file cannot hold as its entry (key and value both the
// domain) is refused with a message and the dialog stays open.
//
// Created on the stack by its page's handler, which it calls back; GUI thread only.
#pragma once

#include <QString>
#include <string>

#include "panel/PanelDialog.h"

class QLineEdit;

namespace quovara {

class PageDomainFilter;

class DialogDomain : public PanelDialog {
  Q_OBJECT

 public:
  // `edit` false adds a domain; true replaces row `index` of `page`'s list. `domain` is
  // the text the field starts with, as the file holds it.
  DialogDomain(PageDomainFilter& page, bool edit, int index, const std::string& domain,
               QWidget* parent = nullptr);

  // Puts the domain into the text field.
  bool Initialise() override;

  // The "&Add" button (1): stores a non-empty domain through the page and closes.
  void OnClickedAdd();
  // The "&Cancel" button (2): closes without a change.
  void OnClickedCancel();

 private:
  PageDomainFilter& page_;
  const bool edit_;
  const int index_;
  // The domain the dialog opened with, kept as bytes, and the text of the field.
  const std::string original_;
  QString domain_;
  QLineEdit* field_;
};

}  // namespace quovara
