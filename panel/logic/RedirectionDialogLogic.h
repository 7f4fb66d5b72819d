// RedirectionDialogLogic: the behaviour of the "Redirection" dialog, which adds a
// redirection rule or replaces one (edit mode, with the row's index). The domain (1046)
// and the country (1039) are chosen from the Domain and countryCode lists as they are
// when the dialog opens; it does not open when the Domain list is empty. A rule that the
// configuration file cannot hold as one line (an original URL with "=" or a line break, a
// redirect target with a line break, a line longer than the file reads back) is refused
// with a message and the dialog stays open. So is a chosen domain holding "/" or "@",
// which would split the rule's key at the wrong place; the Domain list keeps such a
// domain as typed.
//
// Created on the stack by its page's logic, which it calls back; GUI thread only.
#pragma once

#include <string>

#include "panel/logic/DialogLogic.h"

namespace quovara {

class RedirectionLogic;

class RedirectionDialogLogic : public DialogLogic {
 public:
  static constexpr int kIdDomain = 1046;
  static constexpr int kIdCountry = 1039;
  static constexpr int kIdOriginalUrl = 1040;
  static constexpr int kIdRedirectTo = 1041;

  // `edit` false adds a rule; true replaces rule `index`. `country` and `domain` are the
  // indexes to select in the pickers (-1, or any index past the end, selects nothing);
  // `originalUrl` and `redirectTo` the texts the fields start with, as the file holds them.
  RedirectionDialogLogic(RedirectionLogic& page, bool edit, int index, int country, int domain,
                         std::string originalUrl, std::string redirectTo);

  const WindowTable& Table() const override { return RedirectionDialogTable(); }
  // Fills the pickers and the fields; false (closed, after a message) when the Domain
  // list is empty.
  bool Initialise(DialogView& view) override;
  void OnCommand(DialogView& view, int id) override;

  // The "&Apply" button (1): checks the input, stores the rule through the page, closes.
  void OnClickedApply(DialogView& view);

 private:
  // Shows a refusal of `what` for `problem`, as a warning.
  void Refuse(const char* what, const std::string& problem);

  RedirectionLogic& page_;
  const bool edit_;
  const int index_;
  int country_;
  int domain_;
  // The texts the fields opened with, kept as bytes, and the texts of the fields.
  const std::string openedOriginalUrl_;
  const std::string openedRedirectTo_;
  std::string originalUrl_;
  std::string redirectTo_;
};

}  // namespace quovara
