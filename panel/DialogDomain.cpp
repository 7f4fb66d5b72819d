#include "panel/DialogDomain.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "panel/FileText.h"
#include "panel/ListEntryCheck.h"
#include "panel/PageDomainFilter.h"

namespace quovara {

DialogDomain::DialogDomain(PageDomainFilter& page, bool edit, int index, const std::string& domain,
                           QWidget* parent)
    : PanelDialog(parent),
      page_(page),
      edit_(edit),
      index_(index),
      original_(domain),
      domain_(FileText::Shown(domain)),
      field_(new QLineEdit) {
  setWindowTitle(QStringLiteral("Domain Name"));

  auto* group = new QGroupBox(QStringLiteral("Website Domain"));
  field_->setObjectName(ControlName(1076));
  field_->setMinimumWidth(240);
  auto* fieldRow = new QHBoxLayout(group);
  fieldRow->addWidget(new QLabel(QStringLiteral("http://")));
  fieldRow->addWidget(field_, 1);

  // The default button reads "&Add" in edit mode too.
  const auto [add, cancel] = LayOut(group, QStringLiteral("&Add"));
  connect(add, &QPushButton::clicked, this, &DialogDomain::OnClickedAdd);
  connect(cancel, &QPushButton::clicked, this, &DialogDomain::OnClickedCancel);
}

bool DialogDomain::Initialise() {
  field_->setText(domain_);
  return true;
}

void DialogDomain::OnClickedAdd() {
  domain_ = field_->text();
  if (!domain_.isEmpty()) {
    const std::string domain = FileText::Edited(original_, domain_);
    // The entry is stored with the domain as its key and as its value.
    const std::string problem = ListEntryCheck::Problem(domain, domain);
    if (!problem.empty()) {
      page_.context().prompts.Show(ListEntryCheck::Message("The domain", problem),
                                   ListEntryCheck::kCaption, MessageSink::Buttons::kOk,
                                   MessageSink::Icon::kWarning);
      return;
    }
    if (edit_) {
      if (index_ >= 0) page_.UpdateDomain(domain, index_);
    } else {
      page_.AddDomain(domain);
    }
  }
  field_->setText(domain_);
  accept();
}

void DialogDomain::OnClickedCancel() { reject(); }

}  // namespace quovara
