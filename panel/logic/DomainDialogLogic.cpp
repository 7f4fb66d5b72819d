/*
 * Lets the administrator type one domain, checks it and hands it to the page to add or update. A
 * rejected entry shows a warning and leaves the dialog open.
 */
#include "panel/logic/DomainDialogLogic.h"

#include <utility>

#include "panel/logic/DomainFilterLogic.h"
#include "panel/logic/FileText.h"
#include "panel/logic/ListEntryCheck.h"

namespace quovara {

// domain_ is made from original_, so original_ must be declared before it in the class.
DomainDialogLogic::DomainDialogLogic(DomainFilterLogic& page, bool edit, int index,
                                     std::string domain)
    : page_(page),
      edit_(edit),
      index_(index),
      original_(std::move(domain)),
      domain_(FileText::Shown(original_)) {}

bool DomainDialogLogic::Initialise(DialogView& view) {
  view.SetText(kIdDomain, domain_);
  return true;
}

void DomainDialogLogic::OnCommand(DialogView& view, int id) {
  if (id == kIdOk) OnClickedAdd(view);
  if (id == kIdCancel) view.EndDialog(kRejected);
}

void DomainDialogLogic::OnClickedAdd(DialogView& view) {
  domain_ = view.Text(kIdDomain);
  // Empty text skips both check and storage, yet the dialog still closes as accepted.
  if (!domain_.empty()) {
    const std::string domain = FileText::Edited(original_, domain_);
    // The entry is stored with the domain as its key and as its value.
    const std::string problem = ListEntryCheck::Problem(domain, domain);
    if (!problem.empty()) {
      page_.prompts().Show(ListEntryCheck::Message("The domain", problem), ListEntryCheck::kCaption,
                           MessageSink::Buttons::kOk, MessageSink::Icon::kWarning);
      return;
    }
    if (edit_) {
      // A negative index updates nothing, and the dialog closes as accepted.
      if (index_ >= 0) page_.UpdateDomain(domain, index_);
    } else {
      page_.AddDomain(domain);
    }
  }
  view.SetText(kIdDomain, domain_);
  view.EndDialog(kAccepted);
}

}  // namespace quovara
