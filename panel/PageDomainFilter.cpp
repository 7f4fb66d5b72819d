#include "panel/PageDomainFilter.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "panel/DialogDomain.h"
#include "panel/FileText.h"
#include "panel/ReportList.h"

namespace quovara {

namespace {}  // namespace

PageDomainFilter::PageDomainFilter(PanelContext& context, QWidget* parent)
    : PanelPage(parent),
      context_(context),
      list_(new ReportList(1038, {{"Allowed Domain", 470}}, QAbstractItemView::SingleSelection)) {
  auto* group = new QGroupBox(QStringLiteral("Domain Filter Settings"));
  auto* explanation = new QLabel(QStringLiteral(
      "Quovara ISAPI filter will only process domains listed in list below. Domains not listed "
      "will be ignored, Quovara server variables and redirection will be not available."));
  explanation->setWordWrap(true);

  QPushButton* add = Named(new QPushButton(QStringLiteral("&Add"), this), 1032);
  QPushButton* edit = Named(new QPushButton(QStringLiteral("&Edit"), this), 1033);
  QPushButton* remove = Named(new QPushButton(QStringLiteral("&Remove"), this), 1034);
  QPushButton* clearAll = Named(new QPushButton(QStringLiteral("&Clear All"), this), 1035);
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
    list_->AppendRow({FileText::Shown(value)});
  }
}

void PageDomainFilter::OnClickedAdd() {
  DialogDomain dialog(*this, false, -1, "", this);
  context_.prompts.RunDialog(dialog);
}

void PageDomainFilter::OnClickedEdit() {
  const int row = list_->SelectionMark();
  const std::vector<std::string>& domains = context_.config.domainValues;
  if (row < 0 || static_cast<size_t>(row) >= domains.size()) return;
  // The domain as the file holds it, so that the dialog keeps its bytes.
  DialogDomain dialog(*this, true, row, domains[static_cast<size_t>(row)], this);
  context_.prompts.RunDialog(dialog);
}

void PageDomainFilter::OnClickedRemove() {
  const int row = list_->SelectionMark();
  if (row < 0) return;
  IniConfig& config = context_.config;
  EraseEntry(config.domainKeys, config.domainValues, row);
  list_->DeleteRow(row);
  ReloadDomainList();
  config.modified = true;
}

void PageDomainFilter::OnClickedClearAll() {
  list_->clear();
  context_.config.domainKeys.clear();
  context_.config.domainValues.clear();
  context_.config.modified = true;
}

}  // namespace quovara
