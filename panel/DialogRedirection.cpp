#include "panel/DialogRedirection.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "panel/PageRedirection.h"
#include "panel/logic/FileText.h"
#include "panel/logic/ListEntryCheck.h"

namespace quovara {

namespace {

// A line break, or a NUL, which the file cannot hold either.
bool HoldsLineBreak(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// Why a rule cannot use `domain`: a "/" or "@" in it would move the rule's key apart
// (country code "@" domain "/" original URL) at the wrong place. Empty when it can.
std::string DomainProblem(const std::string& domain) {
  const size_t at = domain.find_first_of("/@");
  if (at == std::string::npos) return "";
  const bool slash = domain[at] == '/';
  return std::string("This domain cannot be used in a redirection rule: it holds \"") + domain[at] +
         "\", which marks the " + (slash ? "end" : "start") +
         " of the domain in the rule.\nChoose another domain, or change it in the Domain Filter "
         "tab.";
}

// Selects entry `index` of `picker`, or nothing when it is not one of its entries.
void Select(QComboBox* picker, int index) {
  picker->setCurrentIndex(index >= 0 && index < picker->count() ? index : -1);
}

}  // namespace

DialogRedirection::DialogRedirection(PageRedirection& page, bool edit, int index, int country,
                                     int domain, const std::string& originalUrl,
                                     const std::string& redirectTo, QWidget* parent)
    : PanelDialog(parent),
      page_(page),
      edit_(edit),
      index_(index),
      country_(country),
      domain_(domain),
      openedOriginalUrl_(originalUrl),
      openedRedirectTo_(redirectTo),
      originalUrl_(ShownText(originalUrl)),
      redirectTo_(ShownText(redirectTo)),
      domainPicker_(new QComboBox),
      countryPicker_(new QComboBox),
      originalField_(new QLineEdit),
      redirectField_(new QLineEdit) {
  setWindowTitle(QStringLiteral("Redirection"));

  // Selection-only pickers that keep the lists' order.
  domainPicker_->setObjectName(ControlName(1046));
  domainPicker_->setEditable(false);
  countryPicker_->setObjectName(ControlName(1039));
  countryPicker_->setEditable(false);
  originalField_->setObjectName(ControlName(1040));
  redirectField_->setObjectName(ControlName(1041));

  auto* group = new QGroupBox(QStringLiteral("Redirection Properties"));
  auto* grid = new QGridLayout(group);
  grid->addWidget(new QLabel(QStringLiteral("Domain")), 0, 0);
  grid->addWidget(domainPicker_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Country")), 1, 0);
  grid->addWidget(countryPicker_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Original URL")), 2, 0);
  grid->addWidget(originalField_, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("Redirect to")), 3, 0);
  grid->addWidget(redirectField_, 3, 1);
  grid->setColumnStretch(1, 1);
  grid->setColumnMinimumWidth(1, 280);

  const auto [apply, cancel] = LayOut(group, QStringLiteral("&Apply"));
  connect(apply, &QPushButton::clicked, this, &DialogRedirection::OnClickedApply);
  connect(cancel, &QPushButton::clicked, this, &DialogRedirection::OnClickedCancel);
}

bool DialogRedirection::Initialise() {
  const IniConfig& config = page_.context().config;
  if (config.domainValues.empty()) {
    page_.context().prompts.Show(
        "Your domain list is empty.\nPlease add your Website domain in Domain Filter tab.",
        "No domain found");
    reject();
    return false;
  }
  countryPicker_->clear();
  for (size_t i = 0; i < config.countryCodeValues.size(); ++i) {
    const std::string name = i < config.countryCodeKeys.size() ? config.countryCodeKeys[i] : "";
    countryPicker_->addItem("[" + ShownText(config.countryCodeValues[i]) + "] " + ShownText(name));
  }
  domainPicker_->clear();
  for (const std::string& domain : config.domainValues) {
    domainPicker_->addItem(ShownText(domain));
  }
  Select(countryPicker_, country_);
  Select(domainPicker_, domain_);
  originalField_->setText(originalUrl_);
  redirectField_->setText(redirectTo_);
  return true;
}

void DialogRedirection::OnClickedApply() {
  originalUrl_ = originalField_->text();
  redirectTo_ = redirectField_->text();
  country_ = countryPicker_->currentIndex();
  domain_ = domainPicker_->currentIndex();
  if (redirectTo_.isEmpty()) {
    accept();
    return;
  }
  PanelContext& context = page_.context();
  const IniConfig& config = context.config;
  if (domain_ < 0 || static_cast<size_t>(domain_) >= config.domainValues.size()) {
    context.prompts.Show("Please select a domain name.", "Warning");
    return;
  }
  if (country_ < 0 || static_cast<size_t>(country_) >= config.countryCodeValues.size()) {
    context.prompts.Show("Please select a country.", "Warning");
    return;
  }
  const std::string domain = config.domainValues[static_cast<size_t>(domain_)];
  const std::string countryCode = config.countryCodeValues[static_cast<size_t>(country_)];
  const std::string domainProblem = DomainProblem(domain);
  if (!domainProblem.empty()) {
    context.prompts.Show(domainProblem, "Warning", MessageSink::Buttons::kOk,
                         MessageSink::Icon::kWarning);
    return;
  }
  const std::string originalUrl = FileText::Edited(openedOriginalUrl_, originalUrl_.toStdString());
  const std::string redirectTo = FileText::Edited(openedRedirectTo_, redirectTo_.toStdString());

  // What the configuration file would be given: the rule's key and its trimmed target.
  const std::string key = PageRedirection::RuleKey(countryCode, domain, originalUrl);
  const std::string value = PageRedirection::TrimSlashes(redirectTo);
  if (HoldsLineBreak(originalUrl) || originalUrl.find('=') != std::string::npos) {
    Refuse("The original URL", ListEntryCheck::Problem(key, ""));
    return;
  }
  if (HoldsLineBreak(redirectTo)) {
    Refuse("The redirect target", ListEntryCheck::Problem(key, value));
    return;
  }
  const std::string problem = ListEntryCheck::Problem(key, value);
  if (!problem.empty()) {
    Refuse("The rule", problem);
    return;
  }

  if (edit_) {
    if (index_ >= 0) page_.UpdateRedirection(domain, countryCode, originalUrl, redirectTo, index_);
  } else {
    page_.AddRedirection(domain, countryCode, originalUrl, redirectTo);
  }
  originalField_->setText(originalUrl_);
  redirectField_->setText(redirectTo_);
  accept();
}

void DialogRedirection::OnClickedCancel() { reject(); }

void DialogRedirection::Refuse(const char* what, const std::string& problem) {
  page_.context().prompts.Show(ListEntryCheck::Message(what, problem), ListEntryCheck::kCaption,
                               MessageSink::Buttons::kOk, MessageSink::Icon::kWarning);
}

}  // namespace quovara
