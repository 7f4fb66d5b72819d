#include "panel/PageDomainFilter.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "panel/DialogDomain.h"

namespace quovara {

namespace {

QPushButton* NewButton(int id, const char* text, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(ControlName(id));
  return button;
}

}  // namespace

PageDomainFilter::PageDomainFilter(PanelContext& context, QWidget* parent)
    : PanelPage(parent), context_(context), list_(new QTreeWidget) {
  auto* group = new QGroupBox(QStringLiteral("Domain Filter Settings"));
  auto* explanation = new QLabel(QStringLiteral(
      "Quovara ISAPI filter will only process domains listed in list below. Domains not listed "
      "will be ignored, Quovara server variables and redirection will be not available."));
  explanation->setWordWrap(true);

  // A report-style list view: one column, whole rows, one row at a time, no sorting,
  // grid lines.
  list_->setObjectName(ControlName(1038));
  list_->setColumnCount(1);
  list_->setHeaderLabels({QStringLiteral("Allowed Domain")});
  list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list_->header()->setStretchLastSection(false);
  list_->setColumnWidth(0, 470);
  list_->setRootIsDecorated(false);
  list_->setItemsExpandable(false);
  list_->setSortingEnabled(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setStyleSheet(QStringLiteral(
      "QTreeWidget::item { border-right: 1px solid #d8d8d8; border-bottom: 1px solid #d8d8d8; }"));

  QPushButton* add = NewButton(1032, "&Add", this);
  QPushButton* edit = NewButton(1033, "&Edit", this);
  QPushButton* remove = NewButton(1034, "&Remove", this);
  QPushButton* clearAll = NewButton(1035, "&Clear All", this);
  connect(add, &QPushButton::clicked, this, &PageDomainFilter::OnClickedAdd);
  connect(edit, &QPushButton::clicked, this, &PageDomainFilter::OnClickedEdit);
  connect(remove, &QPushButton::clicked, this, &PageDomainFilter::OnClickedRemove);
  connect(clearAll, &QPushButton::clicked, this, &PageDomainFilter::OnClickedClearAll);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add);
  buttons->addWidget(edit);
  buttons->addWidget(remove);
  buttons->addWidget(clearAll);
  buttons->addStretch();

  auto* inner = new QVBoxLayout(group);
  inner->addWidget(explanation);
  inner->addWidget(list_);
  inner->addLayout(buttons);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(group);
}

void PageDomainFilter::Initialise() { ReloadDomainList(); }

void PageDomainFilter::AddDomain(const std::string& domain) {
  IniConfig& config = context_.config;
  config.domainKeys.push_back(domain);
  config.domainValues.push_back(domain);
  ReloadDomainList();
  config.modified = true;
}

void PageDomainFilter::UpdateDomain(const std::string& domain, int index) {
  IniConfig& config = context_.config;
  const size_t i = static_cast<size_t>(index);
  if (index < 0 || i >= config.domainKeys.size() || i >= config.domainValues.size()) return;
  config.domainKeys[i] = domain;
  config.domainValues[i] = domain;
  ReloadDomainList();
  config.modified = true;
}

void PageDomainFilter::ReloadDomainList() {
  list_->clear();
  for (const std::string& value : context_.config.domainValues) {
    list_->addTopLevelItem(new QTreeWidgetItem({QString::fromStdString(value)}));
  }
}

void PageDomainFilter::OnClickedAdd() {
  DialogDomain dialog(*this, false, -1, QString(), this);
  context_.prompts.RunDialog(dialog);
}

void PageDomainFilter::OnClickedEdit() {
  const int row = SelectionMark();
  if (row < 0) return;
  DialogDomain dialog(*this, true, row, list_->topLevelItem(row)->text(0), this);
  context_.prompts.RunDialog(dialog);
}

void PageDomainFilter::OnClickedRemove() {
  const int row = SelectionMark();
  if (row < 0) return;
  IniConfig& config = context_.config;
  const size_t i = static_cast<size_t>(row);
  if (i < config.domainKeys.size()) config.domainKeys.erase(config.domainKeys.begin() + row);
  if (i < config.domainValues.size()) {
    config.domainValues.erase(config.domainValues.begin() + row);
  }
  delete list_->takeTopLevelItem(row);
  ReloadDomainList();
  config.modified = true;
}

void PageDomainFilter::OnClickedClearAll() {
  list_->clear();
  context_.config.domainKeys.clear();
  context_.config.domainValues.clear();
  context_.config.modified = true;
}

int PageDomainFilter::SelectionMark() const {
  QTreeWidgetItem* item = list_->currentItem();
  if (item == nullptr || !item->isSelected()) return -1;
  return list_->indexOfTopLevelItem(item);
}

}  // namespace quovara
