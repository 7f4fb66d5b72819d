#include "panel/DialogPageExtension.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "panel/PageAdvancedConfiguration.h"
#include "panel/PanelContext.h"
#include "panel/logic/FileText.h"
#include "panel/logic/ListEntryCheck.h"
#include "panel/logic/PanelPrompts.h"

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

DialogPageExtension::DialogPageExtension(PageAdvancedConfiguration& page, PanelPrompts& prompts,
                                         bool edit, int index, const std::string& name,
                                         const std::string& extension, QWidget* parent)
    : PanelDialog(parent),
      page_(page),
      prompts_(prompts),
      edit_(edit),
      index_(index),
      originalName_(name),
      originalExtension_(extension),
      name_(ShownText(name)),
      extension_(ShownText(extension)) {
  setWindowTitle(QStringLiteral("Page Extension"));
  auto* properties = new QGroupBox(QStringLiteral("Page Extensions Properties"), this);
  nameField_ = new QLineEdit(properties);
  nameField_->setObjectName(ControlName(1044));
  extensionField_ = new QLineEdit(properties);
  extensionField_->setObjectName(ControlName(1042));
  auto* fields = new QGridLayout(properties);
  fields->addWidget(new QLabel(QStringLiteral("MIME Type Name"), properties), 0, 0);
  fields->addWidget(nameField_, 0, 1);
  fields->addWidget(new QLabel(QStringLiteral("Page Extension"), properties), 1, 0);
  fields->addWidget(extensionField_, 1, 1);

  const auto [apply, cancel] = LayOut(properties, QStringLiteral("&Apply"));
  setMinimumWidth(320);

  connect(apply, &QPushButton::clicked, this, &DialogPageExtension::OnClickedApply);
  connect(cancel, &QPushButton::clicked, this, &DialogPageExtension::OnClickedCancel);
}

bool DialogPageExtension::Initialise() {
  Exchange(true);
  return true;
}

void DialogPageExtension::OnClickedApply() {
  Exchange(false);
  if (!name_.isEmpty() && !extension_.isEmpty()) {
    const std::string name = FileText::Edited(originalName_, name_.toStdString());
    const std::string extension = FileText::Edited(originalExtension_, extension_.toStdString());
    const std::string refusal = Refusal(name, extension);
    if (!refusal.empty()) {
      prompts_.Show(refusal, ListEntryCheck::kCaption);
      return;  // stays open, so that the entry can be corrected
    }
    if (!GoOnWithName(name, extension)) return;  // back to the dialog, texts kept
    if (edit_) {
      page_.UpdatePageExtension(name, extension, index_);
    } else {
      page_.AddPageExtension(name, extension);
    }
  }
  Exchange(true);
  accept();
}

void DialogPageExtension::OnClickedCancel() { reject(); }

bool DialogPageExtension::GoOnWithName(const std::string& name, const std::string& extension) {
  if (!page_.HasName(name, edit_ ? index_ : -1)) return true;
  // An extension that is there already adds nothing, so there is nothing to ask.
  if (!edit_ && page_.HasExtension(extension)) return true;
  const MessageSink::Answer answer = prompts_.Show(
      "Another row already has the MIME type name \"" + name_.toStdString() +
          "\".\nThe configuration file keeps one page extension per MIME type name: on Save, "
          "only the last row with this name is kept.\nDo you want to go on?",
      "Warning", MessageSink::Buttons::kYesNo, MessageSink::Icon::kWarning);
  return answer == MessageSink::Answer::kYes;
}

void DialogPageExtension::Exchange(bool toControls) {
  if (toControls) {
    nameField_->setText(name_);
    extensionField_->setText(extension_);
  } else {
    name_ = nameField_->text();
    extension_ = extensionField_->text();
  }
}

}  // namespace quovara
