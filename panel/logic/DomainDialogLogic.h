// DomainDialogLogic: the behaviour of the "Domain Name" dialog, which adds a domain to the
// domain filter list or replaces one (edit mode, with the row's index). The domain is
// kept exactly as typed; one that the configuration file cannot hold as its entry (key
// and value both the domain) is refused with a message and the dialog stays open.
//
// Created on the stack by its page's logic, which it calls back; GUI thread only.
#pragma once

#include <string>

#include "panel/logic/DialogLogic.h"

namespace quovara {

class DomainFilterLogic;

class DomainDialogLogic : public DialogLogic {
 public:
  static constexpr int kIdDomain = 1076;

  // `edit` false adds a domain; true replaces row `index` of `page`'s list. `domain` is
  // the text the field starts with, as the file holds it.
  DomainDialogLogic(DomainFilterLogic& page, bool edit, int index, std::string domain);

  const WindowTable& Table() const override { return DomainDialogTable(); }
  // Puts the domain into the text field.
  bool Initialise(DialogView& view) override;
  void OnCommand(DialogView& view, int id) override;

  // The "&Add" button (1): stores a non-empty domain through the page and closes.
  void OnClickedAdd(DialogView& view);

 private:
  DomainFilterLogic& page_;
  const bool edit_;
  const int index_;
  // The domain the dialog opened with, kept as bytes, and the text of the field.
  const std::string original_;
  std::string domain_;
};

}  // namespace quovara
