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

namespace quovara {

namespace {

QPushButton* NewButton(int id, const char* text, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(ControlName(id));
  return button;
}

// The first index whose text equals `text` ignoring case; -1 when none does.
int FindIgnoringCase(const std::vector<std::string>& texts, const QString& text) {
  for (size_t i = 0; i < texts.size(); ++i) {
    if (QString::fromStdString(texts[i]).compare(text, Qt::CaseInsensitive) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace

PageRedirection::PageRedirection(PanelContext& context, QWidget* parent)
    : PanelPage(parent),
      context_(context),
      enable_(new QCheckBox(QStringLiteral("Enable Redirection"))),
      list_(new QTreeWidget),
      edit_(NewButton(1033, "&Edit", this)),
      remove_(NewButton(1034, "&Remove", this)),
      clearAll_(NewButton(1035, "&Clear All", this)) {
  auto* group = new QGroupBox(QStringLiteral("Redirection Settings"));
  auto* explanation = new QLabel(QStringLiteral(
      "Redirect visitors to specific URL based on their country. Please add \"http://\" in "
      "front your URL if you made redirection to external Website."));
  explanation->setWordWrap(true);
  enable_->setObjectName(ControlName(1005));

  // A report-style list view: four columns, whole rows, one row at a time, no sorting,
  // grid lines.
  list_->setObjectName(ControlName(1028));
  list_->setColumnCount(4);
  list_->setHeaderLabels({QStringLiteral("Domain Name"), QStringLiteral("Country Code"),
                          QStringLiteral("Original URL"), QStringLiteral("Redirect to")});
  list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list_->header()->setStretchLastSection(false);
  const int widths[] = {100, 80, 150, 150};
  for (int column = 0; column < 4; ++column) list_->setColumnWidth(column, widths[column]);
  list_->setRootIsDecorated(false);
  list_->setItemsExpandable(false);
  list_->setSortingEnabled(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setStyleSheet(QStringLiteral(
      "QTreeWidget::item { border-right: 1px solid #d8d8d8; border-bottom: 1px solid #d8d8d8; }"));

  QPushButton* add = NewButton(1032, "&Add", this);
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
    list_->addTopLevelItem(new QTreeWidgetItem({QString::fromStdString(parts.domain),
                                                QString::fromStdString(parts.countryCode),
                                                QString::fromStdString(parts.originalUrl),
                                                QString::fromStdString(config.countryValues[i])}));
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
  DialogRedirection dialog(*this, false, -1, -1, -1, QString(), QString(), this);
  context_.prompts.RunDialog(dialog);
}

void PageRedirection::OnClickedEdit() {
  const int row = SelectionMark();
  if (row < 0) return;
  const QTreeWidgetItem* item = list_->topLevelItem(row);
  const IniConfig& config = context_.config;
  // A domain that is no longer listed selects nothing (the index after the last one).
  int domain = FindIgnoringCase(config.domainValues, item->text(0));
  if (domain < 0) domain = static_cast<int>(config.domainValues.size());
  const int country = FindIgnoringCase(config.countryCodeValues, item->text(1));
  DialogRedirection dialog(*this, true, row, country, domain, item->text(2), item->text(3), this);
  context_.prompts.RunDialog(dialog);
}

void PageRedirection::OnClickedRemove() {
  const int row = SelectionMark();
  if (row < 0) return;
  IniConfig& config = context_.config;
  const size_t i = static_cast<size_t>(row);
  if (i < config.countryKeys.size()) config.countryKeys.erase(config.countryKeys.begin() + row);
  if (i < config.countryValues.size()) {
    config.countryValues.erase(config.countryValues.begin() + row);
  }
  // The other rows stay as they are and keep their indexes; nothing is marked after.
  delete list_->takeTopLevelItem(row);
  list_->clearSelection();
  list_->setCurrentItem(nullptr);
  config.modified = true;
}

void PageRedirection::OnClickedClearAll() {
  list_->clear();
  context_.config.modified = true;
  context_.config.countryKeys.clear();
  context_.config.countryValues.clear();
}

int PageRedirection::SelectionMark() const {
  QTreeWidgetItem* item = list_->currentItem();
  if (item == nullptr || !item->isSelected()) return -1;
  return list_->indexOfTopLevelItem(item);
}

}  // namespace quovara
