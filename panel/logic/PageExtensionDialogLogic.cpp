#include "panel/logic/PageExtensionDialogLogic.h"

#include <utility>

#include "panel/logic/AdvancedConfigurationLogic.h"
#include "panel/logic/FileText.h"
#include "panel/logic/ListEntryCheck.h"

namespace quovara {

namespace {

// Why the pair cannot be stored as one list line, and which part is to blame: the name
// or the extension when even the shortest partner would not save it, else the pair.
// Empty when it can be stored.
std::string Refusal(const std::string& name, const std::string& extension) {
  std::string problem = ListEntryCheck::Problem(name, "x");
  if (!problem.empty()) return ListEntryCheck::Message("The MIME type name", problem);
  problem = ListEntryCheck::Problem("x", extension);
  if (!problem.empty()) return ListEntryCheck::Message("The page extension", problem);
  problem = ListEntryCheck::Problem(name, extension);
  if (!problem.empty()) return ListEntryCheck::Message("The entry", problem);
  return "";
}

}  // namespace

PageExtensionDialogLogic::PageExtensionDialogLogic(AdvancedConfigurationLogic& page, bool edit,
                                                   int index, std::string name,
                                                   std::string extension)
    : page_(page),
      edit_(edit),
      index_(index),
      originalName_(std::move(name)),
      originalExtension_(std::move(extension)),
      name_(FileText::Shown(originalName_)),
      extension_(FileText::Shown(originalExtension_)) {}

bool PageExtensionDialogLogic::Initialise(DialogView& view) {
  Exchange(view, true);
  return true;
}

void PageExtensionDialogLogic::OnCommand(DialogView& view, int id) {
  if (id == kIdOk) OnClickedApply(view);
  if (id == kIdCancel) view.EndDialog(kRejected);
}

void PageExtensionDialogLogic::OnClickedApply(DialogView& view) {
  Exchange(view, false);
  if (!name_.empty() && !extension_.empty()) {
    const std::string name = FileText::Edited(originalName_, name_);
    const std::string extension = FileText::Edited(originalExtension_, extension_);
    const std::string refusal = Refusal(name, extension);
    if (!refusal.empty()) {
      page_.prompts().Show(refusal, ListEntryCheck::kCaption);
      return;  // stays open, so that the entry can be corrected
    }
    if (!GoOnWithName(name, extension)) return;  // back to the dialog, texts kept
    if (edit_) {
      page_.UpdatePageExtension(name, extension, index_);
    } else {
      page_.AddPageExtension(name, extension);
    }
  }
  Exchange(view, true);
  view.EndDialog(kAccepted);
}

bool PageExtensionDialogLogic::GoOnWithName(const std::string& name, const std::string& extension) {
  if (!page_.HasName(name, edit_ ? index_ : -1)) return true;
  // An extension that is there already adds nothing, so there is nothing to ask.
  if (!edit_ && page_.HasExtension(extension)) return true;
  const MessageSink::Answer answer = page_.prompts().Show(
      "Another row already has the MIME type name \"" + name_ +
          "\".\nThe configuration file keeps one page extension per MIME type name: on Save, "
          "only the last row with this name is kept.\nDo you want to go on?",
      "Warning", MessageSink::Buttons::kYesNo, MessageSink::Icon::kWarning);
  return answer == MessageSink::Answer::kYes;
}

void PageExtensionDialogLogic::Exchange(DialogView& view, bool toControls) {
  if (toControls) {
    view.SetText(kIdName, name_);
    view.SetText(kIdExtension, extension_);
  } else {
    name_ = view.Text(kIdName);
    extension_ = view.Text(kIdExtension);
  }
}

}  // namespace quovara
