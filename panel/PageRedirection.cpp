#include "panel/PageRedirection.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "panel/DialogRedirection.h"
#include "panel/ReportList.h"
#include "panel/logic/FileText.h"

namespace quovara {

PageRedirection::PageRedirection(PanelContext& context, QWidget* parent)
    : PanelPage(parent),
      context_(context),
      enable_(new QCheckBox(QStringLiteral("Enable Redirection"))),
      list_(new ReportList(
          1028,
          {{"Domain Name", 100}, {"Country Code", 80}, {"Original URL", 150}, {"Redirect to", 150}},
          QAbstractItemView::SingleSelection)),
      edit_(Named(new QPushButton(QStringLiteral("&Edit"), this), 1033)),
      remove_(Named(new QPushButton(QStringLiteral("&Remove"), this), 1034)),
      clearAll_(Named(new QPushButton(QStringLiteral("&Clear All"), this), 1035)) {
  auto* group = new QGroupBox(QStringLiteral("Redirection Settings"));
  auto* explanation = new QLabel(QStringLiteral(
      "Redirect visitors to specific URL based on their country. Please add \"http://\" in "
      "front your URL if you made redirection to external Website."));
  explanation->setWordWrap(true);
  enable_->setObjectName(ControlName(1005));

  QPushButton* add = Named(new QPushButton(QStringLiteral("&Add"), this), 1032);
  connect(enable_, &QCheckBox::clicked, this, &PageRedirection::OnClickedEnableRedirection);
  connect(add, &QPushButton::clicked, this, &PageRedirection::OnClickedAdd);
  connect(edit_, &QPushButton::clicked, this, &PageRedirection::OnClickedEdit);
  connect(remove_, &QPushButton::clicked, this, &PageRedirection::OnClickedRemove);
  connect(clearAll_, &QPushButton::clicked, this, &PageRedirection::OnClickedClearAll);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add);
  buttons->addWidget(edit_);
  buttons->addWidget(remove_);
  buttons->addWidget(clearAll_);
  buttons->addStretch();

  auto* inner = new QVBoxLayout(group);
  inner->addWidget(explanation);
  inner->addWidget(enable_);
  inner->addWidget(list_);
  inner->addLayout(buttons);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(group);
}

void PageRedirection::Initialise() {
  ReloadRedirectionList();
  enable_->setChecked(context_.config.redirection == "1");
}

std::string PageRedirection::TrimSlashes(const std::string& text) {
  const size_t first = text.find_first_not_of("/\\");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of("/\\");
  return text.substr(first, last - first + 1);
}

std::string PageRedirection::RuleKey(const std::string& countryCode, const std::string& domain,
                                     const std::string& originalUrl) {
  return countryCode + "@" + domain + "/" + TrimSlashes(originalUrl);
}

PageRedirection::KeyParts PageRedirection::DecodeKey(const std::string& key) {
  KeyParts parts;
  const size_t slash = key.find('/');
  const std::string head = key.substr(0, slash);
  if (slash != std::string::npos) parts.originalUrl = key.substr(slash + 1);
  const size_t at = head.find('@');
  if (at == std::string::npos) {
    parts.domain = head;
  } else {
    parts.countryCode = head.substr(0, at);
    parts.domain = head.substr(at + 1);
  }
  return parts;
}

void PageRedirection::AddRedirection(const std::string& domain, const std::string& countryCode,
                                     const std::string& originalUrl,
                                     const std::string& redirectTo) {
  IniConfig& config = context_.config;
  config.countryKeys.push_back(RuleKey(countryCode, domain, originalUrl));
  config.countryValues.push_back(TrimSlashes(redirectTo));
  ReloadRedirectionList();
  config.modified = true;
}

void PageRedirection::UpdateRedirection(const std::string& domain, const std::string& countryCode,
                                        const std::string& originalUrl,
                                        const std::string& redirectTo, int index) {
  IniConfig& config = context_.config;
  const size_t i = static_cast<size_t>(index);
  if (index < 0 || i >= config.countryKeys.size() || i >= config.countryValues.size()) return;
  config.countryKeys[i] = RuleKey(countryCode, domain, originalUrl);
  config.countryValues[i] = TrimSlashes(redirectTo);
  ReloadRedirectionList();
  config.modified = true;
}

void PageRedirection::ReloadRedirectionList() {
  const IniConfig& config = context_.config;
  list_->clear();
  for (size_t i = 0; i < config.countryValues.size(); ++i) {
    const KeyParts parts = DecodeKey(i < config.countryKeys.size() ? config.countryKeys[i] : "");
    list_->AppendRow({ShownText(parts.domain), ShownText(parts.countryCode),
                      ShownText(parts.originalUrl), ShownText(config.countryValues[i])});
  }
  bool anyKey = false;
  for (const std::string& key : config.countryKeys) anyKey = anyKey || !key.empty();
  edit_->setEnabled(anyKey);
  remove_->setEnabled(anyKey);
  clearAll_->setEnabled(anyKey);
}

void PageRedirection::OnClickedEnableRedirection() {
  context_.config.redirection = enable_->isChecked() ? "1" : "0";
  context_.config.modified = true;
}

void PageRedirection::OnClickedAdd() {
  DialogRedirection dialog(*this, false, -1, -1, -1, "", "", this);
  context_.prompts.RunDialog(dialog);
}

void PageRedirection::OnClickedEdit() {
  const int row = list_->SelectionMark();
  const IniConfig& config = context_.config;
  if (row < 0 || static_cast<size_t>(row) >= config.countryValues.size()) return;
  // The row's texts as the file holds them, so that the dialog keeps their bytes.
  const size_t i = static_cast<size_t>(row);
  const KeyParts parts = DecodeKey(i < config.countryKeys.size() ? config.countryKeys[i] : "");
  // A domain that is no longer listed selects nothing (the index after the last one).
  int domain = FileText::FindIgnoringCase(config.domainValues, parts.domain);
  if (domain < 0) domain = static_cast<int>(config.domainValues.size());
  const int country = FileText::FindIgnoringCase(config.countryCodeValues, parts.countryCode);
  DialogRedirection dialog(*this, true, row, country, domain, parts.originalUrl,
                           config.countryValues[i], this);
  context_.prompts.RunDialog(dialog);
}

void PageRedirection::OnClickedRemove() {
  const int row = list_->SelectionMark();
  if (row < 0) return;
  IniConfig& config = context_.config;
  EraseEntry(config.countryKeys, config.countryValues, row);
  // The other rows stay as they are and keep their indexes; nothing is marked after.
  list_->DeleteRow(row);
  config.modified = true;
}

void PageRedirection::OnClickedClearAll() {
  list_->clear();
  context_.config.modified = true;
  context_.config.countryKeys.clear();
  context_.config.countryValues.clear();
}

}  // namespace quovara
